#include "common/boxanswer.h"
#include "platform/dialogowner.h"
#include "platform/userprompt.h"
#include "qttestapp.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using Norvak::Platform::UserPrompt;
using Norvak::SwToolkit::time_type;
using Norvak::Test::processUntil;

namespace {

using Norvak::Test::Answer;

class UserPromptTest : public Norvak::Test::QtAppTest {
protected:
    void TearDown() override {
        QLocale::setDefault(m_locale);
        QtAppTest::TearDown();
    }
    const QLocale m_locale;
};

TEST_F(UserPromptTest, QuestionAnswersTrueOnlyForOk) {
    QWidget mainWindow;
    UserPrompt prompt(&mainWindow);
    for (const auto button : {QMessageBox::Ok, QMessageBox::Cancel}) {
        Answer answer{button, {}, {}};
        answer.arm();
        const bool result = prompt.askOkCancel("Pairing", "Pair this device to current userprofile?");
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(result, button == QMessageBox::Ok);
        EXPECT_EQ(answer.caption, QStringLiteral("Pairing"));
        EXPECT_EQ(answer.text, QStringLiteral("Pair this device to current userprofile?"));
        EXPECT_FALSE(answer.hadOwner);
        EXPECT_GE(answer.width, answer.titleBarNeeds);
    }
}

// A question stands over the window the prompt was made for, or the window
// of the command that asks, whichever window has the focus; and above the
// log windows, which stay on top of the others, so that one in front never
// hides it.
TEST_F(UserPromptTest, AQuestionStandsOverItsWindowAboveTheLogWindows) {
    QWidget mainWindow;
    mainWindow.show();
    UserPrompt prompt(&mainWindow);
    QWidget logWindow(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    logWindow.show();
    logWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&logWindow, Norvak::Test::WAIT_LIMIT_MS));
    for (QWidget* command : {static_cast<QWidget*>(nullptr), &logWindow}) {
        std::optional<Norvak::Platform::DialogOwnerScope> named;
        if (command)
            named.emplace(command);
        Answer answer{QMessageBox::Ok, {}, {}};
        answer.arm();
        EXPECT_TRUE(
            prompt.askOkCancel("Confirm delete", "Are you sure you want to send log to the recycle bin?"));
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(answer.owner, command ? command : &mainWindow);
        EXPECT_TRUE(answer.onTop);
    }
    // Over a window not on screen it would wait unseen: it stands alone.
    mainWindow.hide();
    Answer alone{QMessageBox::Cancel, {}, {}};
    alone.arm();
    EXPECT_FALSE(prompt.askOkCancel("Pairing", "Pair this device to current userprofile?"));
    ASSERT_TRUE(alone.answered);
    EXPECT_FALSE(alone.hadOwner);
}

TEST_F(UserPromptTest, ShortDateFollowsTheUsersLocale) {
    UserPrompt prompt(nullptr);
    struct Case {
        QLocale locale;
        time_type date;
        const char* expected;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), {2006, 3, 7, 10, 5, 0, 0}, "3/7/06"},
        {QLocale(QLocale::German, QLocale::Germany), {2006, 3, 7, 0, 0, 0, 0}, "07.03.06"},
        {QLocale(QLocale::Finnish, QLocale::Finland), {1999, 12, 31, 0, 0, 0, 0}, "31.12.1999"},
        // No date at all (a field that holds no time yet) gives no text.
        {QLocale(QLocale::English, QLocale::UnitedStates), {0, 0, 0, 0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(prompt.shortDate(c.date), c.expected) << c.locale.name().toStdString();
    }
}

TEST_F(UserPromptTest, BringToFrontRestoresAMinimisedWindow) {
    auto window = std::make_unique<QWidget>();
    UserPrompt prompt(window.get());
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    prompt.bringToFront();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());

    // The window may go first; the prompt then has nothing to raise.
    window.reset();
    prompt.bringToFront();
}

TEST_F(UserPromptTest, ActiveWhileOneOfTheProgramsWindowsHasTheFocus) {
    UserPrompt prompt(nullptr);
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(processUntil([] { return QApplication::activeWindow() != nullptr; }));
    EXPECT_TRUE(prompt.isProgramActive());
    window.hide();
    ASSERT_TRUE(processUntil([] { return QApplication::activeWindow() == nullptr; }));
    EXPECT_FALSE(prompt.isProgramActive());
}

} // namespace
