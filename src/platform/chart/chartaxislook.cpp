/*
 * Keeps the wanted look of an axis in m_look and hands it to the QCPAxis behind m_drawing. The
 * setters store a value and call changed() without touching the plot, so a new look reaches the
 * axis when syncLook() runs. The label readers ask the QCPAxis rather than m_look, so they don't
 * reflect a setter called since the last sync.
 */
#include "platform/chart/chartaxis.h"

#include "platform/chart/chartaxis_p.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <qcustomplot.h>

// How an axis is drawn: its line, ticks, labels and grid, copied to the
// plot's axis at each sync, and its labels as last laid out.

namespace Norvak::Platform {

// Reaches the plot as QCPAxis's labelFont: what QCustomPlot calls an axis label is the title here,
// and its tick labels are the labels here.
void TChartAxis::setTitleFont(const QFont& font) {
    m_look.titleFont = font;
    changed();
}

void TChartAxis::setLinePen(const QPen& pen) {
    m_look.linePen = pen;
    changed();
}

void TChartAxis::setTicksVisible(bool on) {
    m_look.ticks = on;
    changed();
}

void TChartAxis::setTickPen(const QPen& pen) {
    m_look.tickPen = pen;
    changed();
}

void TChartAxis::setSubTicksVisible(bool on) {
    m_look.subTicks = on;
    changed();
}

void TChartAxis::setSubTickPen(const QPen& pen) {
    m_look.subTickPen = pen;
    changed();
}

// Outside points away from the plot area and adds to labelDistance(); the lengths of the sub-ticks
// are left alone.
void TChartAxis::setTickLength(int inside, int outside) {
    m_look.tickLengthIn = inside;
    m_look.tickLengthOut = outside;
    changed();
}

void TChartAxis::setLabelsVisible(bool on) {
    m_look.labels = on;
    changed();
}

void TChartAxis::setLabelFont(const QFont& font) {
    m_look.labelFont = font;
    changed();
}

void TChartAxis::setLabelColour(const QColor& colour) {
    m_look.labelColour = colour;
    changed();
}

// Stored as given; QCPAxis itself bounds the angle to -90 to 90 degrees.
void TChartAxis::setLabelRotation(double degrees) {
    m_look.labelRotation = degrees;
    changed();
}

void TChartAxis::setLabelPadding(int pixels) {
    m_look.labelPadding = pixels;
    changed();
}

void TChartAxis::setOffset(int pixels) {
    m_look.offset = pixels;
    changed();
}

void TChartAxis::setGridPen(const QPen& pen) {
    m_look.gridPen = pen;
    changed();
}

QVector<double> TChartAxis::labelValues() const {
    return m_drawing->axis->tickVector();
}

QStringList TChartAxis::labelTexts() const {
    // Held in a local because the getter returns by value: begin() and end() must come from the
    // same list.
    const QVector<QString> texts = m_drawing->axis->tickVectorLabels();
    return QStringList(texts.begin(), texts.end());
}

int TChartAxis::labelDistance() const {
    const QCPAxis& axis = *m_drawing->axis;
    // With offset 2, ticks 5 and sub-ticks 3 outwards and padding 4 this gives 2 + 5 + 4 = 11
    // pixels; the 0 keeps negative outward lengths from pulling the labels in.
    return axis.offset() + std::max({0, axis.tickLengthOut(), axis.subTickLengthOut()}) +
           axis.tickLabelPadding();
}

// Compares with the axis's own values, not a remembered copy, so a look changed directly on the
// axis is put back too. A new field of m_look needs its line here to have effect.
void TChartAxis::syncLook() {
    // Each only when it changed: a new font or turn makes the plot measure
    // and draw its labels anew.
    const auto set = [](auto& axis, auto get, auto put, const auto& value) {
        if (!((axis.*get)() == value))
            (axis.*put)(value);
    };
    QCPAxis& a = *m_drawing->axis;
    set(a, &QCPAxis::basePen, &QCPAxis::setBasePen, m_look.linePen);
    set(a, &QCPAxis::ticks, &QCPAxis::setTicks, m_look.ticks);
    set(a, &QCPAxis::tickPen, &QCPAxis::setTickPen, m_look.tickPen);
    set(a, &QCPAxis::subTicks, &QCPAxis::setSubTicks, m_look.subTicks);
    set(a, &QCPAxis::subTickPen, &QCPAxis::setSubTickPen, m_look.subTickPen);
    set(a, &QCPAxis::tickLengthIn, &QCPAxis::setTickLengthIn, m_look.tickLengthIn);
    set(a, &QCPAxis::tickLengthOut, &QCPAxis::setTickLengthOut, m_look.tickLengthOut);
    set(a, &QCPAxis::tickLabels, &QCPAxis::setTickLabels, m_look.labels);
    set(a, &QCPAxis::tickLabelFont, &QCPAxis::setTickLabelFont, m_look.labelFont);
    set(a, &QCPAxis::tickLabelColor, &QCPAxis::setTickLabelColor, m_look.labelColour);
    set(a, &QCPAxis::tickLabelRotation, &QCPAxis::setTickLabelRotation, m_look.labelRotation);
    set(a, &QCPAxis::tickLabelPadding, &QCPAxis::setTickLabelPadding, m_look.labelPadding);
    set(a, &QCPAxis::offset, &QCPAxis::setOffset, m_look.offset);
    set(a, &QCPAxis::labelFont, &QCPAxis::setLabelFont, m_look.titleFont);
    // The grid lines belong to the axis's QCPGrid, which has separate pens for the sub-grid and
    // the zero line; those stay as they are.
    if (a.grid()->pen() != m_look.gridPen)
        a.grid()->setPen(m_look.gridPen);
}

} // namespace Norvak::Platform
