#include "ui/main/tfracombo.h"

#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/elidingcombo.h"
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"
#include "ui/toolkit/comboadapters.h"

#include <QComboBox>
#include <QListView>
#include <QPalette>
#include <algorithm>

namespace Norvak::Training {

using Platform::FilledPanel;
using Platform::fromWinColour;
namespace Palette = Platform::Palette;

namespace {

constexpr int STRIP_HEIGHT = 3;
constexpr int ITEM_HEIGHT = 16;
// The combo keeps these margins to the frame's edges when the frame is resized.
constexpr int CMB_LEFT = 2;
constexpr int CMB_TOP = 3;
constexpr int CMB_RIGHT = TtfraCombo::WIDTH - CMB_LEFT - 151;
constexpr int CMB_BOTTOM = TtfraCombo::HEIGHT - CMB_TOP - 22;

// Puts in the frame's own list, with its item height, the first time the
// list opens: most lists of a window are never opened, and building the list
// and its style sheet costs more than the rest of the frame.
class PopupListCombo final : public Platform::ElidingComboBox {
public:
    using ElidingComboBox::ElidingComboBox;

    void showPopup() override {
        if (!m_listSet) {
            m_listSet = true;
            auto* list = new QListView(this);
            list->setUniformItemSizes(true);
            setView(list);
            list->setStyleSheet(QStringLiteral("QListView::item { height: %1px; }").arg(ITEM_HEIGHT));
        }
        ElidingComboBox::showPopup();
    }

private:
    bool m_listSet = false;
};

} // namespace

TtfraCombo::TtfraCombo(QWidget* owner) : QFrame(owner) {
    resize(WIDTH, HEIGHT);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    LMDPanelFill22 = new FilledPanel(this);
    LMDPanelFill22->setFillColour(Qt::white);
    LMDPanelFill22->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette border = LMDPanelFill22->palette();
    border.setColor(QPalette::WindowText, fromWinColour(Palette::BUTTON_FACE));
    LMDPanelFill22->setPalette(border);

    // The thin strip under the combo; a soft grey shade stands in for its
    // bitmap.
    LMDPanelFill23 = new FilledPanel(LMDPanelFill22);
    LMDPanelFill23->setFillColour(fromWinColour(Palette::BUTTON_FACE));

    m_box = new PopupListCombo(LMDPanelFill22);
    cmb = m_box;
    cmb->setFont(Platform::designFont(QStringLiteral("MS Sans Serif"), 13, true));
    // activated comes from the user only, as the frame's change event must.
    connect(cmb, &QComboBox::activated, this, [this] { cmbChange(); });

    layoutChildren();
}

void TtfraCombo::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    layoutChildren();
}

void TtfraCombo::layoutChildren() {
    LMDPanelFill22->setGeometry(rect());
    LMDPanelFill23->setGeometry(0, height() - STRIP_HEIGHT, width(), STRIP_HEIGHT);
    cmb->setGeometry(CMB_LEFT, CMB_TOP, width() - CMB_LEFT - CMB_RIGHT, height() - CMB_TOP - CMB_BOTTOM);
}

void TtfraCombo::fitEntries() {
    if (m_fitFrom > 0)
        return;
    m_fitFrom = width();
    // The adapters fill the list, and a change of the user's activities renames entries.
    QAbstractItemModel* entries = cmb->model();
    connect(entries, &QAbstractItemModel::rowsInserted, this, [this] { fitToEntries(); });
    connect(entries, &QAbstractItemModel::rowsRemoved, this, [this] { fitToEntries(); });
    connect(entries, &QAbstractItemModel::modelReset, this, [this] { fitToEntries(); });
    connect(entries, &QAbstractItemModel::dataChanged, this, [this] { fitToEntries(); });
    fitToEntries();
}

void TtfraCombo::fitToEntries() {
    const int wanted = m_box->widthForEntries() + CMB_LEFT + CMB_RIGHT;
    setFixedWidth(std::min(std::max(wanted, m_fitFrom), std::max(m_fitFrom, MAX_FIT_WIDTH)));
}

void TtfraCombo::cmbChange() {
    if (m_change)
        m_change(this);
}

int TtfraCombo::AddItem(const cmbItem& item) {
    cmb->addItem(item.text, item.objectId);
    return cmb->count() - 1;
}

void TtfraCombo::Clear() {
    cmb->clear();
}

int TtfraCombo::SelectObject(int id) {
    return comboSelectObject(cmb, id);
}

QString TtfraCombo::GetText() const {
    return cmb->currentText();
}

int TtfraCombo::selectedId() const {
    return comboSelectedId(cmb);
}

int TtfraLanguageCombo::AddItem(const cmbItem& item) {
    m_languages.push_back(item.language);
    return TtfraCombo::AddItem(item);
}

void TtfraLanguageCombo::Clear() {
    m_languages.clear();
    TtfraCombo::Clear();
}

} // namespace Norvak::Training
