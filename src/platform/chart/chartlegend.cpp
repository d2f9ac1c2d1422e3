#include "platform/chart/chart.h"

#include "platform/chart/chart_p.h"
#include "platform/chart/chartplot_p.h"
#include "platform/chart/chartprotocol_p.h"
#include "platform/chart/namefit.h"

#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <qcustomplot.h>
#include <utility>
#include <vector>

// The chart's legend: one line per series or per point.

namespace Norvak::Platform {

// The text of a legend line: whole, or shortened to the room the chart
// leaves the legend, the whole text kept for a tip.
class ChartLegendText {
public:
    explicit ChartLegendText(QString whole) : m_whole(std::move(whole)) {}
    virtual ~ChartLegendText() = default;
    ChartLegendText(const ChartLegendText&) = delete;
    ChartLegendText& operator=(const ChartLegendText&) = delete;

    const QString& whole() const { return m_whole; }
    bool shortened() const { return m_shortened; }
    void show(const QString& text, bool shortened) {
        m_shortened = shortened;
        showText(text);
    }
    // The text as the line shows it, and where the line was last placed.
    virtual QString shown() const = 0;
    virtual QRect place() const = 0;

private:
    virtual void showText(const QString& text) = 0;

    QString m_whole;
    bool m_shortened = false;
};

namespace {

// A legend line of a colour box and a text, for a point rather than a plottable.
class PointLegendItem : public QCPAbstractLegendItem, public ChartLegendText {
public:
    PointLegendItem(QCPLegend* legend, const QColor& colour, const QString& text)
        : QCPAbstractLegendItem(legend), ChartLegendText(text), m_colour(colour), m_text(text) {}

    QString shown() const override { return m_text; }
    QRect place() const override { return mOuterRect; }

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
    void showText(const QString& text) override { m_text = text; }

    QColor m_colour;
    QString m_text;
};

// A series' legend line, by the plottable's name, that keeps its size: the
// legend asks every line for it many times per layout, and each answer lays
// the text out anew.
class SeriesLegendItem : public QCPPlottableLegendItem, public ChartLegendText {
public:
    SeriesLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable)
        : QCPPlottableLegendItem(legend, plottable), ChartLegendText(plottable->name()) {}

    QString shown() const override { return mPlottable->name(); }
    QRect place() const override { return mOuterRect; }

protected:
    QSize minimumOuterSizeHint() const override {
        // All the size rests on.
        Measure now{mPlottable ? mPlottable->name() : QString(), getFont(), mParentLegend->iconSize(),
                    mParentLegend->iconTextPadding(), mMargins};
        if (!m_size || !(now == m_measure)) {
            m_size = QCPPlottableLegendItem::minimumOuterSizeHint();
            m_measure = std::move(now);
        }
        return *m_size;
    }

private:
    void showText(const QString& text) override { mPlottable->setName(text); }

    struct Measure {
        QString name;
        QFont font;
        QSize icon;
        int padding = 0;
        QMargins margins;
        bool operator==(const Measure&) const = default;
    };
    mutable Measure m_measure;
    mutable std::optional<QSize> m_size;
};

// The legend's lines whole where the legend is at most `room` pixels wide;
// else those wider than some width shortened to it, one line each, the
// widest width at which the legend fits (the narrower lines stay whole).
// Lines that share their beginning keep what tells them apart.
void fitLegend(QCPLegend& legend, const std::vector<ChartLegendText*>& lines, int room) {
    for (ChartLegendText* line : lines)
        line->show(line->whole(), false);
    if (lines.empty() || legend.minimumOuterSizeHint().width() <= room)
        return;
    // Only a legend that must be shortened needs what tells its lines apart.
    QStringList wholes;
    for (const ChartLegendText* line : lines)
        wholes.push_back(line->whole());
    const QStringList ends = distinctEnds(wholes);
    const auto fitsAt = [&](int width) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QString& whole = wholes[static_cast<qsizetype>(i)];
            const FittedName fitted =
                fitName(whole, legend.font(), width, 1, ends[static_cast<qsizetype>(i)]);
            lines[i]->show(fitted.text, fitted.shortened);
        }
        return legend.minimumOuterSizeHint().width() <= room;
    };
    int widest = 0;
    for (const QString& whole : wholes)
        widest = std::max(widest, nameBox(whole, legend.font()).width());
    // The widest width that fits, between none (an ellipsis each) and the widest line's.
    int low = 0;
    int high = widest;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fitsAt(middle))
            low = middle;
        else
            high = middle - 1;
    }
    fitsAt(low);
}

} // namespace

void TChart::setLegend(Legend legend) {
    d->m_legend = legend;
    invalidate();
}

void TChart::setLegendAlignment(LegendAlignment alignment) {
    d->m_legendAlignment = alignment;
    invalidate();
}

void TChart::setLegendPosition(const QPoint& topLeft) {
    d->m_legendPosition = topLeft;
    if (d->m_legendAlignment != LegendAlignment::At) {
        d->m_legendAlignment = LegendAlignment::At;
        invalidate();
    }
    // The legend takes the place at the next layout; the model stays.
    redraw();
}

QFont TChart::legendFont() const {
    return d->m_legendFont;
}

void TChart::setLegendFont(const QFont& font) {
    d->m_legendFont = font;
    invalidate();
}

void TChart::setLegendColumns(int columns) {
    d->m_legendColumns = std::max(0, columns);
    invalidate();
}

