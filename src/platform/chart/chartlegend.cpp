#include "platform/chart/chart.h"
#include "platform/chart/chartpie.h"

#include <qcustomplot.h>

// The chart's legend: one line per series or per point.

namespace Norvak::Platform {

namespace {

// A legend line of a colour box and a text, for a point rather than a plottable.
class PointLegendItem : public QCPAbstractLegendItem {
public:
    PointLegendItem(QCPLegend* legend, const QColor& colour, const QString& text)
        : QCPAbstractLegendItem(legend), m_colour(colour), m_text(text) {}

    QString text() const { return m_text; }

protected:
    void draw(QCPPainter* painter) override {
        painter->setFont(mFont);
        painter->setPen(mTextColor);
        const QSize icon = mParentLegend->iconSize();
        const QRect box(mRect.topLeft(), icon);
        painter->fillRect(box, m_colour);
        painter->setPen(QPen(mParentLegend->iconBorderPen()));
        painter->drawRect(box);
        painter->setPen(mTextColor);
        const QRect text(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(),
                         mRect.width(), mRect.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }
    QSize minimumOuterSizeHint() const override {
        const QFontMetrics metrics(mFont);
        const QSize icon = mParentLegend->iconSize();
        const int width = icon.width() + mParentLegend->iconTextPadding() + metrics.horizontalAdvance(m_text);
        return QSize(width + mMargins.left() + mMargins.right(),
                     std::max(icon.height(), metrics.height()) + mMargins.top() + mMargins.bottom());
    }

private:
    QColor m_colour;
    QString m_text;
};

} // namespace

void TChartSeries::setTitle(const QString& title) {
    m_title = title;
    changed();
}

void TChart::setLegend(Legend legend) {
    m_legend = legend;
    invalidate();
}

QStringList TChart::legendTexts() const {
    QStringList texts;
    QCPLegend* legend = m_plot->legend;
    for (int i = 0; i < legend->itemCount(); ++i) {
        if (auto* point = dynamic_cast<PointLegendItem*>(legend->item(i)))
            texts << point->text();
        else if (auto* plottable = dynamic_cast<QCPPlottableLegendItem*>(legend->item(i)))
            texts << plottable->plottable()->name();
    }
    return texts;
}

void TChart::syncLegend() {
    QCPLegend* legend = m_plot->legend;
    legend->clearItems();
    legend->setVisible(m_legend != Legend::None);
    if (m_legend == Legend::Series) {
        for (auto& series : m_series)
            if (series->m_plottable) {
                series->m_plottable->setName(series->title());
                legend->addItem(new QCPPlottableLegendItem(legend, series->m_plottable.data()));
            }
        return;
    }
    if (m_legend != Legend::Points)
        return;
    for (auto& series : m_series) {
        if (!series->m_plottable)
            continue;
        if (auto* pie = dynamic_cast<TPieSeries*>(series.get())) {
            for (const TPieSeries::Slice& slice : pie->slices())
                legend->addItem(new PointLegendItem(legend, slice.colour,
                                                    slice.label + " " + TPieSeries::percentText(slice)));
        } else {
            for (int i = 0; i < series->count(); ++i)
                if (!series->point(i).isNull())
                    legend->addItem(
                        new PointLegendItem(legend, series->pointColour(i), series->point(i).label));
        }
        return;
    }
}

} // namespace Norvak::Platform
