/*
 * Turns model values into label text and rewrites the label when a model reports a change. An
 * adapter attaches itself in its constructor, writes the label once, and from then on a
 * notification leads to update, which reads the current state afresh instead of taking it from the
 * event. The models are held as plain pointers and detached in the destructors, so a model has to
 * outlive its adapter. The two unit models serve as triggers: the unit itself is asked from Units.
 */
#include "ui/toolkit/labeladapters.h"

#include "toolkit/numbertext.h"
#include "ui/toolkit/controltext.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace Norvak::Training {

using BuilderToolkit::showLabelText;
using BuilderToolkit::toQString;

// ---- date ----

DateTextAdapter<QLabel>::DateTextAdapter(QLabel* label,
                                         ModelToolkit::IValueModel<SwToolkit::time_type>* model,
                                         bool withTime)
    : m_label(label), m_model(model), m_withTime(withTime) {
    m_model->attach(this);
    update();
}

DateTextAdapter<QLabel>::~DateTextAdapter() {
    m_model->detach(this);
}

QString DateTextAdapter<QLabel>::format(const SwToolkit::time_type& value, bool withTime) {
    // Tested before the conversion, so an empty value such as 0/0/0 gives "-" and not the failure
    // date. Day and month are checked apart, so 31 April still gets through to the next step.
    if (value.day < 1 || value.day > 31 || value.month < 1 || value.month > 12 || value.year < 300 ||
        value.year > 2500)
        return QStringLiteral("-");
    // Through the date conversion, so a day that the month lacks shows as the
    // failure date the rest of the program sees.
    const SwToolkit::time_type t = SwToolkit::DateTimeToTimeType(SwToolkit::TimeTypeToDateTime(value));
    const QLocale locale;
    const QDate date(t.year, t.month, t.day);
    if (!withTime)
        return locale.toString(date, QLocale::ShortFormat);
    // The long time format without the time zone, which the program never knows.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // In a Qt time format t stands for the time zone. Taking it out of "h:mm:ss AP t" leaves a
    // blank at the end, which the trim removes.
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    const QTime time(t.hour, t.minute, t.second, t.millisecond);
    return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(time, timeFormat);
}

void DateTextAdapter<QLabel>::update() {
    showLabelText(m_label, format(m_model->get(), m_withTime));
}

// ---- speed ----

TSpeedTextAdapter<QLabel, double>::TSpeedTextAdapter(QLabel* label, ModelToolkit::IValueModel<double>* model,
                                                     UnitModel* unitModel)
    : m_label(label), m_model(model), m_unitModel(unitModel) {
    m_model->attach(static_cast<ModelToolkit::IValueModel<double>::Observer*>(this));
    // The destructor makes the same null test, so attach and detach stay paired.
    if (m_unitModel)
        m_unitModel->attach(static_cast<UnitModel::Observer*>(this));
    update();
}

TSpeedTextAdapter<QLabel, double>::~TSpeedTextAdapter() {
    if (m_unitModel)
        m_unitModel->detach(static_cast<UnitModel::Observer*>(this));
    m_model->detach(static_cast<ModelToolkit::IValueModel<double>::Observer*>(this));
}

void TSpeedTextAdapter<QLabel, double>::update() {
    const double speed = m_model->get();
    // A NaN also ends at the dash, because it compares false with 0.
    if (speed > 0)
        showLabelText(m_label, toQString(Units::FormatSpeed(speed, 2) + " " + Units::SpeedUnitLabel()));
    else
        showLabelText(m_label, QStringLiteral("-"));
}

// ---- energy ----

TEnergyConsTextAdapter<QLabel, int>::TEnergyConsTextAdapter(QLabel* label,
                                                            ModelToolkit::IValueModel<int>* model)
    : m_label(label), m_model(model) {
    m_model->attach(this);
    update();
}

TEnergyConsTextAdapter<QLabel, int>::~TEnergyConsTextAdapter() {
    m_model->detach(this);
}

void TEnergyConsTextAdapter<QLabel, int>::update() {
    showLabelText(m_label, toQString(ModelToolkit::formatInt(m_model->get()) + " kcal"));
}

// ---- weight unit ----

GAWeightUnitTextAdapter<QLabel>::GAWeightUnitTextAdapter(QLabel* label, UnitModel* model)
    : m_label(label), m_model(model) {
    if (m_model)
        m_model->attach(this);
    update();
}

GAWeightUnitTextAdapter<QLabel>::~GAWeightUnitTextAdapter() {
    if (m_model)
        m_model->detach(this);
}

void GAWeightUnitTextAdapter<QLabel>::update() {
    // A unit other than kg shows as "Lbs". The constructor's call works without a model, since the
    // text does not depend on m_model.
    const bool pounds = Units::WeightUnit::currentUnit() != Units::WeightUnit::unit_type::kg;
    showLabelText(m_label, pounds ? QStringLiteral("Lbs") : QStringLiteral("Kg"));
}

} // namespace Norvak::Training
