#include "managers/popupmessagemanager.h"
#include "platform/messageboxhandler.h"
#include "platform/messageboxpresenter.h"
#include "qttestapp.h"
#include "toolkit/messagebox.h"
#include "toolkit/singleton.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <string>
#include <vector>

using namespace Norvak;

namespace {

using MessageBoxPresenterTest = Test::QtAppTest;

// Closes every modal message box it finds with its OK button, noting what
// each box showed and whether another was open at the same time.
class BoxCloser {
public:
    BoxCloser() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { closeOpenBox(); });
        m_timer.start(20);
    }

    struct Seen {
        QString caption;
        QString text;
        int buttons;
        bool onTop;
        int width;
        // What a title bar needs for the caption: the caption in bold,
        // centred, with three buttons as wide as a title bar is high on
        // either side of it.
        int titleBarNeeds;
    };
    std::vector<Seen> seen;

private:
    void closeOpenBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QFont bold = box->font();
        bold.setBold(true);
        const int buttonWidth = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
        seen.push_back({box->windowTitle(), box->text(), static_cast<int>(box->buttons().size()),
                        box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), box->width(),
                        QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 6 * buttonWidth});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
    }

    QTimer m_timer;
};

TEST_F(MessageBoxPresenterTest, TwoMessagesShowTwoModalBoxesOneAfterTheOther) {
    Platform::installPopupPresenter();
    auto* popup = SwToolkit::TSingleton<Training::PopupMessageManager>::instance();
    ASSERT_NE(popup->presenter(), nullptr);

    BoxCloser closer;
    EXPECT_EQ(popup->showMessage("First message"), 0);
    // The first box was closed before the call returned.
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(popup->showMessage("Second message"), 0);
    ASSERT_EQ(closer.seen.size(), 2u);
    EXPECT_EQ(closer.seen[0].text, "First message");
    EXPECT_EQ(closer.seen[1].text, "Second message");
    // The program's name, with no display name that Qt would add to it.
    EXPECT_EQ(closer.seen[0].caption, "Norvak Kelvado Zolt");
    EXPECT_EQ(closer.seen[0].buttons, 1);
    // Never hidden behind a log window, which stays on top.
    EXPECT_TRUE(closer.seen[0].onTop);
    popup->setPresenter(nullptr);
}

// A box as narrow as its short text would have its title cut by the window
// manager ("Norvak ...do Zolt"): the box takes the width of its title.
TEST_F(MessageBoxPresenterTest, AShortMessageStillGetsABoxAsWideAsItsTitle) {
    Platform::installPopupPresenter();
    Platform::installMessageBoxHandler();
    auto* popup = SwToolkit::TSingleton<Training::PopupMessageManager>::instance();
    BoxCloser closer;
    EXPECT_EQ(popup->showMessage("No default printer detected!"), 0);
    SwToolkit::showMessage("Disk full");
    ASSERT_EQ(closer.seen.size(), 2u);
    for (const BoxCloser::Seen& box : closer.seen) {
        SCOPED_TRACE(box.text.toStdString());
        EXPECT_EQ(box.caption, "Norvak Kelvado Zolt");
        EXPECT_GE(box.width, box.titleBarNeeds);
    }
    SwToolkit::setMessageHandler({});
    popup->setPresenter(nullptr);
}

} // namespace
