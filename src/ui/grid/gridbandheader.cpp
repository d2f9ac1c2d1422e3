/*
 * Draws a horizontal header of two rows, with band captions standing above the column captions.
 * sizeHint and sectionSizeFromContents reserve the double height, and paintSection moves a section
 * down into its lower half. paintEvent lets the base class draw the sections first, then collects
 * the pixel span of each band from the model's band number and paints the bands on top, so the
 * order of those two passes matters.
 */
#include "ui/grid/gridbandheader.h"

#include "ui/grid/gridtablemodel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <map>

namespace Norvak::Training {

GridBandHeader::GridBandHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsMovable(false);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
}

// Text height plus 6 pixels: a font 14 pixels high gives a band of 20 and a header of 40.
int GridBandHeader::bandHeight() const {
    return fontMetrics().height() + 6;
}

QSize GridBandHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(2 * bandHeight());
    return size;
}

QSize GridBandHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    size.setHeight(2 * bandHeight());
    return size;
}

void GridBandHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The column caption takes the lower half; the bands are painted over
    // the upper half once every section is drawn.
    QRect lower = rect;
    lower.setTop(rect.top() + bandHeight());
    QHeaderView::paintSection(painter, lower, logicalIndex);
}

void GridBandHeader::paintEvent(QPaintEvent* e) {
    QHeaderView::paintEvent(e);
    if (!model())
        return;
    // The span of each band over the columns it shows, in viewport pixels.
    std::map<int, std::pair<int, int>> spans;
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i) || sectionSize(i) == 0)
            continue;
        const int band = model()->headerData(i, Qt::Horizontal, GridTableModel::BandRole).toInt();
        const int left = sectionViewportPosition(i);
        const int right = left + sectionSize(i);
        auto [it, added] = spans.emplace(band, std::make_pair(left, right));
        // Columns of one band at 0 to 40 and 40 to 100 end up as the single span 0 to 100.
        if (!added) {
            it->second.first = std::min(it->second.first, left);
            it->second.second = std::max(it->second.second, right);
        }
    }
    QPainter painter(viewport());
    for (const auto& [band, span] : spans) {
        const QRect bandRect(span.first, 0, span.second - span.first, bandHeight());
        if (!bandRect.intersects(e->rect()))
            continue;
        // The first shown column speaks for its band. One is found here, because a band gets a
        // span only through a shown column.
        int first = -1;
        for (int i = 0; i < count() && first < 0; ++i)
            if (!isSectionHidden(i) &&
                model()->headerData(i, Qt::Horizontal, GridTableModel::BandRole).toInt() == band)
                first = i;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = bandRect;
        opt.section = first;
        opt.position = QStyleOptionHeader::Middle;
        opt.textAlignment = Qt::AlignCenter;
        // The caption stays in sight while a wide band scrolls.
        QRect shown = bandRect.intersected(viewport()->rect());
        opt.text = model()->headerData(first, Qt::Horizontal, GridTableModel::BandCaptionRole).toString();
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &painter, this);
        // The section frame covers the whole band but the label only its visible part: a band from
        // -200 to 300 has its caption centred between 0 and 300.
        QStyleOptionHeader label = opt;
        label.rect = shown;
        style()->drawControl(QStyle::CE_HeaderLabel, &label, &painter, this);
    }
}

} // namespace Norvak::Training