void TChart::setLegendRowSpacing(int pixels) {
    d->m_legendRowSpacing = pixels;
    invalidate();
}

void TChartPrivate::placeLegendAt() {
    if (m_legendAlignment != TChart::LegendAlignment::At)
        return;
    QCPLegend* legend = m_plot->legend;
    // Its frame's right line, drawn a pixel right of its rectangle, stands
    // left of the chart's last column, which the plot never draws.
    fitLegend(*legend, legendTexts(), q.width() - m_legendPosition.x() - 2);
    const QSize size = legend->minimumOuterSizeHint();
    // Raised until its frame's lower line, drawn a pixel below its
    // rectangle, stands above the chart's last row.
    const QPoint at(m_legendPosition.x(), std::min(m_legendPosition.y(), q.height() - size.height() - 2));
    legend->setOuterRect(QRect(at, size));
    legend->update(QCPLayoutElement::upLayout);
}

void TChart::setLegendInverted(bool on) {
    d->m_legendInverted = on;
    invalidate();
}

void TChart::setLegendTransparent(bool on) {
    d->m_legendTransparent = on;
    invalidate();
}

QRect TChart::legendRect() const {
    QCPLegend* legend = d->m_plot->legend;
    return legend->visible() && legend->itemCount() > 0 ? legend->outerRect() : QRect();
}

void TChartPrivate::placeLegend() {
    QCPLegend* legend = m_plot->legend;
    QCPLayoutGrid* layout = m_plot->plotLayout();
    QCPAxisRect* plot = m_plot->axisRect();
    const bool right = m_legendAlignment == TChart::LegendAlignment::Right;
    if (right == (m_legendColumn != nullptr))
        return;
    if (right) {
        plot->insetLayout()->take(legend);
        // A column of its own right of the plot, the legend in the middle of it.
        int row = 0;
        int column = 0;
        for (int i = 0; i < layout->elementCount(); ++i)
            if (layout->elementAt(i) == plot)
                layout->indexToRowCol(i, row, column);
        layout->insertColumn(column + 1);
        m_legendColumn = new QCPLayoutGrid;
        layout->addElement(row, column + 1, m_legendColumn);
        layout->setColumnStretchFactor(column + 1, 0.001);
        m_legendColumn->addElement(0, 0, new QCPLayoutElement(m_plot));
        m_legendColumn->addElement(1, 0, legend);
        m_legendColumn->addElement(2, 0, new QCPLayoutElement(m_plot));
        m_legendColumn->setRowStretchFactor(1, 0.001);
        return;
    }
    m_legendColumn->take(legend);
    layout->remove(m_legendColumn);
    layout->simplify();
    m_legendColumn = nullptr;
    plot->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
}

std::vector<ChartLegendText*> TChartPrivate::legendTexts() const {
    std::vector<ChartLegendText*> texts;
    for (const LegendLine& line : m_legendLines)
        if (line.item)
            texts.push_back(line.text);
    return texts;
}

bool TChartPrivate::shortenedLegendLineAt(const QPoint& pixel, QString& whole, QRect& room) const {
    if (!m_plot->legend->visible())
        return false;
    for (const ChartLegendText* line : legendTexts())
        if (line->shortened() && line->place().contains(pixel)) {
            whole = line->whole();
            room = line->place();
            return true;
        }
    return false;
}

QStringList TChart::legendTexts() const {
    QStringList texts;
    for (const ChartLegendText* line : d->legendTexts())
        texts << line->shown();
    return texts;
}

void TChartPrivate::syncLegend() {
    placeLegend();
    QCPLegend* legend = m_plot->legend;
    m_legendLines.clear();
    legend->clearItems();
    legend->setVisible(m_legend != TChart::Legend::None);
    legend->setBrush(m_legendTransparent ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
    legend->setBorderPen(m_legendTransparent ? QPen(Qt::NoPen) : QPen(Qt::black));
    if (legend->font() != m_legendFont)
        legend->setFont(m_legendFont);
    const QCPLayoutGrid::FillOrder order =
        m_legendColumns > 0 ? QCPLayoutGrid::foColumnsFirst : QCPLayoutGrid::foRowsFirst;
    if (legend->fillOrder() != order)
        legend->setFillOrder(order);
    legend->setWrap(m_legendColumns);
    legend->setRowSpacing(m_legendRowSpacing);
    std::vector<std::pair<QCPAbstractLegendItem*, ChartLegendText*>> items;
    if (m_legend == TChart::Legend::Series) {
        for (auto& series : m_series)
            if (QCPAbstractPlottable* plottable = ChartCalls::plottable(*series)) {
                plottable->setName(series->title());
                auto* item = new SeriesLegendItem(legend, plottable);
                items.emplace_back(item, item);
            }
    }
    if (m_legend == TChart::Legend::Points) {
        for (auto& series : m_series) {
            if (!ChartCalls::plottable(*series))
                continue;
            std::vector<ChartLegendLine> lines;
            ChartCalls::legendPoints(*series, lines);
            for (const ChartLegendLine& line : lines) {
                auto* item = new PointLegendItem(legend, line.colour, line.text);
                items.emplace_back(item, item);
            }
            break;
        }
    }
    if (m_legendInverted)
        std::reverse(items.begin(), items.end());
    for (const auto& [item, text] : items) {
        legend->addItem(item);
        m_legendLines.push_back({item, text});
    }
}

} // namespace Norvak::Platform
