/*
 * Keeps combo boxes and models in step in both directions. Items filled here carry their list
 * position as id, so a model's selection leads to an item and a pick leads back to an id. One
 * adapter hands a pick to the model at once; the other two hold it as pending until a commit of
 * their scope, and a model change replaces it. The combo may be null or be destroyed early, but
 * the model is used unchecked and must outlive the adapter.
 */
#include "ui/toolkit/comboadapters.h"

#include <QComboBox>

namespace Norvak::Training {

using BuilderToolkit::CommitData;
using BuilderToolkit::ICommitObserver;

namespace {

// Entry texts are read into a buffer of this size.
constexpr int ENTRY_TEXT_SIZE = 256;

void fillFromModel(QComboBox* combo, ModelToolkit::ISelectionModel* model) {
    combo->clear();
    const int count = model->count();
    for (int i = 0; i < count; ++i) {
        char text[ENTRY_TEXT_SIZE] = {};
        model->getText(i, text, ENTRY_TEXT_SIZE);
        combo->addItem(QString::fromUtf8(text), i);
    }
    // Qt makes the first item added to an empty combo current, so the model's selection has to be
    // applied last.
    comboSelectObject(combo, model->selected());
}

} // namespace

int comboSelectObject(QComboBox* combo, int id) {
    if (!combo)
        return 0;
    int index = -1;
    if (id >= 0) {
        for (int i = 0; i < combo->count(); ++i) {
            const QVariant data = combo->itemData(i);
            if (data.isValid() && data.toInt() == id) {
                index = i;
                break;
            }
        }
    }
    combo->setCurrentIndex(index);
    // With ids 0 to 11 in order, id 3 returns 4; an id of -1 or 12 clears the current item and
    // returns 0.
    return index + 1;
}

int comboSelectedId(const QComboBox* combo) {
    if (!combo || combo->currentIndex() < 0)
        return -1;
    const QVariant data = combo->currentData();
    return data.isValid() ? data.toInt() : -1;
}

// ---- immediate ----

GAZoltCombo::GAZoltCombo(QComboBox* combo, ModelToolkit::ISelectionModel* model)
    : m_combo(combo), m_model(model) {
    m_model->attach(this);
    if (combo)
        m_changeHook = QObject::connect(combo, &QComboBox::activated, [this] { onComboChange(); });
    fill();
}

GAZoltCombo::~GAZoltCombo() {
    // The lambda captures this while the connection hangs on the combo, which may live on, so the
    // hook has to be cut by hand.
    QObject::disconnect(m_changeHook);
    m_model->detach(this);
}

void GAZoltCombo::fill() {
    if (m_combo)
        fillFromModel(m_combo, m_model);
}

void GAZoltCombo::notify(const ModelToolkit::ISelectionModel::Event& e) {
    if (!m_combo)
        return;
    // Any event other than a selection change may mean different entries, so the list is rebuilt.
    if (e.kind != ModelToolkit::ISelectionModel::SELECTION_CHANGED)
        fill();
    comboSelectObject(m_combo, m_model->selected());
}

void GAZoltCombo::onComboChange() {
    const int id = comboSelectedId(m_combo);
    // Picking the entry the model already has causes no second select, yet the callback below
    // still runs.
    if (m_model->selected() != id)
        m_model->select(id);
    if (m_onChange && m_combo)
        m_onChange(m_combo);
}

// ---- committing ----

GACommittingZoltCombo::GACommittingZoltCombo(QComboBox* combo, ModelToolkit::ISelectionModel* model,
                                             int scope)
    : m_combo(combo), m_model(model), m_scope(scope) {
    // The class has two observer bases; the cast picks the commit one, and the destructor must
    // pass the same pointer to unsubscribe.
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->attach(this);
    if (combo)
        m_changeHook = QObject::connect(combo, &QComboBox::activated,
                                        [this] { m_pendingId = comboSelectedId(m_combo); });
    fill();
}

GACommittingZoltCombo::~GACommittingZoltCombo() {
    QObject::disconnect(m_changeHook);
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void GACommittingZoltCombo::fill() {
    if (!m_combo)
        return;
    fillFromModel(m_combo, m_model);
    // A refill drops a pick that was still pending: the pending id restarts from the model's
    // selection.
    m_pendingId = comboSelectedId(m_combo);
}

void GACommittingZoltCombo::notify(const ModelToolkit::ISelectionModel::Event& e) {
    if (!m_combo)
        return;
    if (e.kind != ModelToolkit::ISelectionModel::SELECTION_CHANGED)
        fill();
    comboSelectObject(m_combo, m_model->selected());
    // The combo now shows the model's choice; a commit must write what it
    // shows, not an earlier pick.
    m_pendingId = comboSelectedId(m_combo);
}

void GACommittingZoltCombo::onCommitData(const CommitData& data) {
    if (data.scope == m_scope && data.commit)
        m_model->select(m_pendingId);
}

// ---- int model ----

GACommittingValueModelZoltCombo<int>::GACommittingValueModelZoltCombo(QComboBox* combo,
                                                                      ModelToolkit::IValueModel<int>* model,
                                                                      int scope)
    : m_model(model), m_combo(combo), m_scope(scope), m_pending(model->get()) {
    if (combo)
        m_changeHook = QObject::connect(combo, &QComboBox::activated, [this] {
            if (m_combo)
                m_pending = m_combo->currentIndex();
        });
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->attach(this);
    update();
}

GACommittingValueModelZoltCombo<int>::~GACommittingValueModelZoltCombo() {
    QObject::disconnect(m_changeHook);
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void GACommittingValueModelZoltCombo<int>::update() {
    // The combo shows the model's value; the pending value follows what it
    // shows, so a commit never writes back a pick that is no longer visible.
    m_pending = m_model->get();
    // This adapter never fills the combo. A value without an item, such as 7 among 5 items, leaves
    // the combo with no current item but stays pending, so a commit writes 7 back unchanged.
    if (m_combo && m_combo->currentIndex() != m_pending)
        m_combo->setCurrentIndex(m_pending);
}

void GACommittingValueModelZoltCombo<int>::onCommitData(const CommitData& data) {
    if (data.scope == m_scope && data.commit)
        m_model->set(m_pending);
}

} // namespace Norvak::Training
