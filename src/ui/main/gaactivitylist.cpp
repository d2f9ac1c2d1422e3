/*
 * Keeps a two-column tree in step with the activity models. Changed entries in the selection model
 * lead to fill(), which rebuilds the rows, while the user's actions travel the other way as events
 * built in onEdited(), addActivity() and removeActivity(). For an edit, the colour and name are
 * put into their models before the event is built. A colour picked in the dialog lives only in
 * m_swatches until the name edit opened after it closes, when onEdited() reads it back from the
 * swatch's pixels. m_filling mutes selection changes during a rebuild, and m_editors ties each
 * open editor to its row.
 */
#include "ui/main/gaactivitylist.h"

#include "managers/userevents.h"
#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/wincolour.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/valueevent.h"

#include <QColorDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QValidator>
#include <array>
#include <cstdint>
#include <string>

namespace Norvak::Training {

namespace Palette = Platform::Palette;

namespace {

// Side of a swatch in pixels, also the tree's icon size. swatchTemplate() draws its border at
// fixed pixels 1 and 13, so a size below 14 would put part of it outside the image.
constexpr int SWATCH_SIZE = 16;
// Every swatch is filled from this pixel, inside its border.
constexpr int SWATCH_X = 7;
constexpr int SWATCH_Y = 7;
constexpr int NAME_COLUMN_WIDTH = 248;
constexpr int BUTTON_COLUMN_WIDTH = 22;
// The user manager keeps at most this many bytes of an edited name; names are
// made unique as they will be stored.
constexpr std::size_t MAX_STORED_NAME = 49;

// The colour dialog's sixteen custom colours, in the order of its slots.
constexpr std::array<std::array<int, 3>, 16> CUSTOM_COLOURS = {{{255, 138, 0},
                                                                {223, 91, 175},
                                                                {240, 91, 1},
                                                                {83, 138, 220},
                                                                {0, 209, 240},
                                                                {199, 240, 0},
                                                                {224, 78, 78},
                                                                {240, 240, 150},
                                                                {175, 58, 0},
                                                                {143, 11, 95},
                                                                {160, 41, 1},
                                                                {3, 58, 140},
                                                                {0, 119, 160},
                                                                {119, 160, 0},
                                                                {144, 0, 0},
                                                                {160, 160, 70}}};

// Packs a colour as 0x00BBGGRR, red in the lowest byte: (255, 138, 0) becomes 255 + 138 * 256 =
// 35583, or 0x008AFF.
int toWinColour(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Fills the 4-connected area of `from` around (x, y) with `to`.
void floodFill(QImage& image, int x, int y, QRgb from, QRgb to) {
    // With equal colours a filled pixel would still match `from`, and the loop below would go on
    // for ever.
    if (from == to)
        return;
    // Pixels wait on an explicit stack, so a large area costs no call depth. Neighbours are pushed
    // unchecked; those outside the image or already recoloured are dropped when popped.
    std::vector<QPoint> todo{{x, y}};
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (!image.rect().contains(p) || image.pixel(p) != from)
            continue;
        image.setPixel(p, to);
        todo.push_back({p.x() + 1, p.y()});
        todo.push_back({p.x() - 1, p.y()});
        todo.push_back({p.x(), p.y() + 1});
        todo.push_back({p.x(), p.y() - 1});
    }
}

// White ground, a black square border with white corners, green inside.
QImage swatchTemplate() {
    // Pixels of this format read back with full alpha, just as qRgb() builds them, so floodFill()
    // can compare the two directly.
    QImage image(SWATCH_SIZE, SWATCH_SIZE, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int i = 1; i <= 13; ++i) {
        image.setPixel(i, 1, black);
        image.setPixel(i, 13, black);
        image.setPixel(1, i, black);
        image.setPixel(13, i, black);
    }
    // The white corners open no way out for the fill, which does not move diagonally: from (2, 2)
    // it still meets black at (1, 2) and (2, 1).
    for (const QPoint corner : {QPoint(1, 1), QPoint(1, 13), QPoint(13, 1), QPoint(13, 13)})
        image.setPixel(corner, qRgb(255, 255, 255));
    floodFill(image, SWATCH_X, SWATCH_Y, qRgb(255, 255, 255), qRgb(0, 128, 0));
    return image;
}

// Each swatch is painted inside a fresh template, so a colour equal to the
// border's never lets a later fill run over the border.
QImage makeSwatch(const QColor& colour) {
    QImage image = swatchTemplate();
    // The colour to replace is read from the template itself. If the wanted colour equals it,
    // floodFill() returns at once and the image is already right.
    floodFill(image, SWATCH_X, SWATCH_Y, image.pixel(SWATCH_X, SWATCH_Y), colour.rgb());
    return image;
}

// Cuts to at most `max` bytes without splitting a character. With max 49 and a two-byte character
// at bytes 48 and 49, text[49] is a continuation byte, so n steps back to 48 and the whole
// character is dropped.
std::string cutUtf8(const std::string& text, std::size_t max) {
    if (text.size() <= max)
        return text;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

// Control characters cannot be stored in a name: they never enter the edit.
class ActivityNameValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        for (const QChar c : input) {
            if (c.category() == QChar::Other_Control)
                return Invalid;
        }
        // An empty text passes too, so the user can clear the field; onEdited() then puts the
        // default name in its place.
        return Acceptable;
    }
};

} // namespace

