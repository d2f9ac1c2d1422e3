#pragma once
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/commitdata.h"
#include "ui/toolkit/pendingtext.h"

#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// Adapters that hold the user's input as pending until a CommitData of their
// scope writes it to the model or throws it away. They never own their
// control or model; they subscribe when built and unsubscribe when destroyed.
namespace Norvak::BuilderToolkit {

template <class C> class TCommittingEditAdapter;
template <class C> class TCommittingMemoAdapter;
template <class C> class TCommittingBooleanAdapter;

template <>
class TCommittingEditAdapter<QLineEdit>
    : public ModelToolkit::ITextModel::Observer, public ICommitObserver, private TPendingText<QLineEdit> {
public:
    // With hookChange the adapter follows the edit's changes itself; without
    // it the owner calls onEditChange from its own handler.
    TCommittingEditAdapter(QLineEdit* edit, ModelToolkit::ITextModel* model, int scope, bool hookChange);
    ~TCommittingEditAdapter();
    TCommittingEditAdapter(const TCommittingEditAdapter&) = delete;
    TCommittingEditAdapter& operator=(const TCommittingEditAdapter&) = delete;

    // A text the model's validator refuses is undone at once.
    void onEditChange() { onControlChange(); }
    using TPendingText::pending;
    using TPendingText::pendingDiffers;
    using TPendingText::reload;

private:
    void notify(const ModelToolkit::ITextModel::Event&) override { reload(); }
    void notify(const CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const CommitData& data);
};

template <>
class TCommittingMemoAdapter<QPlainTextEdit> : public ModelToolkit::ITextModel::Observer,
                                               public ICommitObserver,
                                               private TPendingText<QPlainTextEdit> {
public:
    // Every change of the memo becomes the pending text, unchecked.
    TCommittingMemoAdapter(QPlainTextEdit* memo, ModelToolkit::ITextModel* model, int scope);
    ~TCommittingMemoAdapter();
    TCommittingMemoAdapter(const TCommittingMemoAdapter&) = delete;
    TCommittingMemoAdapter& operator=(const TCommittingMemoAdapter&) = delete;

    using TPendingText::pending;
    using TPendingText::pendingDiffers;
    using TPendingText::reload;

private:
    void notify(const ModelToolkit::ITextModel::Event&) override { reload(); }
    void notify(const CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const CommitData& data) { commitPending(data); }
};

// The check box's own state is the pending value.
template <>
class TCommittingBooleanAdapter<QCheckBox> : public ModelToolkit::IValueModel<bool>::Observer,
                                             public ICommitObserver {
public:
    TCommittingBooleanAdapter(QCheckBox* box, ModelToolkit::IValueModel<bool>* model, int scope);
    ~TCommittingBooleanAdapter();
    TCommittingBooleanAdapter(const TCommittingBooleanAdapter&) = delete;
    TCommittingBooleanAdapter& operator=(const TCommittingBooleanAdapter&) = delete;

private:
    void notify(const ModelToolkit::IValueModel<bool>::Event&) override;
    void notify(const CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const CommitData& data);

    QPointer<QCheckBox> m_box;
    ModelToolkit::IValueModel<bool>* m_model;
    int m_scope;
};

} // namespace Norvak::BuilderToolkit
