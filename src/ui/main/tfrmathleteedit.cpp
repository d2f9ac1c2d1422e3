/*
 * Builds a fixed-size dialog in code and turns its texts into one event. The constructor places
 * labels, edits and swatches down a panel with a running top coordinate, then connects the two
 * buttons. Saving reads seven edits through lowByteOf, fills a StoreHrData, hands it to a
 * TValueEvent and closes; cancelling only closes. Nothing is kept between the edits and the event,
 * so the texts at the moment of the click decide what goes out.
 */
#include "ui/main/tfrmathleteedit.h"

#include "managers/deviceevents.h"
#include "platform/widgets/designfont.h"
#include "platform/wincolour.h"
#include "toolkit/valueevent.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <locale>
#include <sstream>

namespace Norvak::Training {

namespace {

constexpr int LABEL_LEFT = 24;
constexpr int EDIT_LEFT = 150;
constexpr int EDIT_WIDTH = 49;
constexpr int ROW = 28;

// The label ends 4 pixels before the edit column: 150 - 24 - 4 gives a width of 122. The panel
// passed as parent owns it.
QLabel* addLabel(QWidget* parent, const QString& text, int top, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(LABEL_LEFT, top, EDIT_LEFT - LABEL_LEFT - 4, 21);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLineEdit* addEdit(QWidget* parent, const QString& label, int top) {
    addLabel(parent, label, top);
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(EDIT_LEFT, top, EDIT_WIDTH, 21);
    return edit;
}

} // namespace

TfrmAthleteEdit::TfrmAthleteEdit(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Edit Athlete"));
    // The size is fixed and the panel below covers all of it, so the dialog needs no layout and no
    // resize handling. A new row means changing both sizes and the button positions.
    setFixedSize(272, 431);
    setFont(Platform::designFont(QStringLiteral("MS Sans Serif"), 11, false));

    auto* panel = new QFrame(this);
    panel->setGeometry(0, 0, 272, 431);
    // A plain child widget does not paint its Window colour by itself; without this the grey set
    // below would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Platform::fromWinColour(0xEBEBEB));
    panel->setPalette(pal);

    addLabel(panel, QStringLiteral("Name"), 16, true);
    auto* beltLabel = addLabel(panel, QStringLiteral("Belt ID"), 44);
    txtBeltId = new QLineEdit(panel);
    txtBeltId->setGeometry(EDIT_LEFT, 44, EDIT_WIDTH, 21);
    // The belt row is hidden explicitly, so it stays hidden when the dialog is shown. It is built
    // without addEdit because that returns only the edit, and the label has to be hidden too.
    // Saving does not read it.
    beltLabel->hide();
    txtBeltId->hide();

    int top = 72;
    txtMaxHr = addEdit(panel, QStringLiteral("Max HR"), top);
    top += ROW + 8;
    addLabel(panel, QStringLiteral("HR limits (bpm):"), top, true);
    // The step is added inside the call, before the row is placed. From 72 the heading lands at
    // 108, Above at 136, Below at 164, the next heading at 200 and the zone edits at 228, 256, 284
    // and 312.
    txtAbove = addEdit(panel, QStringLiteral("Above"), top += ROW);
    txtBelow = addEdit(panel, QStringLiteral("Below"), top += ROW);
    top += ROW + 8;
    addLabel(panel, QStringLiteral("HR zones (%):"), top, true);
    txtHrZone4 = addEdit(panel, QStringLiteral("HR Above"), top += ROW);
    txtHrZone3 = addEdit(panel, QStringLiteral("HR Zone 3"), top += ROW);
    txtHrZone2 = addEdit(panel, QStringLiteral("HR Zone 2"), top += ROW);
    txtHrZone1 = addEdit(panel, QStringLiteral("HR Zone 1"), top += ROW);

    // One swatch beside each zone edit; the dialog leaves their colours alone.
    int zoneTop = txtHrZone4->y();
    // The panel numbers run one above the edit numbers: pnlZone5Color stands beside txtHrZone4 and
    // pnlZone2Color beside txtHrZone1. The loop goes through pointers to the members so that it
    // can set them.
    for (auto* slot : {&pnlZone5Color, &pnlZone4Color, &pnlZone3Color, &pnlZone2Color}) {
        *slot = new QFrame(panel);
        (*slot)->setFrameShape(QFrame::Box);
        (*slot)->setGeometry(EDIT_LEFT + EDIT_WIDTH + 8, zoneTop + 2, 17, 17);
        zoneTop += ROW;
    }

    btnSave = new QPushButton(QStringLiteral("Save"), panel);
    btnSave->setGeometry(48, 380, 80, 27);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panel);
    btnCancel->setGeometry(144, 380, 80, 27);
    connect(btnSave, &QAbstractButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QAbstractButton::clicked, this, [this] { btnCancelClick(); });
}

// Reading stops at the first character that does not fit, so "12.7" gives 12 and "abc" gives 0.
// Larger or negative numbers wrap: "300" gives 44 and "-1" gives 255. A number too big for int is
// read as the largest int, whose low byte is 255.
std::uint8_t TfrmAthleteEdit::lowByteOf(const QString& text) {
    std::istringstream in(text.toStdString());
    // Keeps a global locale with digit grouping from changing what is read; "1,000" gives 1 here.
    in.imbue(std::locale::classic());
    // A text of blanks extracts nothing and leaves this 0.
    int value = 0;
    in >> value;
    return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFu);
}

void TfrmAthleteEdit::btnSaveClick() {
    StoreHrData data;
    data.hrZone1 = lowByteOf(txtHrZone1->text());
    data.hrZone2 = lowByteOf(txtHrZone2->text());
    data.hrZone3 = lowByteOf(txtHrZone3->text());
    data.hrZone4 = lowByteOf(txtHrZone4->text());
    data.below = lowByteOf(txtBelow->text());
    data.above = lowByteOf(txtAbove->text());
    data.maxHr = lowByteOf(txtMaxHr->text());
    // The event is a named local, so it lives until close() has returned.
    SwToolkit::TValueEvent<StoreHrData> publish(data);
    close();
}

} // namespace Norvak::Training
