#include "managers/popupmessagemanager.h"
#include "platform/messageboxhandler.h"
#include "platform/messageboxpresenter.h"
#include "qttestapp.h"
#include "toolkit/messagebox.h"
#include "toolkit/singleton.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QMessageBox>
#include <QRect>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <algorithm>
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
        // The pixels between the caption, centred in a title bar as wide as
        // the box, and the buttons of the title bar on its more crowded
        // side; negative where they overlap and the caption would be cut.
        int titleClearance;
    };
    std::vector<Seen> seen;

private:
    // Measured on the title bar the style draws for a top-level window with
    // a window menu and minimise, maximise and close buttons, its caption in
    // bold, centred as window managers centre it.
    static int titleClearance(const QMessageBox& box) {
        QStyleOptionTitleBar bar;
        bar.initFrom(&box);
        bar.rect =
            QRect(0, 0, box.width(), box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box));
        bar.text = box.windowTitle();
        bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
        bar.subControls = QStyle::SC_All;
        const QRect label =
            box.style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &box);
        // What the buttons take at either end of the bar.
        const int left = label.left() - bar.rect.left();
        const int right = bar.rect.right() - label.right();
        QFont bold = box.font();
        bold.setBold(true);
        const int caption = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
        return (bar.rect.width() - caption) / 2 - std::max(left, right);
    }

    void closeOpenBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.push_back({box->windowTitle(), box->text(), static_cast<int>(box->buttons().size()),
                        box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), box->width(),
                        titleClearance(*box)});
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
// manager ("Norvak ...do Zolt"): the box is wide enough for a title bar that
// shows its whole title clear of the buttons.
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
        EXPECT_GE(box.titleClearance, 0) << "a box " << box.width << " px wide";
    }
    SwToolkit::setMessageHandler({});
    popup->setPresenter(nullptr);
}

} // namespace
