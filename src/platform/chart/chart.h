#pragma once
// The chart widget: its axes (chartaxis.h), series (chartseries.h and the
// headers of each kind) and tools (charttools.h). How it draws them is its
// own (chart_p.h): its model (chart.cpp), layout (chartlayout.cpp), drawing
// (chartdraw.cpp), mouse input (chartinput.cpp) and legend (chartlegend.cpp).
#include "platform/chart/chartaxis.h"
#include "platform/chart/chartbars.h"
#include "platform/chart/chartlines.h"
#include "platform/chart/chartmouse.h"
#include "platform/chart/chartseries.h"
#include "platform/chart/charttools.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace Norvak::Platform {

class ChartCalls;
class TChartHost;
class TChartPrivate;

// The chart widget. Its lists of series (in draw order), axes and tools are
// the chart; every change is copied to the plot in one batch before a queued
// redraw, so many changes cost one redraw.
class TChart : public QWidget {
    Q_OBJECT

public:
    enum class MultiBar { None, SideBySide, Stacked };
    // Which axes a drag with the right button moves.
    enum class Panning { None, Horizontal, Vertical, Both };

    explicit TChart(QWidget* parent = nullptr);
    ~TChart() override;

    template <class S> S* addSeries() {
        auto series = std::make_unique<S>(host());
        S* raw = series.get();
        adopt(std::move(series));
        return raw;
    }
    void removeSeries(TChartSeries* series);
    // Moves each series in turn to the start of the list, so that they end
    // there in reverse order and are drawn first. One change of the model.
    void moveSeriesToStart(const std::vector<TChartSeries*>& series);
    int seriesCount() const;
    TChartSeries* series(int index) const;

    TChartAxis& leftAxis() const;
    TChartAxis& bottomAxis() const;
    TChartAxis* addAxis(TChartAxis::Side side);

    template <class T> T* addTool(TChartAxis* axis) {
        auto tool = std::make_unique<T>(host(), axis);
        T* raw = tool.get();
        adopt(std::move(tool));
        return raw;
    }

    MultiBar multiBar() const;
    void setMultiBar(MultiBar mode);

    // Pixels between the widget's border and the chart.
    QMargins chartMargins() const;
    void setChartMargins(const QMargins& margins);
    void setBackWallColour(std::uint32_t colour);
    // The plot's background shades from `top` at its upper edge to `bottom` at its lower one.
    void setBackWallGradient(std::uint32_t top, std::uint32_t bottom);
    // Lines drawn as one polyline each rather than segment by segment: much
    // faster for thick lines of many points, joints drawn a little plainer.
    void setFastPolylines(bool on);
    // The colour around the plot; white at first.
    void setBackgroundColour(const QColor& colour);
    // Series drawn with smoothed edges (at first), or crisp and much faster
    // where thousands of thin bars stand side by side.
    void setSeriesAntialiased(bool on);
    // The least room the plot leaves on each side for its axes and their
    // labels, inside the chart's margins; the labels take more where they need it.
    void setPlotMinimumMargins(const QMargins& margins);
    // Fixed room on each side of the plot, whatever its axes' labels need.
    void setFixedPlotMargins(const QMargins& margins);
    // A row of text over the plot, as high as its text, a pixel above the
    // plot; empty for none.
    void setTitle(const QString& title);
    void setTitleFont(const QFont& font);
    // The rectangle the series are drawn in, in the chart's pixels, as the
    // chart was last laid out (for the screen or a print): it does not lay
    // out, so label hooks may read it.
    QRect plotRect() const;
    // Whether the last layout was made at the chart's present size and
    // margins: then plotRect() holds as drawn, whatever else changed since
    // (a line moved, an axis' range shifted).
    bool laidOutAtSize() const;

    // Copies the model to the plot and lays it out and draws it now, if
    // anything changed. Whatever paints the chart (the screen, or grab()
    // and render() of the chart or of a widget around it) does this first,
    // so a picture taken right after a change shows it.
    void layoutNow();
    // The same without drawing: pixel positions hold, the drawing follows on
    // the chart's next turn.
    void arrange();
    // Draws the chart into `target` on any painter (print forms), laid out
    // at the target's size.
    void paintOn(QPainter& painter, const QRectF& target);

    // A legend of the active series by title, or of the first active series'
    // points by label (a pie's slices with their share).
    enum class Legend { None, Series, Points };
    void setLegend(Legend legend);
    // Inside: in the plot's top right corner, over the series. Right: in a
    // column of its own right of the plot, which gives it the room. At: its
    // top left corner at the legend position, placed after each layout of
    // the plot's own, over whatever lies there, and raised as far as needed
    // to keep its frame on the chart; where its lines would run past the
    // chart's right edge, the widest are shortened to one width, as wide as
    // the room allows (names that share their beginning keep what tells
    // them apart), with the whole line in a tip.
    enum class LegendAlignment { Inside, Right, At };
    void setLegendAlignment(LegendAlignment alignment);
    // Also aligns the legend At.
    void setLegendPosition(const QPoint& topLeft);
    // The font of the legend's lines; the chart's at first.
    QFont legendFont() const;
    void setLegendFont(const QFont& font);
    // The lines fill rows of this many columns, each row from the left;
    // 0 (at first) puts them all in one column.
    void setLegendColumns(int columns);
    // Pixels between the rows of lines.
    void setLegendRowSpacing(int pixels);
    // Inverted lists the last line first; a transparent legend has neither
    // fill nor frame.
    void setLegendInverted(bool on);
    void setLegendTransparent(bool on);
    // The legend's texts in order, as last synced.
    QStringList legendTexts() const;
    // Where the legend was last drawn, in the pixels of that drawing; empty
    // when it is not shown.
    QRect legendRect() const;

    void setPanning(Panning panning);
    // Ends a pan in progress; the axes keep where it moved them.
    void cancelMouse();
    bool isPanning() const;
    // The active series whose point is drawn at `pixel`, the last drawn of
    // several, with the point's index; nullptr for none.
    TChartSeries* seriesAt(const QPoint& pixel, int* index = nullptr);
    // The default axes show the values under the pixel rectangle; emits zoomed().
    void zoomTo(const QRect& pixels);
    // All axes scale automatically again; emits zoomUndone().
    void undoZoom();

    // Marks the model changed; the plot follows on the next turn of the event loop.
    void invalidate();
    // The plot is laid out and drawn again on the next turn of the event
    // loop, the model as it is (a new size, labels chosen anew).
    void redraw();
    // Whether the chart can be drawn now: it has a size, and it is shown
    // when its window is. Held drawing follows when it can.
    bool drawable() const;
    // How often the plot has been drawn for the screen since the chart was
    // made (prints are not counted): what tests and benchmarks count
    // redraws by.
    int replots() const;

signals:
    // The mouse over the plot: a press before the tools and the series'
    // clicks see it, a release after them, a move after a pan step.
    void mouseDown(const Norvak::Platform::TChartMouse& mouse);
    void mouseUp(const Norvak::Platform::TChartMouse& mouse);
    void mouseMoved(const Norvak::Platform::TChartMouse& mouse);
    // The chart took a new size; its drawing follows on its next turn.
    void resized();
    // zoomTo() and undoZoom() set the axes.
    void zoomed();
    void zoomUndone();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ChartCalls;
    friend class TChartPrivate;
    // What the chart's parts know it by.
    TChartHost& host() const;
    void adopt(std::unique_ptr<TChartSeries> series);
    void adopt(std::unique_ptr<TChartTool> tool);

    const std::unique_ptr<TChartPrivate> d;
};

} // namespace Norvak::Platform
