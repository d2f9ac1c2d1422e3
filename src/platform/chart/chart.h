#pragma once
// The chart widget over QCustomPlot: its axes (chartaxis.h), series
// (chartseries.h and the headers of each kind) and tools (charttools.h),
// which know the chart through the host it implements (charthost.h). The
// chart's own sources: its model (chart.cpp), layout (chartlayout.cpp),
// drawing (chartdraw.cpp), mouse input (chartinput.cpp) and legend
// (chartlegend.cpp).
#include "platform/chart/chartaxis.h"
#include "platform/chart/chartbars.h"
#include "platform/chart/charthost.h"
#include "platform/chart/chartlines.h"
#include "platform/chart/chartmouse.h"
#include "platform/chart/chartseries.h"
#include "platform/chart/charttools.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPBarsGroup;
class QCPLayer;
class QCPLayoutGrid;
class QCPTextElement;
class QHelpEvent;

namespace Norvak::Platform {

class ChartPlot;

// The chart widget. Its lists of series (in draw order), axes and tools are
// the chart; every change is copied to the plot in one batch before a queued
// redraw, so many changes cost one redraw.
class TChart : public QWidget, public TChartHost {
    Q_OBJECT

public:
    enum class MultiBar { None, SideBySide, Stacked };
    // Which axes a drag with the right button moves.
    enum class Panning { None, Horizontal, Vertical, Both };

    explicit TChart(QWidget* parent = nullptr);
    ~TChart() override;

    template <class S> S* addSeries() {
        auto series = std::make_unique<S>(*this);
        S* raw = series.get();
        m_series.push_back(std::move(series));
        invalidate();
        return raw;
    }
    void removeSeries(TChartSeries* series);
    // Moves each series in turn to the start of the list, so that they end
    // there in reverse order and are drawn first. One change of the model.
    void moveSeriesToStart(const std::vector<TChartSeries*>& series);
    int seriesCount() const { return static_cast<int>(m_series.size()); }
    TChartSeries* series(int index) const { return m_series.at(static_cast<std::size_t>(index)).get(); }

    TChartAxis& leftAxis() const override { return *m_left; }
    TChartAxis& bottomAxis() const override { return *m_bottom; }
    TChartAxis* addAxis(TChartAxis::Side side);

    template <class T> T* addTool(TChartAxis* axis) {
        auto tool = std::make_unique<T>(*this, axis);
        T* raw = tool.get();
        m_tools.push_back(std::move(tool));
        invalidate();
        return raw;
    }

    MultiBar multiBar() const { return m_multiBar; }
    void setMultiBar(MultiBar mode);

    // Pixels between the widget's border and the chart.
    QMargins chartMargins() const { return m_margins; }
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
    QMargins plotMinimumMargins() const { return m_plotMinimumMargins; }
    void setPlotMinimumMargins(const QMargins& margins);
    // Fixed room on each side of the plot, whatever its axes' labels need.
    void setFixedPlotMargins(const QMargins& margins);
    // A row of text over the plot, as high as its text, a pixel above the
    // plot; empty for none.
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    void setTitleFont(const QFont& font);
    // The rectangle the series are drawn in, in the chart's pixels, as the
    // chart was last laid out (for the screen or a print): it does not lay
    // out, so label callbacks may read it.
    QRect plotRect() const;
    // Whether the last layout was made at the chart's present size and
    // margins: then plotRect() holds as drawn, whatever else changed since
    // (a line moved, an axis' range shifted).
    bool laidOutAtSize() const;

    // Copies the model to the plot and lays it out and draws it now, if
    // anything changed.
    void layoutNow();
    // The same without drawing: pixel positions hold, the drawing follows on
    // the chart's next turn.
    void arrange() override;
    // The widget as an image, laid out and drawn now.
    QPixmap grab();
    // Draws the chart into `target` on any painter (print forms).
    void render(QPainter& painter, const QRectF& target);

    // A legend of the active series by title, or of the first active series'
    // points by label (a pie's slices with their share).
    enum class Legend { None, Series, Points };
    Legend legend() const { return m_legend; }
    void setLegend(Legend legend);
    // Inside: in the plot's top right corner, over the series. Right: in a
    // column of its own right of the plot, which gives it the room. At: its
    // top left corner at legendPosition(), placed after each layout of the
    // plot's own, over whatever lies there, and raised as far as needed to
    // keep its frame on the chart.
    enum class LegendAlignment { Inside, Right, At };
    void setLegendAlignment(LegendAlignment alignment);
    QPoint legendPosition() const { return m_legendPosition; }
    // Also aligns the legend At.
    void setLegendPosition(const QPoint& topLeft);
    // The font of the legend's lines; the chart's at first.
    QFont legendFont() const { return m_legendFont; }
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

