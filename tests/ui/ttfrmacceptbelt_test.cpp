/*
 * Shows the belt question dialog once per way of answering it, by key, button or close box, and
 * checks which result it ends with and that it has closed. The dialog is shown without an event
 * loop of its own, so control comes straight back from the act to the checks. A second test writes
 * the labels as a caller would and pins the sizes and the title.
 */
#include "ui/main/ttfrmacceptbelt.h"
#include "uitestapp.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace Norvak;
using namespace Norvak::Training;

namespace {

class AcceptBeltTest : public Test::UiTest {};

struct AnswerCase {
    const char* what;
    std::function<void(TTfrmAcceptBelt&)> act;
    int expected;
};

TEST_F(AcceptBeltTest, KeysButtonsAndTheCloseBoxGiveTheirAnswers) {
    using B = TTfrmAcceptBelt;
    const AnswerCase cases[] = {
        {"Enter", [](B& d) { QTest::keyClick(&d, Qt::Key_Return); }, B::mrOk},
        {"keypad Enter", [](B& d) { QTest::keyClick(&d, Qt::Key_Enter); }, B::mrOk},
        // The form sees the key before the focused button does.
        {"Enter on No", [](B& d) { QTest::keyClick(d.btnNo, Qt::Key_Return); }, B::mrOk},
        {"Escape", [](B& d) { QTest::keyClick(&d, Qt::Key_Escape); }, B::mrNo},
        {"Escape on Yes", [](B& d) { QTest::keyClick(d.btnYes, Qt::Key_Escape); }, B::mrNo},
        {"close box", [](B& d) { d.close(); }, B::mrNo},
        {"Yes", [](B& d) { QTest::mouseClick(d.btnYes, Qt::LeftButton); }, B::mrOk},
        {"No", [](B& d) { QTest::mouseClick(d.btnNo, Qt::LeftButton); }, B::mrNo},
        {"Cancel", [](B& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }, B::mrCancel},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, since the act closes it and the next must start open.
        TTfrmAcceptBelt dialog;
        // -1 is set beforehand so that a result left from construction cannot pass for an answer.
        dialog.setResult(-1);
        dialog.show();
        dialog.activateWindow();
        c.act(dialog);
        EXPECT_EQ(dialog.result(), c.expected) << c.what;
        EXPECT_FALSE(dialog.isVisible()) << c.what;
    }
}

TEST_F(AcceptBeltTest, ShowsWhatTheCallerWrote) {
    TTfrmAcceptBelt dialog;
    dialog.lblBeltId->setText(QStringLiteral("4711"));
    dialog.lblUser->setText(QStringLiteral("Anna"));
    EXPECT_EQ(dialog.size(), QSize(394, 346));
    EXPECT_EQ(dialog.btnYes->size(), QSize(300, 33));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Detected heart rate recorder"));
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        dialog.grab().save(QString::fromUtf8(out) + QStringLiteral("/acceptbelt.png"));
}

} // namespace
