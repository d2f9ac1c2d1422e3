/*
 * Drives the tools bar with keys and mouse clicks and compares its controls with the models of the
 * shared PresentationManager, in both directions where a control also follows its model. A test
 * opens the frame at a fixed size, finds controls by object name through child(), and changes
 * combos through pick(). The models outlive the frame, so TearDown puts them back for the next
 * test. The German test also measures whether texts fit and controls keep apart.
 */
#include "languagefile.h"
#include "managers/deviceevents.h"
#include "toolkit/stringmanager.h"
#include "toolkit/valueevent.h"
#include "ui/main/tfracombo.h"
#include "ui/main/ttfratools.h"
#include "userfolderfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <algorithm>
#include <cstdlib>

using namespace Norvak;
using namespace Norvak::Training;

namespace {

PresentationManager& views() {
    return *SwToolkit::TSingleton<PresentationManager>::instance();
}

class ToolsTest : public Test::UserFolderTest {
protected:
    // The frame is destroyed first, so it no longer reacts while the language and the models are
    // reset. A test that changes another shared model has to add its reset here.
    void TearDown() override {
        frame.reset();
        SwToolkit::StringManager::resetLanguage();
        views().getTrainingView()->set(PresentationManager::TrainingEffect);
        views().getDurationView()->set(PresentationManager::HrZones);
        views().getTestLogFilter()->set(false);
        views().getDeviceState()->select(0);
        UserFolderTest::TearDown();
    }

    // The width of 1000 matters to the layout checks: it sets how much room the labels share.
    void open() {
        frame = std::make_unique<TTfraTools>(users.get());
        frame->resize(1000, 66);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), Norvak::Test::WAIT_LIMIT_MS));
    }

    // Finds a descendant by object name and type; a mismatch in either gives null and a recorded
    // failure that carries the name.
    template <class T> T* child(const char* name) const {
        T* w = frame->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Which of the time-view controls are shown, in the order "and", the
    // secondary combo, "with time as", the bar-style combo.
    std::vector<bool> timeViewControls() const {
        // isVisible() is true only when the parents are shown too, so open() must come first.
        std::vector<bool> shown;
        for (const char* name : {"lblAnd", "cmbSecondary", "lblTimeAs", "cmbBarStyle"})
            shown.push_back(child<QWidget>(name)->isVisible());
        return shown;
    }

    // The user moves the combo's choice one entry down (or up) with the keyboard.
    void pick(const char* combo, Qt::Key key) {
        // The key goes to the inner QComboBox, not to the TtfraCombo around it. A key press makes
        // the box emit activated as it does for a user, which setCurrentIndex() would not.
        QComboBox* box = child<TtfraCombo>(combo)->cmb;
        box->setFocus();
        QTest::keyClick(box, key);
    }

    std::unique_ptr<TTfraTools> frame;
};