    Panning panning() const { return m_panning; }
    void setPanning(Panning panning);
    // Ends a pan in progress; the axes keep where it moved them.
    void cancelMouse();
    bool isPanning() const { return m_panStarted; }
    // The active series whose point is drawn at `pixel`, the last drawn of
    // several, with the point's index; nullptr for none.
    TChartSeries* seriesAt(const QPoint& pixel, int* index = nullptr) override;
    // The default axes show the values under the pixel rectangle; raises onZoom.
    void zoomTo(const QRect& pixels);
    // All axes scale automatically again; raises onUndoZoom.
    void undoZoom();

    // Marks the model changed; the plot follows on the next turn of the event loop.
    void invalidate() override;
    // The plot is laid out and drawn again on the next turn of the event
    // loop, the model as it is (a new size, labels chosen anew).
    void redraw();
    // Whether the chart can be drawn now: it has a size, and it is shown
    // when its window is. Held drawing follows when it can.
    bool drawable() const;
    QCustomPlot& plot() const override;
    // How often the plot has been drawn for the screen since the chart was
    // made (prints are not counted): what tests and benchmarks count
    // redraws by.
    int replots() const { return m_replots; }
    // Bars side by side at one x: the active bar series in side-by-side mode, else 1.
    int sideBySideBars() const override;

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
    QCPLayer* backLayer() const override { return m_backLayer; }
    QCPLayer* frontLayer() const override { return m_frontLayer; }
    void mousePress(const TChartMouse& mouse);
    void mouseRelease(const TChartMouse& mouse);
    void mouseMove(const TChartMouse& mouse);
    void mouseDoubleClick(const TChartMouse& mouse);
    // The whole name of a shortened axis label as a tip over it; false
    // where the mouse is over none.
    bool nameTip(const QHelpEvent& event);
    void sync();
    // The plot takes the widget's size, and the model when it changed.
    void fitPlot();
    // The queued turn: the model copied when changed, the plot drawn.
    void queue();
    void syncLegend();
    void placeLegend();
    // A legend aligned At takes its place after the plot's layout.
    void placeLegendAt();
    // Copies the chart's own settings (background, margins, title) to the plot.
    void syncLook();
    // After each layout: fits the axes' ranges (padding, marks, the axis'
    // own fit) to the size just laid out, and lays out again while that or
    // the plot's edges move what the labels were chosen for.
    void fitRanges();

    ChartPlot* m_plot;
    std::vector<std::unique_ptr<TChartSeries>> m_series;
    std::vector<std::unique_ptr<TChartAxis>> m_axes;
    std::vector<std::unique_ptr<TChartTool>> m_tools;
    TChartAxis* m_left;
    TChartAxis* m_bottom;
    QCPBarsGroup* m_group;
    QCPLayer* m_backLayer;
    QCPLayer* m_frontLayer;
    MultiBar m_multiBar = MultiBar::None;
    QMargins m_margins;
    bool m_dirty = true;
    bool m_queued = false;
    bool m_needLayout = true;
    // A redraw waits for the chart to be drawable.
    bool m_held = false;
    // The plot's layout fits the model and the size, drawn or not.
    bool m_laidOut = false;
    Panning m_panning = Panning::None;
    Legend m_legend = Legend::None;
    LegendAlignment m_legendAlignment = LegendAlignment::Inside;
    bool m_legendInverted = false;
    bool m_legendTransparent = false;
    QPoint m_legendPosition;
    QFont m_legendFont;
    int m_legendColumns = 0;
    int m_legendRowSpacing = 0;
    // The column right of the plot that holds a right-aligned legend.
    QCPLayoutGrid* m_legendColumn = nullptr;
    QColor m_background = Qt::white;
    bool m_seriesAntialiased = true;
    QMargins m_plotMinimumMargins;
    std::optional<QMargins> m_fixedPlotMargins;
    QString m_title;
    QFont m_titleFont;
    // The row over the plot that holds the title, while there is one.
    QCPTextElement* m_titleElement = nullptr;
    TChartTool* m_toolDrag = nullptr;
    bool m_panStarted = false;
    QPoint m_panLast;
    int m_replots = 0;
};

} // namespace Norvak::Platform