// The in-place name editor: at most 25 characters, read-only on the first
// row; tells the adapter when an edit starts and ends.
class ActivityNameDelegate final : public QStyledItemDelegate {
public:
    ActivityNameDelegate(GAActivityList* owner, QObject* parent)
        : QStyledItemDelegate(parent), m_owner(owner) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        // This limit counts characters, not bytes: 25 characters of three bytes each make 75, so
        // onEdited() still has to cut to MAX_STORED_NAME.
        edit->setMaxLength(GAActivityList::MAX_TYPED_NAME);
        edit->setValidator(new ActivityNameValidator(edit));
        // The first activity keeps its name; its colour can still change.
        edit->setReadOnly(index.row() == 0);
        // closeEditor later hands over only the widget, so the row has to be recorded now.
        m_owner->onEditStarted(edit, index.row());
        return edit;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The option is const, so the focus flag is cleared in a copy; the current cell is then
        // drawn without a focus frame.
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
    }

private:
    // Not owned. The adapter deletes the delegate in its own destructor, so this pointer does not
    // outlive its target.
    GAActivityList* m_owner;
};

GAActivityList::GAActivityList(QTreeWidget* tree, ModelToolkit::ISelectionModel* selection,
                               Activities* activities, ModelToolkit::ITextModel* editName,
                               ModelToolkit::IValueModel<int>* editColour)
    : m_tree(tree), m_selection(selection), m_activities(activities), m_editName(editName),
      m_editColour(editColour) {
    // The selection model is not owned and must outlive this object, whose destructor still calls
    // detach() on it.
    m_selection->attach(this);

    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setIndentation(0);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setTextElideMode(Qt::ElideRight);
    tree->setIconSize(QSize(SWATCH_SIZE, SWATCH_SIZE));
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    tree->setFont(Platform::designFont(QStringLiteral("Trebuchet MS"), 13, true));
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    tree->header()->resizeSection(0, NAME_COLUMN_WIDTH);
    tree->header()->resizeSection(1, BUTTON_COLUMN_WIDTH);
    QPalette palette = tree->palette();
    // The chosen row is marked in the buttons' face.
    palette.setColor(QPalette::Highlight, Platform::fromWinColour(Palette::BUTTON_FACE));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    tree->setPalette(palette);

    m_delegate = new ActivityNameDelegate(this, tree);
    tree->setItemDelegateForColumn(0, m_delegate);
    // Connected after the view's own handler, so the editor is gone and the
    // rows may be rebuilt.
    QObject::connect(m_delegate.data(), &QAbstractItemDelegate::closeEditor, tree,
                     [this](QWidget* editor) { onEdited(editor); });
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                     [this](QTreeWidgetItem* current) { onCurrentChanged(current); });

    // The custom colours are static to QColorDialog, so they can be set before colourDialog()
    // builds one; other Qt colour dialogs in the program share them.
    for (std::size_t i = 0; i < CUSTOM_COLOURS.size(); ++i) {
        const auto& c = CUSTOM_COLOURS[i];
        QColorDialog::setCustomColor(static_cast<int>(i), QColor(c[0], c[1], c[2]));
    }
    // Shows the entries the models already hold; after this, rows are rebuilt only through
    // notify().
    fill();
}

GAActivityList::~GAActivityList() {
    if (m_tree) {
        // The constructor's lambdas capture this and have the tree as their receiver, so they must
        // be cut off here in case the tree lives on.
        QObject::disconnect(m_tree, nullptr, m_tree, nullptr);
        if (m_delegate) {
            QObject::disconnect(m_delegate, nullptr, m_tree, nullptr);
            m_tree->setItemDelegateForColumn(0, nullptr);
        }
    }
    // The tree is the Qt parent of both objects. If it went first, it took them along, the
    // pointers are null and delete does nothing.
    delete m_delegate.data();
    delete m_dialog.data();
    m_selection->detach(this);
}

