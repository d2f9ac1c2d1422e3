#include "platform/chart/chartplot.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <utility>

namespace Norvak::Platform {

ChartPlot::ChartPlot(QWidget* parent, std::function<void()> redraw)
    : QCustomPlot(parent), m_redraw(std::move(redraw)) {
    // The replot QCustomPlot queued while it was being made went to its own
    // slot, before this one existed; the chart draws the plot when it can.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    mReplotQueued = false;
}

void ChartPlot::layOut() {
    for (auto phase :
         {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        plotLayout()->update(phase);
    noteLayout();
}

void ChartPlot::updateLayout() {
    QCustomPlot::updateLayout();
    noteLayout();
}

void ChartPlot::noteLayout() {
    m_laidOutViewport = viewport();
    m_laidOutMargins = plotLayout()->margins();
}

void ChartPlot::replot() {
    mReplotQueued = false;
    m_redraw();
}

void ChartPlot::resizeEvent(QResizeEvent*) {
    // QCustomPlot would draw itself again at once; the chart draws it on its
    // own next turn, once for the resize and any change with it.
    setViewport(rect());
    m_redraw();
}

} // namespace Norvak::Platform
