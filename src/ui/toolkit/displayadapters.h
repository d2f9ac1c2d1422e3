#pragma once
#include "toolkit/datetime.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/controltext.h"

#include <QLabel>
#include <QPointer>
#include <type_traits>

class QCheckBox;
class QLineEdit;

// Adapters that show a model in a control whenever the model announces a
// change, writing the control only when it shows something else.
namespace Norvak::BuilderToolkit {

template <class C> class TTextAdapter;
template <class C, class T> class TDurationTextAdapter;
template <class C> class TBooleanAdapter;
template <class C> class TEditAdapter;

// A label showing at most 127 bytes of a text model.
template <> class TTextAdapter<QLabel> : public ModelToolkit::ITextModel::Observer {
public:
    TTextAdapter(QLabel* label, ModelToolkit::ITextModel* model);
    ~TTextAdapter();
    TTextAdapter(const TTextAdapter&) = delete;
    TTextAdapter& operator=(const TTextAdapter&) = delete;

    void update();

private:
    void notify(const ModelToolkit::ITextModel::Event&) override { update(); }

    QPointer<QLabel> m_label;
    ModelToolkit::ITextModel* m_model;
};

// A duration in seconds as a clock text; "-" when it is not above 0.
template <class T> class TDurationTextAdapter<QLabel, T> : public ModelToolkit::IValueModel<T>::Observer {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, double>);

public:
    TDurationTextAdapter(QLabel* label, ModelToolkit::IValueModel<T>* model, bool withTenths,
                         bool withSeconds)
        : m_label(label), m_model(model), m_withTenths(withTenths), m_withSeconds(withSeconds) {
        m_model->attach(this);
        update();
    }
    ~TDurationTextAdapter() { m_model->detach(this); }
    TDurationTextAdapter(const TDurationTextAdapter&) = delete;
    TDurationTextAdapter& operator=(const TDurationTextAdapter&) = delete;

    void update() {
        const T seconds = m_model->get();
        if (seconds > 0)
            showLabelText(m_label, toQString(SwToolkit::SecToStrTime(static_cast<double>(seconds),
                                                                     m_withTenths, m_withSeconds)));
        else
            showLabelText(m_label, QStringLiteral("-"));
    }

private:
    void notify(const typename ModelToolkit::IValueModel<T>::Event&) override { update(); }

    QPointer<QLabel> m_label;
    ModelToolkit::IValueModel<T>* m_model;
    bool m_withTenths;
    bool m_withSeconds;
};

// A check box that shows a bool model; the owner's change handler writes the
// box back through controlChanged.
template <> class TBooleanAdapter<QCheckBox> : public ModelToolkit::IValueModel<bool>::Observer {
public:
    TBooleanAdapter(QCheckBox* box, ModelToolkit::IValueModel<bool>* model);
    ~TBooleanAdapter();
    TBooleanAdapter(const TBooleanAdapter&) = delete;
    TBooleanAdapter& operator=(const TBooleanAdapter&) = delete;

    void update();
    // Writes the box's state into the model when they differ.
    void controlChanged();

private:
    void notify(const ModelToolkit::IValueModel<bool>::Event&) override { update(); }

    QPointer<QCheckBox> m_box;
    ModelToolkit::IValueModel<bool>* m_model;
};

// An edit that shows a text model's whole text; the owner writes the edit back
// through commit.
template <> class TEditAdapter<QLineEdit> : public ModelToolkit::ITextModel::Observer {
public:
    TEditAdapter(QLineEdit* edit, ModelToolkit::ITextModel* model);
    ~TEditAdapter();
    TEditAdapter(const TEditAdapter&) = delete;
    TEditAdapter& operator=(const TEditAdapter&) = delete;

    void update();
    // Writes the edit's text into the model when they differ.
    void commit();

private:
    void notify(const ModelToolkit::ITextModel::Event&) override { update(); }

    QPointer<QLineEdit> m_edit;
    ModelToolkit::ITextModel* m_model;
};

} // namespace Norvak::BuilderToolkit
