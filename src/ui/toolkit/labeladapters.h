#pragma once
#include "toolkit/datetime.h"
#include "toolkit/units.h"
#include "toolkit/valuemodel.h"

#include <QLabel>
#include <QPointer>
#include <QString>

// Labels of the log and settings views that show one value with its unit.
namespace Norvak::Training {

template <class C> class DateTextAdapter;
template <class C, class T> class TSpeedTextAdapter;
template <class C, class T> class TEnergyConsTextAdapter;
template <class C> class GAWeightUnitTextAdapter;

// The date (and with withTime the time of day) in the user's regional format;
// "-" for a value outside day 1-31, month 1-12, year 300-2500.
template <> class DateTextAdapter<QLabel> : public ModelToolkit::IValueModel<SwToolkit::time_type>::Observer {
public:
    DateTextAdapter(QLabel* label, ModelToolkit::IValueModel<SwToolkit::time_type>* model, bool withTime);
    ~DateTextAdapter();
    DateTextAdapter(const DateTextAdapter&) = delete;
    DateTextAdapter& operator=(const DateTextAdapter&) = delete;

    void update();

    // The label text of a value, as update shows it.
    static QString format(const SwToolkit::time_type& value, bool withTime);

private:
    void notify(const ModelToolkit::IValueModel<SwToolkit::time_type>::Event&) override { update(); }

    QPointer<QLabel> m_label;
    ModelToolkit::IValueModel<SwToolkit::time_type>* m_model;
    bool m_withTime;
};

// A speed in metres per second in the current speed unit, "-" when it is not
// above 0; follows the value and the user's speed unit.
template <>
class TSpeedTextAdapter<QLabel, double>
    : public ModelToolkit::IValueModel<double>::Observer,
      public ModelToolkit::IValueModel<Units::SpeedUnit::unit_type>::Observer {
public:
    using UnitModel = ModelToolkit::IValueModel<Units::SpeedUnit::unit_type>;

    // The unit model may be null: the label then follows only the value.
    TSpeedTextAdapter(QLabel* label, ModelToolkit::IValueModel<double>* model, UnitModel* unitModel);
    ~TSpeedTextAdapter();
    TSpeedTextAdapter(const TSpeedTextAdapter&) = delete;
    TSpeedTextAdapter& operator=(const TSpeedTextAdapter&) = delete;

    void update();

private:
    void notify(const ModelToolkit::IValueModel<double>::Event&) override { update(); }
    void notify(const UnitModel::Event&) override { update(); }

    QPointer<QLabel> m_label;
    ModelToolkit::IValueModel<double>* m_model;
    UnitModel* m_unitModel;
};

// Kilocalories: the number, a blank and "kcal" (also for 0).
template <> class TEnergyConsTextAdapter<QLabel, int> : public ModelToolkit::IValueModel<int>::Observer {
public:
    TEnergyConsTextAdapter(QLabel* label, ModelToolkit::IValueModel<int>* model);
    ~TEnergyConsTextAdapter();
    TEnergyConsTextAdapter(const TEnergyConsTextAdapter&) = delete;
    TEnergyConsTextAdapter& operator=(const TEnergyConsTextAdapter&) = delete;

    void update();

private:
    void notify(const ModelToolkit::IValueModel<int>::Event&) override { update(); }

    QPointer<QLabel> m_label;
    ModelToolkit::IValueModel<int>* m_model;
};

// "Lbs" or "Kg" after the process-wide weight unit; the user's weight-unit
// model only tells when to look again.
template <>
class GAWeightUnitTextAdapter<QLabel>
    : public ModelToolkit::IValueModel<Units::WeightUnit::unit_type>::Observer {
public:
    using UnitModel = ModelToolkit::IValueModel<Units::WeightUnit::unit_type>;

    GAWeightUnitTextAdapter(QLabel* label, UnitModel* model);
    ~GAWeightUnitTextAdapter();
    GAWeightUnitTextAdapter(const GAWeightUnitTextAdapter&) = delete;
    GAWeightUnitTextAdapter& operator=(const GAWeightUnitTextAdapter&) = delete;

    void update();

private:
    void notify(const UnitModel::Event&) override { update(); }

    QPointer<QLabel> m_label;
    UnitModel* m_model;
};

} // namespace Norvak::Training
