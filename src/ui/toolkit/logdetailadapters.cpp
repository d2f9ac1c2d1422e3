/*
 * Works out or collects values for the log windows and holds them until a commit. The three
 * adapters follow their models through update and also subscribe to CommitData; a message counts
 * when its scope matches and its commit flag is set, and then the held speed, level or laps go
 * into a model. A cancel changes nothing here: what is pending stays until a model notification
 * replaces it. The destructors detach and unsubscribe through the plain model pointers, so the
 * models have to outlive the adapters.
 */
#include "ui/toolkit/logdetailadapters.h"

#include "toolkit/datetime.h"
#include "toolkit/mathutil.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "ui/toolkit/controltext.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <string>

namespace Norvak::Training {

using BuilderToolkit::CommitData;
using BuilderToolkit::ICommitObserver;
using BuilderToolkit::showLabelText;
using BuilderToolkit::toQString;
using BuilderToolkit::toStdString;

// ---- average speed of a manual log ----

GAManualLogSpeed<QLabel>::GAManualLogSpeed(QLabel* label, int scope,
                                           ModelToolkit::IValueModel<double>* distance,
                                           ModelToolkit::IValueModel<double>* duration,
                                           ModelToolkit::IValueModel<double>* avgSpeed)
    : m_label(label), m_scope(scope), m_distanceModel(distance), m_durationModel(duration),
      m_avgSpeedModel(avgSpeed) {
    m_distanceModel->attach(this);
    m_durationModel->attach(this);
    // The cast hands over the commit side of this object, not its value side; the destructor
    // passes the same pointer to undo it.
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    update();
}

GAManualLogSpeed<QLabel>::~GAManualLogSpeed() {
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_durationModel->detach(this);
    m_distanceModel->detach(this);
}

void GAManualLogSpeed<QLabel>::update() {
    m_distance = m_distanceModel->get();
    m_duration = m_durationModel->get();
    // The test keeps a zero duration out of the division: 5000 m in 1500 s gives about 3.33 m/s,
    // 5000 m in 0 s gives 0.
    m_speed = m_duration > 0 ? m_distance / m_duration : 0;
    showLabelText(m_label, toQString(Units::FormatSpeed(m_speed, 2) + " " + Units::SpeedUnitLabel()));
}

void GAManualLogSpeed<QLabel>::onCommitData(const CommitData& data) {
    // The model gets the number in metres per second, not the formatted text, so the user's speed
    // unit has no effect on what is stored.
    if (data.scope == m_scope && data.commit)
        m_avgSpeedModel->set(m_speed);
}

// ---- activity level ----

namespace {

// One step of the scale: id is the combo item's data and the key of both maps, value is what the
// model holds, textId names the tool tip text.
struct Level {
    int id;
    double value;
    int textId;
};

// Id and value part ways at id 8, where the steps shrink to one half: id 8 stands for 7.5 and id
// 13 for 10.0, so an id must not be used as a value. Wholes and halves are exact in a double,
// which lets update compare with ==.
constexpr Level LEVELS[] = {
    {1, 1.0, TEXT_CLASS_INACTIVE},           {2, 2.0, TEXT_CLASS_WALKS},
    {3, 3.0, TEXT_CLASS_MODEST_UNDER_HOUR},  {4, 4.0, TEXT_CLASS_MODEST_OVER_HOUR},
    {5, 5.0, TEXT_CLASS_RUNS_UNDER_1_MILE},  {6, 6.0, TEXT_CLASS_RUNS_1_TO_5_MILES},
    {7, 7.0, TEXT_CLASS_RUNS_5_TO_10_MILES}, {8, 7.5, TEXT_CLASS_RUNS_OVER_10_MILES},
    {9, 8.0, TEXT_CLASS_MUNICIPAL},          {10, 8.5, TEXT_CLASS_REGIONAL},
    {11, 9.0, TEXT_CLASS_NATIONAL},          {12, 9.5, TEXT_CLASS_CHAMPIONSHIP},
    {13, 10.0, TEXT_CLASS_WORLD_CLASS},
};

} // namespace

GALogActivityLevel::GALogActivityLevel(QComboBox* combo, ModelToolkit::IValueModel<double>* model, int scope)
    : m_model(model), m_combo(combo), m_scope(scope) {
    for (const Level& level : LEVELS) {
        m_levelValues[level.id] = level.value;
        m_levelTexts[level.id] = SwToolkit::StringManager::getString(level.textId);
    }
    if (m_combo) {
        // Items the combo already had would shift the list, so it is emptied first. The map runs
        // by ascending id, which keeps the order of LEVELS.
        m_combo->clear();
        // The item texts are numbers as the fitness tables write them: "7.5", "8".
        for (const auto& [id, value] : m_levelValues)
            m_combo->addItem(toQString(SwToolkit::FloatToStrSep('.', value)), id);
    }
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    // The activated signal comes from a choice of the user and not from setCurrentIndex, so update
    // needs no guard against its own change.
    if (m_combo)
        m_changeHook = QObject::connect(m_combo, &QComboBox::activated, [this] { onComboChange(); });
    update();
}

GALogActivityLevel::~GALogActivityLevel() {
    QObject::disconnect(m_changeHook);
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void GALogActivityLevel::showHint(int levelId) {
    if (!m_combo)
        return;
    const auto text = m_levelTexts.find(levelId);
    m_combo->setToolTip(text == m_levelTexts.end() ? QString() : toQString(text->second));
}

void GALogActivityLevel::onComboChange() {
    if (!m_combo)
        return;
    const QVariant data = m_combo->currentData();
    // No current item, or one without data, becomes -1. No level has that id, so the lookup fails
    // and m_pending keeps its value.
    const int id = m_combo->currentIndex() >= 0 && data.isValid() ? data.toInt() : -1;
    const auto value = m_levelValues.find(id);
    if (value == m_levelValues.end())
        return;
    m_pending = value->second;
    showHint(id);
}

void GALogActivityLevel::update() {
    // The model's value becomes the pending one even when it matches no level: 7.2 leaves the
    // combo without a current item, and a commit writes 7.2 back. A choice not yet committed is
    // replaced here.
    m_pending = m_model->get();
    int id = -1;
    for (const auto& [levelId, value] : m_levelValues)
        if (value == m_pending) {
            id = levelId;
            break;
        }
    if (m_combo)
        m_combo->setCurrentIndex(id < 0 ? -1 : m_combo->findData(id));
    showHint(id);
}

void GALogActivityLevel::onCommitData(const CommitData& data) {
    if (data.scope == m_scope && data.commit)
        m_model->set(m_pending);
}

// ---- laps ----

GALogLapList::GALogLapList(QTreeWidget* tree, LapsModel* laps, SpeedUnitModel* speedUnit,
                           DistanceUnitModel* distanceUnit, int scope)
    : m_lapsModel(laps), m_speedUnit(speedUnit), m_distanceUnit(distanceUnit), m_tree(tree), m_scope(scope) {
    m_lapsModel->attach(static_cast<LapsModel::Observer*>(this));
    m_speedUnit->attach(static_cast<SpeedUnitModel::Observer*>(this));
    m_distanceUnit->attach(static_cast<DistanceUnitModel::Observer*>(this));
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    update();
}

GALogLapList::~GALogLapList() {
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_distanceUnit->detach(static_cast<DistanceUnitModel::Observer*>(this));
    m_speedUnit->detach(static_cast<SpeedUnitModel::Observer*>(this));
    m_lapsModel->detach(static_cast<LapsModel::Observer*>(this));
}

// Finds the lap through the index stored in the item, not through the row number, so it does not
// depend on the order of the rows. The result is null for a missing row, a row without an index or
// an index out of range. It points into m_laps and must not be kept across update, which assigns
// that vector anew.
const TrainingLapData* GALogLapList::lapOf(int row) const {
    if (!m_tree)
        return nullptr;
    const QTreeWidgetItem* item = m_tree->topLevelItem(row);
    const QVariant index = item ? item->data(LAP_NUMBER, LAP_INDEX_ROLE) : QVariant();
    if (!index.isValid())
        return nullptr;
    const int i = index.toInt();
    return i >= 0 && i < static_cast<int>(m_laps.size()) ? &m_laps[static_cast<std::size_t>(i)] : nullptr;
}

void GALogLapList::update() {
    // Copied before the test for the tree, so that a commit without a tree still has the laps to
    // write.
    m_laps = m_lapsModel->get();
    if (!m_tree)
        return;
    m_tree->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_laps.size()));
    for (std::size_t i = 0; i < m_laps.size(); ++i) {
        const TrainingLapData& lap = m_laps[i];
        // The item has no parent yet; addTopLevelItems hands it to the tree, which from then on
        // deletes it, for example in clear.
        auto* item = new QTreeWidgetItem();
        // The owner's delegate decides which column takes typing; only the
        // notes are read back.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // The user sees numbers from 1, while the index stored below counts from 0.
        item->setText(LAP_NUMBER, QString::number(i + 1));
        item->setText(SPLIT, toQString(SwToolkit::SecToStrTime(lap.splitTime, true, true)));
        item->setText(LAP_TIME, toQString(SwToolkit::SecToStrTime(lap.lapTime, true, true)));
        item->setText(AVG_HR, QString::number(lap.avgHr));
        item->setText(NOTES, toQString(lap.notesText()));
        item->setData(LAP_NUMBER, LAP_INDEX_ROLE, static_cast<int>(i));
        items.append(item);
    }
    // One insertion, so a long list is laid out once.
    m_tree->addTopLevelItems(items);
    // Both walk the rows that are in the tree, so they have to come after the insertion.
    refreshSpeeds();
    refreshDistances();
}