void GAActivityList::notify(const ModelToolkit::ISelectionModel::Event& e) {
    // A new selection alone does not rebuild the rows.
    if (e.kind == ModelToolkit::ISelectionModel::ENTRIES_CHANGED)
        fill();
}

void GAActivityList::fill() {
    if (!m_tree)
        return;
    // Clearing and refilling can move the current item; without this flag onCurrentChanged() would
    // pass that on to the model as the user's choice.
    m_filling = true;
    // The view drops the editors of removed rows itself.
    m_editors.clear();
    m_tree->clear();
    m_swatches.clear();
    const UserManager::ActivityChoices entries = m_activities->get();
    // The count and the entries come from two models that may differ for a moment, so the loop
    // stops at the shorter: 3 and 2 give two rows.
    const int count = m_selection->count();
    for (int i = 0; i < count && static_cast<std::size_t>(i) < entries.size(); ++i) {
        const auto& [activity, name] = entries[static_cast<std::size_t>(i)];
        auto* item = new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromStdString(name));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // Pushed once per row and in row order, so a row number is also the index of its swatch.
        m_swatches.push_back(
            makeSwatch(Platform::fromWinColour(static_cast<std::uint32_t>(activity.colour))));
        item->setIcon(0, QIcon(QPixmap::fromImage(m_swatches.back())));
        addColourButton(item);
    }
    // Lowered before focusRow(): the row made current there is the one the model has selected, so
    // onCurrentChanged() finds no difference and sends nothing back.
    m_filling = false;
    const int position = m_selection->selected();
    if (position >= 0 && position < m_tree->topLevelItemCount())
        focusRow(position);
}

void GAActivityList::addColourButton(QTreeWidgetItem* item) {
    auto* button = new QToolButton();
    button->setObjectName(QStringLiteral("btnActivityColour"));
    button->setText(QStringLiteral("..."));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The tree takes ownership of the button, which is why it is created without a parent.
    m_tree->setItemWidget(item, 1, button);
    QObject::connect(button, &QToolButton::clicked, button, [this, item] {
        if (!m_tree)
            return;
        // editColour() works on the current row, so the button's row is made current first;
        // onCurrentChanged() then selects it in the model as well.
        m_tree->setCurrentItem(item, 0);
        editColour();
    });
}

void GAActivityList::onCurrentChanged(QTreeWidgetItem* current) {
    if (m_filling || !m_tree || !current)
        return;
    // Selecting only on a difference ends the round trip between view and model when focusRow()
    // has merely followed the model.
    const int row = m_tree->indexOfTopLevelItem(current);
    if (row >= 0 && row != m_selection->selected())
        m_selection->select(row);
}

// From here until onEdited() or fill() removes the entry, isEditing() is true and holds back
// addActivity() and openEditor().
void GAActivityList::onEditStarted(QWidget* editor, int row) {
    m_editors.emplace_back(editor, row);
}

// Runs after a cancelled edit as well, since the closing hint is ignored: the row then still has
// its old text, and the edit is sent with that name and the swatch's colour.
void GAActivityList::onEdited(QWidget* editor) {
    int row = -1;
    for (auto it = m_editors.begin(); it != m_editors.end(); ++it) {
        if (it->first == editor) {
            row = it->second;
            m_editors.erase(it);
            break;
        }
    }
    // An editor whose entry fill() has already cleared is not found, leaves row at -1 and changes
    // nothing.
    if (!m_tree || row < 0 || row >= m_tree->topLevelItemCount())
        return;
    // The event built below gives an action but no row, so the edited row must be the selected one
    // by then.
    if (m_selection->selected() != row)
        m_selection->select(row);

    QString trimmed = m_tree->topLevelItem(row)->text(0).trimmed();
    if (trimmed.isEmpty())
        trimmed = QString::fromStdString(SwToolkit::StringManager::getString(TEXT_ACTIVITY));
    const std::string base = trimmed.toStdString();

    const UserManager::ActivityChoices entries = m_activities->get();
    // The row's own entry is skipped, or an unchanged name would clash with itself. The comparison
    // is exact, so names that differ only in case may stand side by side.
    const auto taken = [&](const std::string& name) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (static_cast<int>(i) != row && entries[i].second == name)
                return true;
        }
        return false;
    };
    std::string name = cutUtf8(base, MAX_STORED_NAME);
    // The first number tried is 2: if other rows hold "Run" and "Run2", a further "Run" becomes
    // "Run3".
    for (int n = 2; taken(name); ++n) {
        const std::string suffix = std::to_string(n);
        // The base is shortened, not the result, so the number survives: a 49-byte base is cut to
        // 48 bytes for "2" and to 47 for "10".
        name = cutUtf8(base, MAX_STORED_NAME - suffix.size()) + suffix;
    }

    const QImage image = swatch(row);
    m_editColour->set(toWinColour(QColor(image.pixel(SWATCH_X, SWATCH_Y))));
    m_editName->setText(name.c_str());
    // Building the event object is all it takes to send it. Its handling may rebuild the rows, so
    // the focus is set afterwards and by row number, not through an item pointer.
    SwToolkit::TValueEvent<ActivityEventData> edited(ActivityEventData{ActivityAction::Edit});
    focusRow(row);
}

