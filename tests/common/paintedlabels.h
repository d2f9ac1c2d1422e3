#pragma once
// Chart axis labels as they are painted: what the chart hands to the
// painter for each label, and the rectangle it takes where the painter puts
// it. On the screen that is the picture the plot made of the label; in a
// print, the label's letters (their advance and the height of their lines).
// A check on these sees what a reader sees, not what the code meant to draw.
#include "common/chartaccess.h"
#include "common/eventloop.h"
#include "platform/chart/chart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace Norvak::Test {

// One text as painted: its lines joined by '\n', the rectangle it takes on
// the picture, and a blank in the font it was painted in. On the screen the
// chart paints each axis label as a picture of itself, made once and then
// put in place: there the rectangle is that picture's, and the text and
// blank are those of the letters the plot paints into it.
struct PaintedText {
    QString text;
    QRectF rect;
    double blank = 0.0;
    bool picture = false;
};

namespace PaintedDetail {

struct Item {
    QTransform transform;
    QPointF baseline;
    QRectF local;
    QString text;
    QFont font;
    bool picture;
};

// Keeps the texts and pictures and drops everything else. Texts drawn under
// one transform in a row are one text: the chart moves the painter to each
// label before it draws the label's lines.
class TextEngine final : public QPaintEngine {
public:
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override {
        items.push_back({m_transform, r.topLeft(), r, QString(), QFont(), true});
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        items.push_back({m_transform, p,
                         QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()),
                         item.text(), item.font(), false});
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<Item> items;

private:
    QTransform m_transform;
};

} // namespace PaintedDetail

// A paint device that keeps only the texts and pictures painted on it, at
// the resolution of the widget it stands in for, so fonts take the sizes
// they take there.
class TextPicture final : public QPaintDevice {
public:
    TextPicture(QSize size, const QWidget& like)
        : m_size(size), m_dpiX(like.logicalDpiX()), m_dpiY(like.logicalDpiY()) {}
    ~TextPicture() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }

    // The texts and pictures in the order they were painted.
    std::vector<PaintedText> texts() const {
        std::vector<PaintedText> out;
        const std::vector<PaintedDetail::Item>& items = m_engine.items;
        for (std::size_t first = 0; first < items.size();) {
            std::size_t end = first + 1;
            while (end < items.size() && !items[first].picture && !items[end].picture &&
                   items[end].transform == items[first].transform)
                ++end;
            // Runs on one baseline are one line; lines top to bottom.
            std::vector<const PaintedDetail::Item*> run;
            for (std::size_t i = first; i < end; ++i)
                run.push_back(&items[i]);
            std::stable_sort(run.begin(), run.end(), [](const auto* a, const auto* b) {
                return a->baseline.y() < b->baseline.y() ||
                       (a->baseline.y() == b->baseline.y() && a->baseline.x() < b->baseline.x());
            });
            PaintedText text;
            QRectF local;
            for (std::size_t i = 0; i < run.size(); ++i) {
                if (i > 0)
                    text.text +=
                        run[i]->baseline.y() == run[i - 1]->baseline.y() ? QString() : QStringLiteral("\n");
                text.text += run[i]->text;
                local = i == 0 ? run[i]->local : local.united(run[i]->local);
            }
            text.rect = items[first].transform.mapRect(local);
            text.picture = items[first].picture;
            if (!text.picture)
                text.blank = QFontMetricsF(items[first].font, this).horizontalAdvance(QLatin1Char(' '));
            out.push_back(std::move(text));
            first = end;
        }
        return out;
    }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return static_cast<int>(m_size.width() * 25.4 / m_dpiX);
        case PdmHeightMM:
            return static_cast<int>(m_size.height() * 25.4 / m_dpiY);
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    mutable PaintedDetail::TextEngine m_engine;
};

namespace PaintedDetail {

// QCustomPlot draws its layers through a protected call; a member pointer
// named through a derived class reaches it without a new layout.
struct LayerDraw : QCPLayer {
    static auto member() { return &LayerDraw::draw; }
};

// The plot's layers painted again as the last replot left them, with no new
// layout: the labels as pictures from the plot's store, as on screen, or
// with `letters` as the letters the plot paints into those pictures.
inline std::vector<PaintedText> paintedLayers(Platform::TChart& chart, bool letters) {
    QCustomPlot& plot = Norvak::Test::plotOf(chart);
    TextPicture picture(chart.size(), chart);
    {
        QCPPainter painter(&picture);
        if (letters)
            painter.setMode(QCPPainter::pmNoCaching);
        const auto draw = LayerDraw::member();
        for (int i = 0; i < plot.layerCount(); ++i)
            (plot.layer(i)->*draw)(&painter);
    }
    return picture.texts();
}

} // namespace PaintedDetail

