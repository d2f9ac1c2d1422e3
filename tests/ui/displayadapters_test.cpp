/*
 * Checks that the display adapters keep a Qt widget in step with a toolkit model. The tests create
 * the model and the widget before the adapter, so the adapter is destroyed before the objects it
 * was given pointers to. A change of the model reaches the widget at once. The other way needs a
 * call: typed text waits for commit and a check mark for controlChanged.
 */
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/displayadapters.h"
#include "uitestapp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

using namespace Norvak;
using namespace Norvak::BuilderToolkit;
using ModelToolkit::TTextModel;
using ModelToolkit::TValueModel;

namespace {

using DisplayAdaptersTest = Test::UiTest;

struct DurationCase {
    double seconds;
    bool withTenths;
    bool withSeconds;
    const char* shown;
};

TEST_F(DisplayAdaptersTest, DurationLabelsShowAClockTextOrADash) {
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds. Zero and negative values give
    // the dash. Asking for tenths brings the seconds with it, even with withSeconds false, and the
    // tenths follow a comma.
    const DurationCase cases[] = {
        {0, false, false, "-"},
        {-5, false, true, "-"},
        {3725, false, false, "01:02"},
        {3725, false, true, "01:02:05"},
        {3725.4, true, false, "01:02:05,4"},
        {59, false, true, "00:00:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        QLabel label;
        TValueModel<double> seconds(c.seconds);
        TDurationTextAdapter<QLabel, double> adapter(&label, &seconds, c.withTenths, c.withSeconds);
        EXPECT_EQ(label.text(), c.shown);
    }

    QLabel label;
    TValueModel<int> seconds(0);
    TDurationTextAdapter<QLabel, int> adapter(&label, &seconds, false, true);
    EXPECT_EQ(label.text(), "-");
    seconds.set(3725);
    EXPECT_EQ(label.text(), "01:02:05");
    seconds.set(-1);
    EXPECT_EQ(label.text(), "-");
}

TEST_F(DisplayAdaptersTest, TextLabelsFollowTheModelUpTo127Bytes) {
    TTextModel<> text;
    text.setText("km");
    QLabel label;
    {
        TTextAdapter<QLabel> adapter(&label, &text);
        EXPECT_EQ(label.text(), "km");
        text.setText("mile");
        EXPECT_EQ(label.text(), "mile");
        text.setText(std::string(200, 'a').c_str());
        EXPECT_EQ(label.text(), QString(127, QLatin1Char('a')));
        // A two-byte character across the limit is left out whole.
        text.setText((std::string(126, 'b') + "\xC3\xA4" + "c").c_str());
        // The 126 letters leave one of the 127 bytes free, too few for the two-byte character, and
        // the c behind it is dropped too.
        EXPECT_EQ(label.text(), QString(126, QLatin1Char('b')));
    }
    // Detached with the adapter.
    EXPECT_EQ(text.observerCount(), 0u);
    text.setText("x");
    EXPECT_EQ(label.text(), QString(126, QLatin1Char('b')));
}

TEST_F(DisplayAdaptersTest, EditAdapterShowsTheWholeTextAndCommitsOnRequest) {
    TTextModel<> name;
    name.setText(std::string(5000, 'z').c_str());
    QLineEdit edit;
    TEditAdapter<QLineEdit> adapter(&edit, &name);
    // Well past the 127 bytes at which the label adapter cuts.
    EXPECT_EQ(edit.text().size(), 5000);
    EXPECT_EQ(edit.cursorPosition(), 5000);

    name.setText("Anna");
    EXPECT_EQ(edit.text(), "Anna");
    // Created after Anna is already shown, so it counts only what the repeated setText causes.
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    name.setText("Anna"); // the same text: the edit is not rewritten
    EXPECT_EQ(changes.count(), 0);

    edit.setText("Anna Maria");
    EXPECT_EQ(name.text(), "Anna");
    adapter.commit();
    EXPECT_EQ(name.text(), "Anna Maria");
}

TEST_F(DisplayAdaptersTest, BooleanAdapterShowsTheModelAndWritesBackOnRequest) {
    TValueModel<bool> filter(true);
    QCheckBox box;
    TBooleanAdapter<QCheckBox> adapter(&box, &filter);
    EXPECT_TRUE(box.isChecked());
    filter.set(false);
    EXPECT_FALSE(box.isChecked());

    box.setChecked(true);
    EXPECT_FALSE(filter.get());
    adapter.controlChanged();
    EXPECT_TRUE(filter.get());
}

} // namespace
