#pragma once
// Bind the report's value models to chart points: one point's value, label
// and colour, or a whole pie of activity totals. Each adapter shows its
// model at once and on every change; models and series must outlive it.
#include "managers/reportmanager.h"
#include "toolkit/valuemodel.h"

#include <QPointer>
#include <QString>
#include <utility>
#include <vector>

namespace Norvak::Platform {
class TChartSeries;
class TPieSeries;
} // namespace Norvak::Platform

namespace Norvak::BuilderToolkit {

template <class T> class TPrAdChartSeries;
template <class T> class TPrAdChartXSeries;
template <class T> class TPrAdPieSeries;

// Point `index` of the series: y from the model, a fixed label and colour.
template <> class TPrAdChartSeries<double> : public ModelToolkit::IValueModel<double>::Observer {
public:
    TPrAdChartSeries(ModelToolkit::IValueModel<double>* model, Platform::TChartSeries* series, QString label,
                     int index, int red, int green, int blue);
    ~TPrAdChartSeries();
    TPrAdChartSeries(const TPrAdChartSeries&) = delete;
    TPrAdChartSeries& operator=(const TPrAdChartSeries&) = delete;

    void update();

private:
    void notify(const ModelToolkit::IValueModel<double>::Event&) override { update(); }

    ModelToolkit::IValueModel<double>* m_model;
    QPointer<Platform::TChartSeries> m_series;
    QString m_label;
    int m_index;
    int m_red, m_green, m_blue;
};

// Point `index` of the series: x from one model, the label "<count>  logs"
// from the other, a fixed colour.
template <>
class TPrAdChartXSeries<double> : public ModelToolkit::IValueModel<double>::Observer,
                                  public ModelToolkit::IValueModel<int>::Observer {
public:
    TPrAdChartXSeries(ModelToolkit::IValueModel<double>* xModel, ModelToolkit::IValueModel<int>* countModel,
                      Platform::TChartSeries* series, QString label, int index, int red, int green, int blue);
    ~TPrAdChartXSeries();
    TPrAdChartXSeries(const TPrAdChartXSeries&) = delete;
    TPrAdChartXSeries& operator=(const TPrAdChartXSeries&) = delete;

    void update();

private:
    void notify(const ModelToolkit::IValueModel<double>::Event&) override { update(); }
    void notify(const ModelToolkit::IValueModel<int>::Event&) override { update(); }

    ModelToolkit::IValueModel<double>* m_xModel;
    ModelToolkit::IValueModel<int>* m_countModel;
    QPointer<Platform::TChartSeries> m_series;
    QString m_label; // kept, not shown
    int m_index;
    int m_red, m_green, m_blue;
};

// One slice per activity total: minutes, the activity's name and colour.
template <>
class TPrAdPieSeries<Training::ReportManager::ActivityTotal>
    : public ModelToolkit::IValueModel<Training::ReportManager::ActivityTotals>::Observer {
public:
    TPrAdPieSeries(ModelToolkit::IValueModel<Training::ReportManager::ActivityTotals>* model,
                   Platform::TChartSeries* pie);
    ~TPrAdPieSeries();
    TPrAdPieSeries(const TPrAdPieSeries&) = delete;
    TPrAdPieSeries& operator=(const TPrAdPieSeries&) = delete;

    void update();

private:
    void notify(const ModelToolkit::IValueModel<Training::ReportManager::ActivityTotals>::Event&) override {
        update();
    }

    ModelToolkit::IValueModel<Training::ReportManager::ActivityTotals>* m_model;
    QPointer<Platform::TChartSeries> m_pie;
};

} // namespace Norvak::BuilderToolkit
