#pragma once
// The driver of a chart whose bottom axis is a date axis in days: date labels
// at the grouping that suits the shown span (chosen from the span and the plot
// width), time and distance labels on value axes, dragging the dates with the
// right mouse button, and an animated scroll to a date.
#include "platform/chart/chart.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Norvak::Training {

class ILevelSource;

class TLogBookCharter {
public:
    using TDateTime = double;

    explicit TLogBookCharter(Platform::TChart& chart);
    ~TLogBookCharter();
    TLogBookCharter(const TLogBookCharter&) = delete;
    TLogBookCharter& operator=(const TLogBookCharter&) = delete;

    // Label levels of the date axis.
    enum : std::uint8_t {
        Days = 0,
        Weeks = 1,
        Months = 2,
        Years = 3,
        ShortDays = 4,
        NoLabels = 5,
        Unset = 255
    };

    // Raises m_onLevelChanged only when the charter itself changes the level.
    void setLevel(std::uint8_t level, const void* caller = nullptr);
    std::uint8_t level() const { return m_level; }
    // Both 0: the range follows the series.
    void setRange(TDateTime min, TDateTime max, bool relevel);
    void autoLevel();
    void scrollTo(TDateTime date);
    void stopScroll();
    bool scrolling() const { return m_scrollTimer->isActive(); }

    // Value axes take their labels from the charter once added.
    void addTimeAxis(Platform::TChartAxis& axis);
    void addDistanceAxis(Platform::TChartAxis& axis);
    void setLevelAxis(Platform::TChartAxis& axis, const ILevelSource* source);

    // The mouse on the chart, in chart pixels: the chart's signals come
    // here, beside its other listeners.
    void onMouseDown(double x, double y);
    // False when a step was refused: the dates stay.
    bool onMouseMove(double x, double y, bool rightButton);
    void onResize();
    void onZoom();
    void onUndoZoom();

    // The hover tips with the marks of the series, made on the chart.
    Platform::TMarksTipTool* marksTip() const { return m_marksTip; }

    QString m_weekText;
    bool m_dragScroll = true;
    bool m_dragZoom = true;
    double m_dragFactor = 10.0;
    double m_minLabelPixels = 30.0;
    std::function<void()> m_onLevelChanged;
    std::function<void()> m_onScrollEnd;

private:
    void hookChart(Platform::TChart& chart);
    struct Previous;
    // The charter's label hooks on the axis, once; its entry of hooks from before.
    Previous& hookAxis(Platform::TChartAxis& axis);
    void onGetNextAxisLabel(Platform::TChartAxis& axis, int index, double& value, bool& stop);
    void onGetAxisLabel(Platform::TChartAxis& axis, double value, QString& text);
    void onScrollTimer();
    void scrollBy(double days);
    // The label of the date `v`; at the day levels with the week's number
    // when `weekLine`.
    QString dateLabel(double v, bool weekLine) const;
    // At the day levels, whether the label at `v`, of a step of `step` days
    // on an axis from `low`, carries its week's number: the first label of
    // each week shown does, its Monday's when that is labelled, so a week
    // whose Monday is passed over or lies before the axis keeps its number.
    bool weekLineAt(double v, int step, double low) const;
    // The level's units from one date label to the next: enough that every
    // label of the span, at the axis' font, stays a blank from its
    // neighbours, and has at least m_minLabelPixels of room.
    int dateLabelStep() const;
    // Whether the first label stands at the axis' first date: where the
    // bar of the level's period that date lies in stands there (so that bar
    // carries its label as the others do), on the step, and a blank from
    // the label after it.
    bool labelsFirstDate() const;
    // The unit after `value` where a label of the current step stands.
    double nextLabelUnit(double value) const;
    // Whether two date labels `pixels` apart, of these extents, keep
    // their room and a blank between them.
    bool apart(double pixels, double extent, double otherExtent) const;
    // The unit of the level after `value`, and whether a label of a step
    // of `step` units stands on it.
    double nextUnit(double value) const;
    bool onStep(double value, int step) const;
    // The date axis' length, or the chart's width without its margins
    // before it was laid out.
    double plotWidth() const;
    // The seconds between the labels of a time axis from `low` to a round
    // top at or above `high` (above it when `above`), `pixels` long: the
    // least round step whose labels keep their room and a blank apart, so
    // the most labels that fit. `top` takes that top.
    double timeLabelStep(const Platform::TChartAxis& axis, double low, double high, double pixels, bool above,
                         double& top) const;
    // An automatic time axis ends on the round label above its longest value.
    void fitTimeAxis(Platform::TChartAxis& axis, double pixels, double& low, double& high) const;
    bool isTimeAxis(const Platform::TChartAxis* axis) const;
    bool isDistanceAxis(const Platform::TChartAxis* axis) const;

    // The hooks an axis had before the charter hooked it; the fit only
    // where the charter set its own.
    struct Previous {
        Platform::TChartAxis* axis = nullptr;
        Platform::TChartAxis::NextLabel next;
        Platform::TChartAxis::LabelText text;
        std::optional<Platform::TChartAxis::FitRange> fit;
    };

    QPointer<Platform::TChart> m_chart;
    Platform::TChartAxis* m_dateAxis;
    std::uint8_t m_level = Unset;
    // Chosen at each axis' first label.
    int m_dateStep = 1;
    std::map<const Platform::TChartAxis*, double> m_timeSteps;
    std::vector<Platform::TChartAxis*> m_timeAxes;
    std::vector<Platform::TChartAxis*> m_distanceAxes;
    Platform::TChartAxis* m_levelAxis = nullptr;
    const ILevelSource* m_levelSource = nullptr;
    std::vector<Previous> m_previous;
    // The context of the charter's connections to the chart's signals,
    // which end with it.
    QObject m_listening;
    Platform::TMarksTipTool* m_marksTip = nullptr;
    double m_lastX = 0.0;
    double m_lastY = 0.0;
    std::unique_ptr<QTimer> m_scrollTimer;
    double m_scrollTarget = 0.0;
    double m_scrollDistance = 0.0;
    double m_scrollStep = 0.0;
};

} // namespace Norvak::Training