TEST_F(ToolsTest, BuiltOnTheTrainingEffectViewWhateverTheModelsHeld) {
    // Both models start away from the values TearDown leaves, so the checks can tell what building
    // the frame writes.
    views().getTrainingView()->set(PresentationManager::TimeView);
    views().getDurationView()->set(PresentationManager::ByActivity);
    open();
    EXPECT_EQ(int(views().getTrainingView()->get()), int(PresentationManager::TrainingEffect));
    EXPECT_EQ(timeViewControls(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(child<TtfraCombo>("cmbTraining")->GetText().toStdString(), "Training Effect View");
    EXPECT_EQ(child<TtfraCombo>("cmbBarStyle")->GetText().toStdString(), "HR Zones");
    // Opening overwrites the training view but leaves the duration view alone: the combo reads HR
    // Zones while the model still holds ByActivity.
    EXPECT_EQ(int(views().getDurationView()->get()), int(PresentationManager::ByActivity));
}

TEST_F(ToolsTest, TheTimeViewShowsItsControls) {
    open();
    pick("cmbTraining", Qt::Key_Down);
    EXPECT_EQ(int(views().getTrainingView()->get()), int(PresentationManager::TimeView));
    EXPECT_EQ(timeViewControls(), (std::vector<bool>{true, true, true, true}));
    pick("cmbTraining", Qt::Key_Up);
    EXPECT_EQ(int(views().getTrainingView()->get()), int(PresentationManager::TrainingEffect));
    EXPECT_EQ(timeViewControls(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(ToolsTest, TheBarStyleWritesTheDurationView) {
    open();
    // The bar-style combo is hidden outside the Time View, and a hidden widget cannot take the
    // focus pick() gives it.
    pick("cmbTraining", Qt::Key_Down);
    struct Step {
        Qt::Key key;
        PresentationManager::DurVStat value;
        const char* text;
    };
    // Each step starts where the last one ended, so the order counts: from HR Zones down to HR
    // Limits and Activity, then back up the same way.
    const Step steps[] = {
        {Qt::Key_Down, PresentationManager::HrLimits, "HR Limits"},
        {Qt::Key_Down, PresentationManager::ByActivity, "Activity"},
        {Qt::Key_Up, PresentationManager::HrLimits, "HR Limits"},
        {Qt::Key_Up, PresentationManager::HrZones, "HR Zones"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        pick("cmbBarStyle", s.key);
        EXPECT_EQ(child<TtfraCombo>("cmbBarStyle")->GetText().toStdString(), s.text);
        EXPECT_EQ(int(views().getDurationView()->get()), int(s.value));
    }
}

TEST_F(ToolsTest, TheTestLogBoxAndTheFilterFollowEachOther) {
    open();
    auto* box = child<QCheckBox>("chbTestLogs");
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(views().getTestLogFilter()->get());
    // The box must follow the model at once, as no events are processed before the next check. The
    // space key then has an unchecked box to tick.
    views().getTestLogFilter()->set(false);
    EXPECT_FALSE(box->isChecked());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(views().getTestLogFilter()->get());
}

TEST_F(ToolsTest, TheDeviceStatePanelShowsTheModelsText) {
    open();
    auto* panel = child<QLabel>("pnlDeviceState");
    ModelToolkit::ISelectionModel* state = views().getDeviceState();
    for (int value : {0, 2, 5, 11}) {
        SCOPED_TRACE(value);
        state->select(value);
        // Zeroed, so the buffer is a valid empty string even before getText() fills it.
        char text[128] = {};
        state->getText(value, text, sizeof text);
        EXPECT_EQ(panel->text().toStdString(), text);
    }
}

TEST_F(ToolsTest, InALongerLanguageEveryTextHasTheRoomItTakes) {
    ASSERT_TRUE(Norvak::Test::loadLanguageFile(root / "program", "de"));
    open();
    // lblAnd and lblTimeAs show only in the Time View, and the loop below asserts that each label
    // is visible.
    pick("cmbTraining", Qt::Key_Down);
    // The longest line the device state shows: a download's result.
    DeviceProgress finished{DownloadState::Finished, 12, 3, false};
    { SwToolkit::TValueEvent<DeviceProgress&> e(finished); }
    // Handles queued events, such as layout requests, before texts and widths are read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(child<QLabel>("Label1")->text().toStdString(), "Benutzer");
    EXPECT_EQ(child<QLabel>("pnlDeviceState")->text().toStdString(),
              "Abgeschlossen: 12 neue Protokolle. 3 beschädigt.");
    for (const char* name : {"Label1", "pnlDeviceState", "Label2", "lblAnd", "lblTimeAs"}) {
        const auto* label = child<QLabel>(name);
        ASSERT_TRUE(label->isVisible()) << name;
        EXPECT_GE(Norvak::Test::roomFor(label), Norvak::Test::textWidth(label)) << name;
    }
    const auto* box = child<QCheckBox>("chbTestLogs");
    EXPECT_GE(box->width(), box->sizeHint().width());
    // Each item of the lists shows whole in its box.
    for (const char* name : {"cmbTraining", "cmbBarStyle"}) {
        const QComboBox* combo = child<TtfraCombo>(name)->cmb;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // The style gives the part of the box left for text, without the arrow and the frame, so
        // the item widths are measured against that and not the full width.
        const int room =
            combo->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                .width();
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_GE(room, combo->fontMetrics().horizontalAdvance(combo->itemText(i)))
                << combo->itemText(i).toStdString();
    }
    EXPECT_EQ(child<TtfraCombo>("cmbTraining")->GetText().toStdString(), "Zeitansicht");

    // No control of a row lies over the next; the combos keep one column.
    const std::vector<std::vector<const char*>> rows = {
        {"Label1", "cmbUser", "pnlDeviceState", "chbTestLogs"},
        {"Label2", "cmbTraining", "lblAnd", "cmbSecondary", "lblTimeAs", "cmbBarStyle"}};
    // QRect::right() is x + width - 1, so neighbours may touch: a control at 10 with width 20 ends
    // at 29, and the next may start at 30. Writing i + 1 < size() avoids subtracting from an
    // unsigned size.
    for (const auto& row : rows)
        for (std::size_t i = 0; i + 1 < row.size(); ++i)
            EXPECT_LT(child<QWidget>(row[i])->geometry().right(), child<QWidget>(row[i + 1])->x())
                << row[i] << " and " << row[i + 1];
    EXPECT_EQ(child<QWidget>("cmbUser")->x(), child<QWidget>("cmbTraining")->x());
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        frame->grab().save(QString::fromUtf8(out) + QStringLiteral("/tools-de.png"));

    // A line longer than the bar has room for gives way to the box after it.
    DeviceProgress huge{DownloadState::Finished, 4000000000u, 4000000000u, false};
    { SwToolkit::TValueEvent<DeviceProgress&> e(huge); }
    QCoreApplication::sendPostedEvents();
    const auto* state = child<QLabel>("pnlDeviceState");
    // The label is the one to shrink: its full text moves to the tooltip, while the check box
    // keeps at least its size hint and stays inside the frame.
    EXPECT_LT(Norvak::Test::roomFor(state), Norvak::Test::textWidth(state));
    EXPECT_EQ(state->toolTip(), state->text());
    EXPECT_LT(state->geometry().right(), box->x());
    EXPECT_LE(box->geometry().right(), frame->width());
    EXPECT_GE(box->width(), box->sizeHint().width());
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        frame->grab().save(QString::fromUtf8(out) + QStringLiteral("/tools-de-long.png"));
}

TEST_F(ToolsTest, TheUserComboChoosesTheCurrentUser) {
    create("Anna");
    create("Ben");
    open();
    // The user created last is the current one, so the combo opens on Ben, and one step up reaches
    // Anna, whose id is 0.
    EXPECT_EQ(frame->userName().toStdString(), "Ben");
    pick("cmbUser", Qt::Key_Up);
    EXPECT_EQ(frame->userName().toStdString(), "Anna");
    EXPECT_EQ(users->getCurrentUserId(), 0);
    if (const char* out = std::getenv("ZOLT_RENDER_DIR")) {
        // Picked only for the picture, so that it includes the time-view controls.
        pick("cmbTraining", Qt::Key_Down);
        frame->grab().save(QString::fromUtf8(out) + QStringLiteral("/tools.png"));
    }
}

} // namespace