void GAActivityList::addActivity() {
    if (!m_tree || isEditing())
        return;
    m_editName->setText(SwToolkit::StringManager::getString(TEXT_NEW_ACTIVITY).c_str());
    SwToolkit::TValueEvent<ActivityEventData> added(ActivityEventData{ActivityAction::Add});
    // Counted after the event, and the new activity is taken to be the last row. This relies on
    // the rows having been rebuilt by now.
    const int last = m_tree->topLevelItemCount() - 1;
    if (last < 0)
        return;
    focusRow(last);
    openEditor(last);
}

void GAActivityList::removeActivity() {
    // Without a current row this is -1, which the test for the first row turns away too.
    const int row = focusedRow();
    // The first activity stays, so the list is never empty.
    if (row <= 0)
        return;
    if (m_selection->selected() != row)
        m_selection->select(row);
    SwToolkit::TValueEvent<ActivityEventData> removed(ActivityEventData{ActivityAction::Delete});
}

void GAActivityList::editName() {
    // Starts from the model's selection, whereas removeActivity() and editColour() start from the
    // tree's current row; fill() and onCurrentChanged() keep the two in step.
    const int row = m_selection->selected();
    if (!m_tree || row < 0 || row >= m_tree->topLevelItemCount())
        return;
    focusRow(row);
    openEditor(row);
}

// Returns null once the tree is gone, as the dialog is its child and no new one can be placed;
// editColour() checks for that.
QColorDialog* GAActivityList::colourDialog() {
    if (!m_dialog && m_tree) {
        m_dialog = new QColorDialog(m_tree);
        m_dialog->setOption(QColorDialog::DontUseNativeDialog);
    }
    return m_dialog.data();
}

void GAActivityList::editColour() {
    const int row = focusedRow();
    if (row < 0 || !colourDialog())
        return;
    // The dialog takes the focus, which would end an open edit: the colour is
    // chosen first and the editor opened afterwards, so the chosen colour is
    // stored when that edit ends.
    m_dialog->setCurrentColor(QColor(swatch(row).pixel(SWATCH_X, SWATCH_Y)));
    // exec() runs an event loop of its own, during which the tree may go or the rows may be
    // rebuilt, so everything is checked again before use.
    const bool chosen = m_dialog->exec() == QDialog::Accepted;
    if (!m_tree || !m_dialog || row >= m_tree->topLevelItemCount())
        return;
    // This changes only the picture. After a cancel the editor opens all the same, and closing it
    // sends the old colour again.
    if (chosen)
        setSwatch(row, makeSwatch(m_dialog->selectedColor()));
    focusRow(row);
    openEditor(row);
}

QImage GAActivityList::swatch(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_swatches.size())
        return {};
    return m_swatches[static_cast<std::size_t>(row)];
}

// The row must exist, as there is no check here. Image and icon change together because onEdited()
// takes the colour from the image, not from the icon.
void GAActivityList::setSwatch(int row, const QImage& image) {
    m_swatches[static_cast<std::size_t>(row)] = image;
    m_tree->topLevelItem(row)->setIcon(0, QIcon(QPixmap::fromImage(image)));
}

void GAActivityList::focusRow(int row) {
    if (!m_tree)
        return;
    // A row out of range yields no item and leaves the current row as it is. Otherwise the change
    // of row reaches the model through onCurrentChanged().
    if (QTreeWidgetItem* item = m_tree->topLevelItem(row))
        m_tree->setCurrentItem(item, 0);
}

void GAActivityList::openEditor(int row) {
    if (!m_tree || isEditing())
        return;
    // editItem() has the delegate create the editor, which registers itself through
    // onEditStarted(); the test above thus keeps a second one from opening.
    if (QTreeWidgetItem* item = m_tree->topLevelItem(row))
        m_tree->editItem(item, 0);
}

int GAActivityList::focusedRow() const {
    if (!m_tree || !m_tree->currentItem())
        return -1;
    return m_tree->indexOfTopLevelItem(m_tree->currentItem());
}

} // namespace Norvak::Training