// The chart as the screen shows it once its queued drawing has run at its
// size: its layers painted again as the last replot left them, with no new
// layout, the labels from the plot's store of label pictures as on screen.
// Each picture's text is read from the letters the plot paints in its place
// when it paints them as letters, as a print does: the one text whose middle
// lies in the picture. A picture with no such text, or with more, keeps no
// text. So a text check reads the letters painted at each label's place, not
// the axis' list of texts; the picture's pixels are the plot's own
// rendering of those letters and are not compared.
inline std::vector<PaintedText> paintedOnScreen(Platform::TChart& chart) {
    // Behind whatever the chart queued for its next turn: its redraw has run.
    bool passed = false;
    QMetaObject::invokeMethod(
        &chart, [&passed] { passed = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(processUntil([&passed] { return passed; })) << "the chart's turn never came";
    chart.layoutNow();
    EXPECT_EQ(Norvak::Test::plotOf(chart).viewport(), chart.rect())
        << "the plot was not drawn at the chart's size";
    std::vector<PaintedText> painted = PaintedDetail::paintedLayers(chart, false);
    const std::vector<PaintedText> letters = PaintedDetail::paintedLayers(chart, true);
    for (PaintedText& shown : painted) {
        if (!shown.picture)
            continue;
        const PaintedText* inside = nullptr;
        int found = 0;
        for (const PaintedText& text : letters)
            if (!text.picture && shown.rect.contains(text.rect.center())) {
                inside = &text;
                ++found;
            }
        if (found == 1) {
            shown.text = inside->text;
            shown.blank = inside->blank;
        }
    }
    return painted;
}

// The chart as a print draws it into a rectangle of this size at the
// resolution of the screen.
inline std::vector<PaintedText> paintedForPrint(Platform::TChart& chart, QSize size) {
    TextPicture picture(size, chart);
    {
        QPainter painter(&picture);
        chart.paintOn(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return picture.texts();
}

// The tick labels of `axis` among the painted texts, in the order of their
// ticks: each centred on its tick's pixel, beyond the axis' line, the
// nearest to that line where axes stand side by side, and showing the text
// the axis gives its tick. A tick label that was not painted so fails the
// test: the texts are the letters painted, so a label whose letters differ
// from the axis' text for its tick counts as not painted.
inline std::vector<PaintedText> tickLabelsOf(const std::vector<PaintedText>& painted, const QCPAxis& axis) {
    std::vector<PaintedText> out;
    std::vector<bool> taken(painted.size(), false);
    const QRect plot = axis.axisRect()->rect();
    const QVector<double> ticks = axis.tickVector();
    const QVector<QString> labels = axis.tickVectorLabels();
    const bool horizontal = axis.orientation() == Qt::Horizontal;
    // How far beyond the axis' line a rectangle begins; negative: not beyond it.
    const auto beyond = [&](const QRectF& r) {
        switch (axis.axisType()) {
        case QCPAxis::atBottom:
            return r.top() - (plot.bottom() + axis.offset());
        case QCPAxis::atTop:
            return (plot.top() - axis.offset()) - r.bottom();
        case QCPAxis::atLeft:
            return (plot.left() - axis.offset()) - r.right();
        case QCPAxis::atRight:
            return r.left() - (plot.right() + axis.offset());
        }
        return -1.0;
    };
    for (int i = 0; i < ticks.size(); ++i) {
        const QString label = labels.value(i);
        if (label.isEmpty())
            continue;
        const double pixel = axis.coordToPixel(ticks[i]);
        std::size_t nearest = painted.size();
        for (std::size_t j = 0; j < painted.size(); ++j) {
            const QRectF& r = painted[j].rect;
            const double centre = horizontal ? r.center().x() : r.center().y();
            const bool same = painted[j].text == label;
            if (taken[j] || !same || beyond(r) < -0.5 || std::abs(centre - pixel) > 1.0)
                continue;
            if (nearest == painted.size() || beyond(r) < beyond(painted[nearest].rect))
                nearest = j;
        }
        EXPECT_LT(nearest, painted.size())
            << "the label \"" << label.toStdString() << "\" at " << ticks[i] << " was not painted";
        if (nearest == painted.size())
            continue;
        taken[nearest] = true;
        out.push_back(painted[nearest]);
    }
    return out;
}

// Whether a label shows `name`: whole, its lines joined by blanks, or cut
// short to its room, the pieces between its line breaks and ellipses each a
// piece of the name in order, with an ellipsis where a piece was cut;
// `shortened` tells which. A label that starts with an ellipsis shows no
// more than the name's end.
inline bool showsName(const QString& shown, const QString& name, bool* shortened = nullptr) {
    const QChar ellipsis(0x2026);
    const bool cut = shown.contains(ellipsis) && !name.contains(ellipsis);
    if (shortened)
        *shortened = cut;
    if (!cut)
        return QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) == name;
    qsizetype from = 0;
    for (const QString& line : shown.split(QLatin1Char('\n')))
        for (const QString& piece : line.split(ellipsis, Qt::SkipEmptyParts)) {
            const qsizetype at = name.indexOf(piece, from);
            if (at < 0)
                return false;
            from = at + piece.size();
        }
    return !shown.startsWith(ellipsis) || from == name.size();
}

// Neighbours along the axis keep at least a blank of their font between
// the rectangles their letters take.
inline void expectABlankApart(const std::vector<PaintedText>& labels, Qt::Orientation along) {
    std::vector<PaintedText> sorted = labels;
    std::sort(sorted.begin(), sorted.end(), [along](const PaintedText& a, const PaintedText& b) {
        return along == Qt::Horizontal ? a.rect.left() < b.rect.left() : a.rect.top() < b.rect.top();
    });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const PaintedText& a = sorted[i - 1];
        const PaintedText& b = sorted[i];
        const double gap =
            along == Qt::Horizontal ? b.rect.left() - a.rect.right() : b.rect.top() - a.rect.bottom();
        EXPECT_GE(gap, std::max(a.blank, b.blank) - 1e-6)
            << '"' << a.text.toStdString() << "\" and \"" << b.text.toStdString() << "\" painted " << gap
            << " px apart where a blank is " << std::max(a.blank, b.blank) << " px";
    }
}

} // namespace Norvak::Test
