/*
 * Keeps chart points in step with observable value models. Each adapter attaches itself to its
 * model and draws once on construction; later notifications run the same update, which reads the
 * model afresh instead of using the event. The single-point adapters only write to points already
 * in the series, while the pie adapter rebuilds its series.
 */
#include "ui/reports/reportadapters.h"

#include "platform/chart/chart.h"
#include "ui/toolkit/controltext.h"

#include <cstdint>

namespace Norvak::BuilderToolkit {

namespace {

// Packs red into the lowest byte, then green, then blue: 200, 100, 50 gives 200 + 25600 + 3276800
// = 3302600. Nothing is clamped, so a part above 255 would spill into the next one.
std::uint32_t rgb(int red, int green, int blue) {
    return static_cast<std::uint32_t>(red + 256 * green + 65536 * blue);
}

} // namespace

TPrAdChartSeries<double>::TPrAdChartSeries(ModelToolkit::IValueModel<double>* model,
                                           Platform::TChartSeries* series, QString label, int index, int red,
                                           int green, int blue)
    : m_model(model), m_series(series), m_label(std::move(label)), m_index(index), m_red(red), m_green(green),
      m_blue(blue) {
    m_model->attach(this);
    update();
}

TPrAdChartSeries<double>::~TPrAdChartSeries() {
    m_model->detach(this);
}

void TPrAdChartSeries<double>::update() {
    // m_series turns null by itself when the series is destroyed. An index the series lacks is
    // skipped silently, and the point stays unset until a later update finds it.
    if (!m_series || m_index < 0 || m_index >= m_series->count())
        return;
    m_series->setY(m_index, m_model->get());
    m_series->setPointColour(m_index, rgb(m_red, m_green, m_blue));
    m_series->setLabel(m_index, m_label);
}

TPrAdChartXSeries<double>::TPrAdChartXSeries(ModelToolkit::IValueModel<double>* xModel,
                                             ModelToolkit::IValueModel<int>* countModel,
                                             Platform::TChartSeries* series, QString label, int index,
                                             int red, int green, int blue)
    : m_xModel(xModel), m_countModel(countModel), m_series(series), m_label(std::move(label)), m_index(index),
      m_red(red), m_green(green), m_blue(blue) {
    m_xModel->attach(this);
    m_countModel->attach(this);
    update();
}

TPrAdChartXSeries<double>::~TPrAdChartXSeries() {
    m_countModel->detach(this);
    m_xModel->detach(this);
}

// Both notify overloads end here, so a change of either model rewrites the whole point.
void TPrAdChartXSeries<double>::update() {
    if (!m_series || m_index < 0 || m_index >= m_series->count())
        return;
    m_series->setX(m_index, m_xModel->get());
    // "%d %s" with " logs": two spaces between the count and the word.
    m_series->setLabel(m_index, QString::number(m_countModel->get()) + QStringLiteral("  logs"));
    m_series->setPointColour(m_index, rgb(m_red, m_green, m_blue));
}

TPrAdPieSeries<Training::ReportManager::ActivityTotal>::TPrAdPieSeries(
    ModelToolkit::IValueModel<Training::ReportManager::ActivityTotals>* model, Platform::TChartSeries* pie)
    : m_model(model), m_pie(pie) {
    m_model->attach(this);
    update();
}

TPrAdPieSeries<Training::ReportManager::ActivityTotal>::~TPrAdPieSeries() {
    m_model->detach(this);
}

void TPrAdPieSeries<Training::ReportManager::ActivityTotal>::update() {
    if (!m_pie)
        return;
    m_pie->clear();
    const Training::ReportManager::ActivityTotals totals = m_model->get();
    for (std::size_t i = 0; i < totals.size(); ++i) {
        const auto& [activity, seconds] = totals[i];
        // x is just the position in the totals; the slice size is in minutes, so 5400 seconds
        // become 90.
        m_pie->addXY(static_cast<double>(i), seconds * (1.0 / 60.0), toQString(activity.nameText()),
                     static_cast<std::uint32_t>(activity.colour));
    }
}

} // namespace Norvak::BuilderToolkit
