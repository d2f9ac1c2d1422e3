#include "platform/messageboxpresenter.h"

#include "platform/dialogowner.h"
#include "platform/programtitle.h"
#include "platform/windowframe.h"
#include "toolkit/singleton.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace Norvak::Platform {

namespace {

// A line of a message that starts with "/" is a file's path. The label's
// column is made wide enough for the widest, so each stands whole on its
// line and can be read and typed as it is; the other lines wrap as the box
// needs. A path wider than most of the screen may still wrap.
void keepPathsWhole(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int index = grid && label ? grid->indexOf(label) : -1;
    if (index < 0)
        return;
    // Measured in the font the label is drawn in, which the style may set.
    box.ensurePolished();
    const QFontMetricsF metrics(label->font());
    int widest = 0;
    const QStringList lines = box.text().split(QLatin1Char('\n'));
    // Two pixels more than the line needs, so rounding never breaks it.
    for (const QString& line : lines)
        if (line.startsWith(QLatin1Char('/')))
            widest = std::max(widest, static_cast<int>(std::ceil(metrics.horizontalAdvance(line))) + 2);
    if (widest == 0)
        return;
    if (const QScreen* screen = box.screen())
        widest = std::min(widest, screen->availableGeometry().width() * 3 / 4);
    // A label without a frame indents by nothing unless told.
    const QMargins margins = label->contentsMargins();
    widest += margins.left() + margins.right() + 2 * label->margin() + std::max(0, label->indent());
    // A row of that width below the others widens the label's column, and
    // leaves the label free to wrap its other lines: a minimum width of the
    // label itself would keep the box from wrapping them.
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    grid->addItem(new QSpacerItem(widest, 0), grid->rowCount(), column, 1, columns);
}

} // namespace

void fitBoxToTitle(QMessageBox& box) {
    const int width = titleBarWidth(box);
    // The box sizes itself to its layout when it shows: a row of that width
    // below the others widens it without moving them.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = grid->contentsMargins();
        grid->addItem(new QSpacerItem(width - margins.left() - margins.right(), 0), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
}

QMessageBox::StandardButton showFittedBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons, QWidget* parent,
                                          QMessageBox::StandardButton defaultButton, bool onTop) {
    OwnedDialog<QMessageBox> box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    fitBoxToTitle(*box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBoxPresenter::present(const std::string& text) {
    OwnedDialog<QMessageBox> box(QMessageBox::NoIcon, PROGRAM_TITLE, QString::fromStdString(text),
                                 QMessageBox::Ok, dialogOwner());
    // Above the log windows, which stay on top of the others: hidden behind
    // one, the box would block the program unseen.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    fitBoxToTitle(*box);
    keepPathsWhole(*box);
    box.exec();
}

void installPopupPresenter() {
    static MessageBoxPresenter presenter;
    if (auto* manager = SwToolkit::TSingleton<Training::PopupMessageManager>::instance())
        manager->setPresenter(&presenter);
}

} // namespace Norvak::Platform
