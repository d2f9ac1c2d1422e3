#pragma once
// Private to src/platform/chart: not for other folders. The plot the chart
// draws on: QCustomPlot, which draws only when the chart tells it to.
#include <QFont>
#include <QMargins>
#include <QRect>
#include <QString>
#include <functional>
#include <qcustomplot.h>

class QWidget;

namespace Norvak::Platform {

// QCustomPlot asks for a replot of its own (once when it is made, and after
// changes of its own) and replots at once on every resize. Here both become
// a call of `redraw`, by which the chart draws on its own turn and only once
// it can be drawn; everything else reaches the plot as it comes. Before
// every paint, however it comes, `beforePaint` may draw the buffers anew.
class ChartPlot : public QCustomPlot {
    Q_OBJECT

public:
    ChartPlot(QWidget* parent, std::function<void()> redraw, std::function<void()> beforePaint);

    // Lays the plot out at its viewport's size without drawing it: ticks,
    // margins and the places of the axes and the legend.
    void layOut();
    // The viewport and the layout's margins of the last layout; an empty
    // viewport before the first.
    QRect laidOutViewport() const { return m_laidOutViewport; }
    QMargins laidOutMargins() const { return m_laidOutMargins; }

    // The font the plot paints tick labels in when given `font`, which
    // QCustomPlot keeps to itself: the axes measure their labels in it.
    static QFont paintedTickLabelFont(QFont font);
    // The box the plot gives a tick label of these lines in the font it is
    // painted in: the picture it paints the label into, its lines centred
    // in whole pixels around the first line's baseline, up to a pixel wider
    // than the letters. Labels keep clear of each other by these boxes.
    static QRect tickLabelBox(const QFont& paintedFont, const QString& text);

public slots:
    // QCustomPlot queues its own replot by calling the slot of this name,
    // so this one takes it; the chart's code replots through the base.
    void replot();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateLayout() override;

private:
    void noteLayout();
    // Clears QCustomPlot's note that a replot of its own is queued, so that
    // its next request comes to `replot` again.
    void forgetQueuedReplot();

    std::function<void()> m_redraw;
    std::function<void()> m_beforePaint;
    QRect m_laidOutViewport;
    QMargins m_laidOutMargins;
};

} // namespace Norvak::Platform
