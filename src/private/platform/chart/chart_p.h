#pragma once
// Private to src/platform/chart: not for other folders. The inside of
// TChart: the plot it draws on through QCustomPlot, its lists of parts and
// settings, and how it syncs, lays out, draws, takes the mouse and builds its
// legend. A change here recompiles no view.
#include "platform/chart/chart.h"
#include "platform/chart/charthost_p.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <qcustomplot.h>
#include <vector>

class QHelpEvent;

namespace Norvak::Platform {

class ChartLegendText;
class ChartPlot;

class TChartPrivate final : public TChartHost {
public:
    explicit TChartPrivate(TChart& chart);
    ~TChartPrivate();

    // What the parts ask of the chart (charthost_p.h).
    QCustomPlot& plot() const override;
    void invalidate() override;
    void arrange() override;
    TChartAxis& leftAxis() const override { return *m_left; }
    TChartAxis& bottomAxis() const override { return *m_bottom; }
    QCPLayer* backLayer() const override { return m_backLayer; }
    QCPLayer* frontLayer() const override { return m_frontLayer; }
    int sideBySideBars() const override;
    TChartSeries* seriesAt(const QPoint& pixel, int* index = nullptr) override;

    // --- drawing (chartdraw.cpp) ---
    void redraw();
    // The queued turn: the model copied when changed, the plot drawn.
    void queue();
    // Copies the model to the plot, lays it out and draws it now, if anything
    // changed; `refresh` says when the drawing reaches the screen.
    void layoutNow(QCustomPlot::RefreshPriority refresh = QCustomPlot::rpImmediateRefresh);
    // The same just before the plot paints, drawing into its buffers only.
    void beforePaint();
    // Lays the plot out and draws it into its buffers; `refresh` says when
    // they reach the screen.
    void draw(QCustomPlot::RefreshPriority refresh);

    // --- layout (chartlayout.cpp) ---
    void sync();
    // The plot takes the widget's size, and the model when it changed.
    void fitPlot();
    // After each layout: fits the axes' ranges (padding, marks, the axis'
    // own fit) to the size just laid out, and lays out again while that or
    // the plot's edges move what the labels were chosen for.
    void fitRanges();
    // Copies the chart's own settings (background, margins, title) to the plot.
    void syncLook();

    // --- mouse input (chartinput.cpp) ---
    void mousePress(const TChartMouse& mouse);
    void mouseRelease(const TChartMouse& mouse);
    void mouseMove(const TChartMouse& mouse);
    void mouseDoubleClick(const TChartMouse& mouse);
    // The whole name of a shortened axis label or legend line as a tip over
    // it; false where the mouse is over none.
    bool nameTip(const QHelpEvent& event);

    // --- legend (chartlegend.cpp) ---
    void syncLegend();
    void placeLegend();
    // A legend aligned At takes its place after the plot's layout, its
    // lines fitted to the room the chart leaves it.
    void placeLegendAt();
    // The texts of the legend's lines that are still there, in its order.
    std::vector<ChartLegendText*> legendTexts() const;
    // The whole text of the shortened legend line drawn at `pixel`, and the
    // room the line takes; false where none is.
    bool shortenedLegendLineAt(const QPoint& pixel, QString& whole, QRect& room) const;

    TChart& q;
    ChartPlot* m_plot;
    std::vector<std::unique_ptr<TChartSeries>> m_series;
    std::vector<std::unique_ptr<TChartAxis>> m_axes;
    std::vector<std::unique_ptr<TChartTool>> m_tools;
    TChartAxis* m_left = nullptr;
    TChartAxis* m_bottom = nullptr;
    QCPBarsGroup* m_group = nullptr;
    QCPLayer* m_backLayer = nullptr;
    QCPLayer* m_frontLayer = nullptr;
    TChart::MultiBar m_multiBar = TChart::MultiBar::None;
    QMargins m_margins;
    bool m_dirty = true;
    bool m_queued = false;
    bool m_needLayout = true;
    // A redraw waits for the chart to be drawable.
    bool m_held = false;
    // The plot's layout fits the model and the size, drawn or not.
    bool m_laidOut = false;
    // The size the last resize that changed it gave the chart.
    QSize m_resizedTo;
    TChart::Panning m_panning = TChart::Panning::None;
    TChart::Legend m_legend = TChart::Legend::None;
    TChart::LegendAlignment m_legendAlignment = TChart::LegendAlignment::Inside;
    bool m_legendInverted = false;
    bool m_legendTransparent = false;
    QPoint m_legendPosition;
    QFont m_legendFont;
    int m_legendColumns = 0;
    int m_legendRowSpacing = 0;
    // The column right of the plot that holds a right-aligned legend.
    QCPLayoutGrid* m_legendColumn = nullptr;
    // The legend's lines in its order, as last synced, with their texts.
    // The lines belong to the plot's legend, which drops a series' line
    // with its series, before the next sync.
    struct LegendLine {
        QPointer<QCPAbstractLegendItem> item;
        ChartLegendText* text;
    };
    std::vector<LegendLine> m_legendLines;
    QColor m_background = Qt::white;
    // The plot's own background, behind the series.
    QBrush m_backWall = QBrush(Qt::white);
    bool m_fastPolylines = false;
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
