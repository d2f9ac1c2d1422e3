#pragma once
#include "toolkit/selectionmodel.h"
#include "toolkit/textmodel.h"

#include <QPointer>
#include <QString>

class QLabel;
class QPlainTextEdit;

namespace Norvak::BuilderToolkit {

template <class C> class TPrePostFixTextAdapter;
template <class C> class TGASelectionMemoText;

// A label showing a text model between a fixed prefix and postfix, such as
// "72 kg". A zero ("0", "0.0", "0.00") means no value yet and shows as "-".
template <> class TPrePostFixTextAdapter<QLabel> : public ModelToolkit::ITextModel::Observer {
public:
    TPrePostFixTextAdapter(QLabel* label, ModelToolkit::ITextModel* model, QString prefix, QString postfix);
    ~TPrePostFixTextAdapter();
    TPrePostFixTextAdapter(const TPrePostFixTextAdapter&) = delete;
    TPrePostFixTextAdapter& operator=(const TPrePostFixTextAdapter&) = delete;

    void update();

private:
    void notify(const ModelToolkit::ITextModel::Event&) override { update(); }

    QPointer<QLabel> m_label;
    ModelToolkit::ITextModel* m_model;
    QString m_prefix;
    QString m_postfix;
};

// A read-only memo showing the whole text of a selection model's selected
// entry (an activity class's description), empty when nothing is selected.
template <> class TGASelectionMemoText<QPlainTextEdit> : public ModelToolkit::ISelectionModel::Observer {
public:
    // Descriptions are read into a buffer of this size.
    static constexpr int TEXT_SIZE = 2048;

    TGASelectionMemoText(QPlainTextEdit* memo, ModelToolkit::ISelectionModel* model);
    ~TGASelectionMemoText();
    TGASelectionMemoText(const TGASelectionMemoText&) = delete;
    TGASelectionMemoText& operator=(const TGASelectionMemoText&) = delete;

    void update();

private:
    void notify(const ModelToolkit::ISelectionModel::Event&) override { update(); }

    QPointer<QPlainTextEdit> m_memo;
    ModelToolkit::ISelectionModel* m_model;
};

} // namespace Norvak::BuilderToolkit
