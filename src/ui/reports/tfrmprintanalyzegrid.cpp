#include "ui/reports/tfrmprintanalyzegrid.h"

#include "platform/widgets/designfont.h"
#include "platform/wincolour.h"

namespace Norvak::Training {

using Platform::ReportBand;
using Platform::RLabel;

const std::array<const char*, TfrmPrintAnalyzeGrid::COLUMNS> TfrmPrintAnalyzeGrid::CAPTIONS = {
    "Name",      "Date",         "TE",     "Duration", "Distance", "Activity",  "Avg speed",
    "Max speed", "Energy cons.", "HR avg", "HR peak",  "HR below", "HR inside", "HR above"};

namespace {

constexpr double MARGIN_MM = 5.08;
constexpr double FRAME_WIDTH = 2.0;
constexpr double ROW_HEIGHT = 18.0;
constexpr double CAPTION_HEIGHT = 20.0;
constexpr double TITLE_HEIGHT = 28.0;
constexpr std::uint32_t clSilver = 0x00C0C0C0;
// Column widths in layout pixels; together they fill the landscape page's
// width between the margins (1084 pixels).
constexpr std::array<double, TfrmPrintAnalyzeGrid::COLUMNS> WIDTHS = {108, 90, 40, 70, 70, 110, 75,
                                                                      75,  85, 60, 60, 80, 80,  80};

QFont printFont(bool bold = false, int pixels = 11) {
    return Platform::designFont(QStringLiteral("Trebuchet MS"), pixels, bold);
}

void addCaptions(ReportBand& band, double top) {
    double x = 0.0;
    for (int c = 0; c < TfrmPrintAnalyzeGrid::COLUMNS; ++c) {
        band.add<RLabel>(QRectF(x + 2, top, WIDTHS[static_cast<std::size_t>(c)] - 4, CAPTION_HEIGHT),
                         QString::fromLatin1(TfrmPrintAnalyzeGrid::CAPTIONS[static_cast<std::size_t>(c)]),
                         printFont(true));
        x += WIDTHS[static_cast<std::size_t>(c)];
    }
}

} // namespace

TfrmPrintAnalyzeGrid::TfrmPrintAnalyzeGrid() {
    using Platform::ReportForm;
    m_report.setOrientation(ReportForm::Orientation::Landscape);
    m_report.setMargins(MARGIN_MM, MARGIN_MM, MARGIN_MM, MARGIN_MM);
    const double width = m_report.contentRect().width();

    ReportBand& header = m_report.pageHeader();
    header.setHeight(TITLE_HEIGHT + CAPTION_HEIGHT + FRAME_WIDTH);
    header.setBottomLine(FRAME_WIDTH);
    header.add<RLabel>(QRectF(0, 0, 400, TITLE_HEIGHT), QStringLiteral("NORVAK KELVADO ZOLT"),
                       printFont(true, 16));
    auto* date = header.add<Platform::RSysData>(QRectF(width - 300, 0, 160, TITLE_HEIGHT),
                                                Platform::RSysData::Kind::Date, printFont());
    date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header
        .add<Platform::RSysData>(QRectF(width - 120, 0, 120, TITLE_HEIGHT),
                                 Platform::RSysData::Kind::PageNumber, printFont(), QStringLiteral("Page: "))
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addCaptions(header, TITLE_HEIGHT);

    ReportBand& detail = m_report.detail();
    detail.setHeight(ROW_HEIGHT);
    detail.setColour(Platform::fromWinColour(clSilver));
    double x = 0.0;
    for (int c = 0; c < COLUMNS; ++c) {
        m_labels[static_cast<std::size_t>(c)] =
            detail.add<RLabel>(QRectF(x + 2, 1, WIDTHS[static_cast<std::size_t>(c)] - 4, ROW_HEIGHT - 2),
                               QString(), printFont());
        x += WIDTHS[static_cast<std::size_t>(c)];
    }
    m_rowColor = detail.colour();
    detail.beforePrint = [this](ReportBand& band, bool& print) { pageDetailBeforePrint(band, print); };

    ReportBand& footer = m_report.pageFooter();
    footer.setHeight(CAPTION_HEIGHT + FRAME_WIDTH);
    addCaptions(footer, FRAME_WIDTH);
    footer.add<Platform::RShape>(QRectF(0, 0, width, FRAME_WIDTH), Platform::RShape::Kind::Rectangle,
                                 Qt::black, Qt::black);
}

void TfrmPrintAnalyzeGrid::SetData(std::vector<std::vector<std::string>> rows) {
    m_rows = std::move(rows);
    m_report.setMasterCount(static_cast<int>(m_rows.size()));
}

void TfrmPrintAnalyzeGrid::pageDetailBeforePrint(ReportBand& band, bool& print) {
    const int r = m_report.recordNumber() - 1;
    if (r < 0 || r >= static_cast<int>(m_rows.size())) {
        print = false;
        return;
    }
    band.setColour(r % 2 == 0 ? m_rowColor : QColor(Qt::white));
    // Only the activity wraps; its row grows with it.
    m_labels[5]->setStretch(true);
    const auto& cells = m_rows[static_cast<std::size_t>(r)];
    for (std::size_t c = 0; c < m_labels.size(); ++c)
        m_labels[c]->setText(c < cells.size() ? QString::fromStdString(cells[c]) : QString());
}

} // namespace Norvak::Training
