#pragma once
// The plot the chart draws on: QCustomPlot, which draws only when the chart
// tells it to.
#include <functional>
#include <qcustomplot.h>

class QWidget;

namespace Norvak::Platform {

// QCustomPlot asks for a replot of its own (once when it is made, and after
// changes of its own) and replots at once on every resize. Here both become
// a call of `redraw`, by which the chart draws on its own turn and only once
// it can be drawn; everything else reaches the plot as it comes.
class ChartPlot : public QCustomPlot {
    Q_OBJECT

public:
    ChartPlot(QWidget* parent, std::function<void()> redraw);

    // Lays the plot out at its viewport's size without drawing it: ticks,
    // margins and the places of the axes and the legend.
    void layOut();

public slots:
    // QCustomPlot queues its own replot by calling the slot of this name,
    // so this one takes it; the chart's code replots through the base.
    void replot();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_redraw;
};

} // namespace Norvak::Platform