void GALogLapList::refreshSpeeds() {
    if (!m_tree)
        return;
    const std::string unit = std::string(" ") + Units::SpeedUnitLabel();
    for (int row = 0; row < m_tree->topLevelItemCount(); ++row) {
        const TrainingLapData* lap = lapOf(row);
        m_tree->topLevelItem(row)->setText(SPEED,
                                           toQString(Units::FormatSpeed(lap ? lap->avgSpeed : 0, 2) + unit));
    }
}

void GALogLapList::refreshDistances() {
    if (!m_tree)
        return;
    // Always in the program-wide distance unit: the unit model only says when
    // to write the column again.
    const std::string unit = std::string(" ") + Units::DistanceUnitLabel();
    for (int row = 0; row < m_tree->topLevelItemCount(); ++row) {
        const TrainingLapData* lap = lapOf(row);
        // Converted first and rounded afterwards, so a converted 1.2345 is rounded to 1.23 for
        // display while the lap keeps its full distance.
        const double converted = Units::ConvertDistance(lap ? lap->distance : 0);
        const std::string text = SwToolkit::FloatToStrSep('.', SwToolkit::RoundToDecimals(2, converted));
        m_tree->topLevelItem(row)->setText(DISTANCE, toQString(text + unit));
    }
}

void GALogLapList::finishEditing() {
    if (!m_tree)
        return;
    // An open editor has the tree's focus; its text goes into its cell as when
    // it loses the focus. The view ignores a widget that is not its editor.
    QWidget* editor = m_tree->focusWidget();
    QAbstractItemDelegate* delegate = m_tree->itemDelegate();
    if (editor && delegate && m_tree->viewport()->isAncestorOf(editor)) {
        // The text has to reach the cell before the editor closes, because onCommitData reads the
        // cells right after this method and would otherwise miss the last note typed.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    const QModelIndex current = m_tree->currentIndex();
    if (current.isValid() && current.column() != LAP_NUMBER)
        m_tree->setCurrentIndex(current.sibling(current.row(), LAP_NUMBER));
}

void GALogLapList::onCommitData(const CommitData& data) {
    if (data.scope != m_scope || !data.commit)
        return;
    finishEditing();
    if (m_tree)
        for (int row = 0; row < m_tree->topLevelItemCount(); ++row) {
            const TrainingLapData* lap = lapOf(row);
            if (!lap)
                continue;
            const std::string text = toStdString(m_tree->topLevelItem(row)->text(NOTES));
            // Laps whose note is unchanged are left alone. As lapOf gives a const pointer, the
            // writable element is found by its offset in m_laps: the third lap gives index 2.
            if (text != lap->notesText())
                m_laps[static_cast<std::size_t>(lap - m_laps.data())].setNotes(text);
        }
    // Written even unchanged; the model's notification rebuilds the list.
    m_lapsModel->set(m_laps);
}

} // namespace Norvak::Training
