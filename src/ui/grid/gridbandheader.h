#pragma once
// The analysis grid's header: two rows, the band captions above the column
// captions. A band spans the shown columns it holds.
#include <QHeaderView>

namespace Norvak::Training {

class GridBandHeader : public QHeaderView {
public:
    explicit GridBandHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    int bandHeight() const;
};

} // namespace Norvak::Training
