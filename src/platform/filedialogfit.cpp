#include "platform/filedialogfit.h"

#include "platform/windowframe.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QModelIndex>
#include <QObject>
#include <QRect>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace Norvak::Platform {

namespace {

// The file model's columns: name, size, type and the date last modified.
constexpr int NAME_COLUMN = 0;
constexpr int DATE_COLUMN = 3;
constexpr int MEASURED_ROWS = 1000;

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

// Fits the columns when the dialog shows, and again as the file model lists
// the folder's files, which it does on a thread of its own, so that they
// may come after the dialog showed.
class ColumnFit final : public QObject {
public:
    explicit ColumnFit(QFileDialog& dialog) : QObject(&dialog), m_dialog(dialog) {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_dialog && event->type() == QEvent::Show) {
            m_dialog.removeEventFilter(this);
            fit();
            m_placed = true;
            watchFiles();
        }
        return false;
    }

private:
    void watchFiles();
    // Fits once the batch of files that has come is in the list.
    void fitSoon();
    void fit();
    // What column i needs for its header and for the values it shows.
    int need(const QTreeView& tree, int column, int textMargin) const;
    // Widens the dialog by `grow` as far as the screen allows; answers what
    // it could not give. A dialog on screen keeps to it.
    int widen(int grow);

    QFileDialog& m_dialog;
    // False until the first fit, when the dialog is about to be placed.
    bool m_placed = false;
    bool m_fitting = false;
};

void ColumnFit::watchFiles() {
    const auto* tree = m_dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree || !tree->model())
        return;
    connect(tree->model(), &QAbstractItemModel::rowsInserted, this, [this] { fitSoon(); });
    connect(tree->model(), &QAbstractItemModel::dataChanged, this, [this] { fitSoon(); });
    connect(tree->model(), &QAbstractItemModel::layoutChanged, this, [this] { fitSoon(); });
}

void ColumnFit::fitSoon() {
    if (m_fitting)
        return;
    m_fitting = true;
    QTimer::singleShot(0, this, [this] {
        m_fitting = false;
        fit();
    });
}

int ColumnFit::need(const QTreeView& tree, int column, int textMargin) const {
    const QHeaderView* header = tree.header();
    int needs = header->sectionSizeHint(column);
    // The name column shortens long names: it needs no more than its header.
    if (column == NAME_COLUMN)
        return needs;
    if (column == DATE_COLUMN)
        needs = std::max(needs, widestDate(tree.fontMetrics()) + textMargin);
    // The files of the folder shown: a size with its unit, a type's name.
    const QAbstractItemModel* model = tree.model();
    const QModelIndex root = tree.rootIndex();
    // As many as an item view itself measures for a column: a folder of
    // thousands repeats its types and the widths of its sizes.
    const int rows = model ? std::min(model->rowCount(root), MEASURED_ROWS) : 0;
    for (int row = 0; row < rows; ++row) {
        const QString text = model->index(row, column, root).data().toString();
        needs = std::max(needs, tree.fontMetrics().horizontalAdvance(text) + textMargin);
    }
    return needs;
}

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
        needs[at] = need(*tree, i, textMargin);
        // The dialog remembers the widths the person gave the columns.
        widths[at] = std::max(header->sectionSize(i), needs[at]);
        total += widths[at];
    }
    // A folder with more files than the list shows brings a scroll bar.
    int room = tree->viewport()->width();
    if (!tree->verticalScrollBar()->isVisible())
        room -= style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    if (total > room) {
        // As it shows, the dialog grows as far as its screen lets it; once
        // on screen, it keeps its size while columns wider than they need
        // give way, first the name column, which shortens long names.
        int lack = m_placed ? total - room : widen(total - room);
        for (int i = NAME_COLUMN; i < count && lack > 0; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const int spare = std::min(lack, widths[at] - needs[at]);
            widths[at] -= spare;
            lack -= spare;
        }
        if (lack > 0 && m_placed)
            widen(lack);
    }
    for (int i = 0; i < count; ++i)
        if (!header->isSectionHidden(i) && header->sectionSize(i) != widths[static_cast<std::size_t>(i)])
            header->resizeSection(i, widths[static_cast<std::size_t>(i)]);
}

int ColumnFit::widen(int grow) {
    const QScreen* screen = m_dialog.screen();
    if (!screen)
        return grow;
    const QRect available = screen->availableGeometry();
    const int frame = frameWidth(m_dialog);
    const int widest = available.width() - frame;
    const int width = std::max(m_dialog.width(), std::min(m_dialog.width() + grow, widest));
    const int added = width - m_dialog.width();
    if (added == 0)
        return grow;
    m_dialog.resize(width, m_dialog.height());
    // Placed over its owner when it shows; once on screen, it stays on it.
    if (m_placed) {
        const int right = m_dialog.x() + width + frame;
        if (right > available.right() + 1)
            m_dialog.move(std::max(available.left(), m_dialog.x() - (right - available.right() - 1)),
                          m_dialog.y());
    }
    return grow - added;
}

} // namespace

void fitFileDialogColumns(QFileDialog& dialog) {
    // The object goes with the dialog.
    new ColumnFit(dialog);
}

} // namespace Norvak::Platform
