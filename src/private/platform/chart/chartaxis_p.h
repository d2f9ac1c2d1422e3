#pragma once
// Private to src/platform/chart: not for other folders. An axis' side of the
// plot: the plot's axis it draws with, and what its last labelling left.
#include "platform/chart/chartaxis.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>
#include <vector>

class QCPAxis;

namespace Norvak::Platform {

struct TChartAxis::Drawing {
    explicit Drawing(QCPAxis* plotAxis) : axis(plotAxis) {}

    QCPAxis* const axis;
    // The names shortened at the last labelling: where each stands along
    // the axis, the pixels it takes there and the whole name.
    struct Shortened {
        double pixel;
        double extent;
        QString whole;
    };
    std::vector<Shortened> shortened;
    // The plot's length along the axis when its labels were last chosen.
    int labelledLength = -1;
    // The boxes of labels measured in `measuredFont`: the label hooks
    // measure the same few texts at every layout, and text layout is dear.
    QFont measuredFont;
    QHash<QString, QRect> measured;
};

} // namespace Norvak::Platform
