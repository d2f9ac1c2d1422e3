/*
 * Checks the adapters that copy a text model into a QLabel between a prefix and a suffix, and the
 * selected entry's text into a QPlainTextEdit. Each test builds the models and the widget before
 * the adapter, so the adapter goes first, and then changes a model and reads the widget.
 */
#include "toolkit/selectionmodel.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/prepostfixadapters.h"
#include "uitestapp.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <memory>
#include <string>

using namespace Norvak;
using namespace Norvak::BuilderToolkit;
using ModelToolkit::TMutableValueSelectionModel;
using ModelToolkit::TTextModel;
using ModelToolkit::TValueModel;

namespace {

class PrePostFixAdaptersTest : public Test::UiTest {};

TEST_F(PrePostFixAdaptersTest, LabelShowsTheTextBetweenItsFixesAndZeroAsADash) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // Of these, only a single zero with at most two decimals becomes a dash: 0, 0.0 and 0.00 do,
    // 00 and 0.000 do not. Empty text keeps both fixes, hence the two spaces.
    const Case cases[] = {
        {"72", "< 72 kg"},       {"0", "-"},          {"0.0", "-"},
        {"0.00", "-"},           {"0.5", "< 0.5 kg"}, {"00", "< 00 kg"},
        {"0.000", "< 0.000 kg"}, {"", "<  kg"},
    };
    TTextModel<> model;
    QLabel label;
    TPrePostFixTextAdapter<QLabel> adapter(&label, &model, QStringLiteral("< "), QStringLiteral(" kg"));
    for (const auto& c : cases) {
        model.setText(c.text);
        EXPECT_EQ(label.text().toStdString(), c.shown) << '"' << c.text << '"';
    }
}

TEST_F(PrePostFixAdaptersTest, LabelShowsAtMost127BytesAndForgetsTheModelWhenGone) {
    TTextModel<> model;
    // The cut comes before the suffix: 200 characters become 127, and the label then holds 128.
    model.setText(std::string(200, 'x').c_str());
    QLabel label;
    {
        TPrePostFixTextAdapter<QLabel> adapter(&label, &model, {}, QStringLiteral("!"));
        EXPECT_EQ(label.text(), QString(127, 'x') + "!");
        EXPECT_EQ(model.observerCount(), 1u);
    }
    EXPECT_EQ(model.observerCount(), 0u);
    model.setText("5");
    EXPECT_EQ(label.text(), QString(127, 'x') + "!");
}

TEST_F(PrePostFixAdaptersTest, MemoFollowsTheSelectedEntryWhole) {
    using Entries = std::vector<std::pair<int, std::string>>;
    // Longer than the 127 bytes a label shows, so a cut would be seen.
    const std::string longText(600, 'd');
    TValueModel<Entries> entries(Entries{{0, "Sedentary"}, {1, longText}});
    TValueModel<int> value(0);
    TMutableValueSelectionModel<int> selection(&value, &entries);
    QPlainTextEdit memo;
    TGASelectionMemoText<QPlainTextEdit> adapter(&memo, &selection);
    EXPECT_EQ(memo.toPlainText(), "Sedentary");
    EXPECT_TRUE(memo.isReadOnly());

    value.set(1);
    EXPECT_EQ(memo.toPlainText().toStdString(), longText);
    value.set(7); // no entry holds it
    EXPECT_EQ(memo.toPlainText(), "");
    // The value stays 7; the new list alone must bring a text back.
    entries.set(Entries{{7, "Athlete"}});
    EXPECT_EQ(memo.toPlainText(), "Athlete");
}

} // namespace
