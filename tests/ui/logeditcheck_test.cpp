/*
 * Drives range-checked line edits through widgets in a shown window and compares what check()
 * answers with what a commit then does. An adapter ties an edit to a text model over a double,
 * with its bounds, a scope and an error text. Typed text stays pending in the adapter until
 * publishCommit runs for that scope, so the value models show whether anything was written.
 */
#include "adapterwindow.h"
#include "fakepresenter.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/commitdata.h"
#include "ui/toolkit/logeditadapters.h"

#include <QLineEdit>
#include <string>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;
using BuilderToolkit::publishCommit;
using ModelToolkit::TValueModel;
using ModelToolkit::TValueTextModel;

namespace {

constexpr int EDIT_SCOPE = 1000042;

class LogEditCheckTest : public Test::AdapterWindowTest {
protected:
    Norvak::Test::FakePresenter popup;
};

TEST_F(LogEditCheckTest, ACheckReportsTheFirstRefusalAndWritesNothing) {
    TValueModel<double> weight(70), hr(60);
    TValueTextModel<double> weightText(&weight, 2), hrText(&hr, 0);
    auto* edtWeight = addWidget<QLineEdit>("edtWeight");
    auto* edtHr = addWidget<QLineEdit>("edtHr");
    GACommittingEditErrMsgAdapter<QLineEdit, double> a(edtWeight, &weightText, 30, 250, EDIT_SCOPE, "weight");
    GACommittingEditErrMsgAdapter<QLineEdit, double> b(edtHr, &hrText, 0, 150, EDIT_SCOPE, "hr");
    showWindow();

    typeInto(edtWeight, "29.99");
    typeInto(edtHr, "151");
    QWidget* failed = nullptr;
    EXPECT_FALSE(a.check(&failed));
    // 151 is above 150, yet b neither replaces the pointer that a has set nor shows its own
    // message, so checks run in a row still point at the first refusal.
    EXPECT_FALSE(b.check(&failed));
    EXPECT_EQ(failed, edtWeight);
    EXPECT_EQ(popup.shown, std::vector<std::string>{"weight"});
    EXPECT_TRUE(edtWeight->hasFocus());
    EXPECT_EQ(edtWeight->selectedText(), edtWeight->text());
    // Checking never writes, and the typed text stays pending.
    EXPECT_DOUBLE_EQ(weight.get(), 70);
    EXPECT_DOUBLE_EQ(hr.get(), 60);
    EXPECT_EQ(a.pending(), "29.99");

    // The lower bound belongs to the range: 30 passes where 29.99 did not, failed stays null, and
    // b, still holding 151, now reports itself.
    typeInto(edtWeight, "30");
    failed = nullptr;
    EXPECT_TRUE(a.check(&failed));
    EXPECT_FALSE(b.check(&failed));
    EXPECT_EQ(failed, edtHr);
    EXPECT_EQ(popup.shown.back(), "hr");
}

TEST_F(LogEditCheckTest, ZeroPassesWhenAllowedWhateverTheBounds) {
    TValueModel<double> weight(70);
    TValueTextModel<double> weightText(&weight, 2);
    auto* edtWeight = addWidget<QLineEdit>("edtWeight");
    GACommittingEditErrMsgAdapter<QLineEdit, double> adapter(edtWeight, &weightText, 30, 250, EDIT_SCOPE,
                                                             "weight");
    showWindow();
    struct Case {
        const char* typed;
        bool allowed;
        bool passes;
    };
    // With a minimum of 30, the exemption covers exactly zero, and empty text counts as zero; 0.5
    // is refused even when zero is allowed.
    const Case cases[] = {{"0", false, false},  {"0", true, true},      {"", true, true},
                          {"0.5", true, false}, {"29.99", true, false}, {"30", true, true}};
    for (const Case& c : cases) {
        adapter.setZeroAllowed(c.allowed);
        if (*c.typed)
            typeInto(edtWeight, c.typed);
        else
            edtWeight->clear();
        ASSERT_EQ(adapter.pending(), c.typed);
        QWidget* failed = nullptr;
        EXPECT_EQ(adapter.check(&failed), c.passes) << c.typed << " " << c.allowed;
        EXPECT_EQ(failed == nullptr, c.passes) << c.typed;
        // A commit takes what the check passed.
        EXPECT_EQ(publishCommit(EDIT_SCOPE) == nullptr, c.passes) << c.typed;
    }
    // The last row commits 30 and replaces whatever the passing zero rows left behind.
    EXPECT_DOUBLE_EQ(weight.get(), 30);
}

} // namespace
