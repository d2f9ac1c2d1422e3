#include "platform/filedialogfit.h"

#include "platform/windowframe.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QObject>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTime>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace Norvak::Platform {

namespace {

// The file model's columns: name, size, type and the date last modified.
constexpr int NAME_COLUMN = 0;
constexpr int DATE_COLUMN = 3;

// The widest date and time the file model writes; it uses the system's
// short format, in which months may differ in width.
int widestDate(const QFontMetrics& metrics) {
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const QDateTime sample(QDate(2000, month, 28), QTime(20, 58, 58));
        widest = std::max(
            widest, metrics.horizontalAdvance(QLocale::system().toString(sample, QLocale::ShortFormat)));
    }
    return widest;
}

// The frame the window manager draws around a dialog, as it draws it around
// the dialog's owner, or another window of the program; nothing is known of
// it before a window shows.
int frameWidth(const QWidget& dialog) {
    const QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible()) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto shown = std::find_if(windows.begin(), windows.end(), [&dialog](const QWidget* window) {
            return window != &dialog && window->isVisible() && window->windowHandle();
        });
        owner = shown != windows.end() ? *shown : nullptr;
    }
    if (!owner || !owner->windowHandle())
        return 0;
    const QMargins frame = windowFrame(*owner->windowHandle());
    return frame.left() + frame.right();
}

// Fits the columns when the dialog shows: its views are laid out then, and
// it is neither placed nor on the screen yet.
class ColumnFit final : public QObject {
public:
    explicit ColumnFit(QFileDialog& dialog) : QObject(&dialog), m_dialog(dialog) {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_dialog && event->type() == QEvent::Show) {
            m_dialog.removeEventFilter(this);
            fit();
        }
        return false;
    }

private:
    void fit();
    // Widens the dialog by `grow` as far as the screen allows; answers what
    // it could not give. The dialog is placed over its owner afterwards.
    int widen(int grow);

    QFileDialog& m_dialog;
};

void ColumnFit::fit() {
    auto* tree = m_dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    const QStyle* style = tree->style();
    // An item view leaves this much beside a cell's text.
    const int textMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    const int count = header->count();
    std::vector<int> needs(static_cast<std::size_t>(count), 0);
    std::vector<int> widths(needs);
    int total = 0;
    for (int i = 0; i < count; ++i) {
        if (header->isSectionHidden(i))
            continue;
        const auto at = static_cast<std::size_t>(i);
        needs[at] = header->sectionSizeHint(i);
        if (i == DATE_COLUMN)
            needs[at] = std::max(needs[at], widestDate(tree->fontMetrics()) + textMargin);
        // The dialog remembers the widths the person gave the columns.
        widths[at] = std::max(header->sectionSize(i), needs[at]);
        total += widths[at];
    }
    // A folder with more files than the list shows brings a scroll bar.
    int room = tree->viewport()->width();
    if (!tree->verticalScrollBar()->isVisible())
        room -= style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    if (total > room) {
        // What the screen cannot give comes off columns wider than they
        // need, first the name column, which shortens long names.
        int lack = widen(total - room);
        for (int i = NAME_COLUMN; i < count && lack > 0; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const int spare = std::min(lack, widths[at] - needs[at]);
            widths[at] -= spare;
            lack -= spare;
        }
    }
    for (int i = 0; i < count; ++i)
        if (!header->isSectionHidden(i))
            header->resizeSection(i, widths[static_cast<std::size_t>(i)]);
}

int ColumnFit::widen(int grow) {
    const QScreen* screen = m_dialog.screen();
    if (!screen)
        return grow;
    const int widest = screen->availableGeometry().width() - frameWidth(m_dialog);
    const int width = std::max(m_dialog.width(), std::min(m_dialog.width() + grow, widest));
    const int added = width - m_dialog.width();
    m_dialog.resize(width, m_dialog.height());
    return grow - added;
}

} // namespace

void fitFileDialogColumns(QFileDialog& dialog) {
    // The object goes with the dialog.
    new ColumnFit(dialog);
}

} // namespace Norvak::Platform
