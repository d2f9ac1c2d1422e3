#pragma once
// The plot the chart draws on: QCustomPlot, which draws only when the chart
// tells it to.
#include <qcustomplot.h>

namespace Norvak::Platform {

class TChart;

// QCustomPlot asks for a replot of its own (once when it is made, and after
// changes of its own) and replots at once on every resize. Here both become a
// redraw of the chart, on the chart's own turn and only once the chart can
// be drawn; everything else reaches the plot as it comes.
class ChartPlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit ChartPlot(TChart& chart);

public slots:
    // QCustomPlot queues its own replot by calling the slot of this name,
    // so this one takes it; the chart's code replots through the base.
    void replot();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TChart* m_chart;
};

} // namespace Norvak::Platform
