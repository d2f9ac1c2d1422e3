/*
 * Prints a table of text rows on landscape pages, with column widths fitted to the texts at hand.
 * SetData stores the rows, asks for one detail record per row and measures the columns anew; the
 * widths then go alike to the header captions, the footer captions and the cells. One set of cell
 * labels serves all rows: before a record prints, the hook fills them from the stored row and
 * picks the band's colour. The constructor already sizes the columns from the captions and dates,
 * so the layout is complete without rows.
 */
#include "ui/reports/tfrmprintanalyzegrid.h"

#include "managers/analysis/gridrows.h"
#include "platform/widgets/designfont.h"
#include "platform/wincolour.h"
#include "toolkit/timelocale.h"

#include <QFontMetricsF>
#include <algorithm>
#include <numeric>

namespace Norvak::Training {

using Platform::ReportBand;
using Platform::RLabel;

// The cell at index c of a row prints under caption c, so this order must match that of the rows
// passed to SetData.
const std::array<const char*, TfrmPrintAnalyzeGrid::COLUMNS> TfrmPrintAnalyzeGrid::CAPTIONS = {
    "Name",      "Date",         "TE",     "Duration", "Distance", "Activity",  "Avg speed",
    "Max speed", "Energy cons.", "HR avg", "HR peak",  "HR below", "HR inside", "HR above"};

namespace {

constexpr double GRID_MARGIN_MM = 5.08;
constexpr double FRAME_WIDTH = 2.0;
constexpr double GRID_ROW_HEIGHT = 18.0;
constexpr double CAPTION_HEIGHT = 20.0;
constexpr double GRID_TITLE_HEIGHT = 28.0;
// A text stands this far inside its column on either side.
constexpr double CELL_PAD = 2.0;
// Red, green and blue are equal here, so the byte order of Windows colours makes no difference to
// this value.
constexpr std::uint32_t clSilver = 0x00C0C0C0;
// The name and the activity: free texts that share the room the others leave.
constexpr std::size_t NAME = 0;
// NAME and ACTIVITY are positions in CAPTIONS and have to move with it when a column is added
// before them.
constexpr std::size_t ACTIVITY = 5;

QFont gridPrintFont(bool bold = false, int pixels = 11) {
    return Platform::designFont(QStringLiteral("Trebuchet MS"), pixels, bold);
}

double textWidth(const QFont& font, const QString& text) {
    // Rounded up, so that a lost fraction of a pixel cannot make a text wrap that should just fit.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

// The widest date with its time the user's locale writes: every month, a
// two-digit day and times before and after noon.
double widestDate(const QFont& font) {
    const SwToolkit::TimeLocale locale;
    double widest = 0.0;
    for (std::int16_t month = 1; month <= 12; ++month)
        for (std::int16_t hour : {10, 22}) {
            // Every month has a 28th, so all twelve dates are valid; hours 10 and 22 both fill two
            // digits.
            const SwToolkit::time_type t{2026, month, 28, hour, 58, 58, 0};
            const std::string text = Grid::dateText(locale, SwToolkit::TimeTypeToDateTime(t));
            widest = std::max(widest, textWidth(font, QString::fromStdString(text)));
        }
    return widest;
}

std::array<RLabel*, TfrmPrintAnalyzeGrid::COLUMNS> addCaptions(ReportBand& band, double top) {
    // The captions start at x 0 without width; placeColumns later gives them both and keeps the
    // top and height set here.
    std::array<RLabel*, TfrmPrintAnalyzeGrid::COLUMNS> captions{};
    for (std::size_t c = 0; c < captions.size(); ++c)
        captions[c] =
            band.add<RLabel>(QRectF(0, top, 0, CAPTION_HEIGHT),
                             QString::fromLatin1(TfrmPrintAnalyzeGrid::CAPTIONS[c]), gridPrintFont(true));
    return captions;
}

} // namespace

TfrmPrintAnalyzeGrid::TfrmPrintAnalyzeGrid() {
    using Platform::ReportForm;
    m_report.setOrientation(ReportForm::Orientation::Landscape);
    m_report.setMargins(GRID_MARGIN_MM, GRID_MARGIN_MM, GRID_MARGIN_MM, GRID_MARGIN_MM);
    const double width = m_report.contentRect().width();

    ReportBand& header = m_report.pageHeader();
    header.setHeight(GRID_TITLE_HEIGHT + CAPTION_HEIGHT + FRAME_WIDTH);
    header.setBottomLine(FRAME_WIDTH);
    header.add<RLabel>(QRectF(0, 0, 400, GRID_TITLE_HEIGHT), QStringLiteral("NORVAK KELVADO ZOLT"),
                       gridPrintFont(true, 16));
    // The date ends at width - 140 and the page number starts at width - 120, so 20 pixels stay
    // free between them.
    auto* date = header.add<Platform::RSysData>(QRectF(width - 300, 0, 160, GRID_TITLE_HEIGHT),
                                                Platform::RSysData::Kind::Date, gridPrintFont());
    date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header
        .add<Platform::RSysData>(QRectF(width - 120, 0, 120, GRID_TITLE_HEIGHT),
                                 Platform::RSysData::Kind::PageNumber, gridPrintFont(),
                                 QStringLiteral("Page: "))
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_headerCaptions = addCaptions(header, GRID_TITLE_HEIGHT);

    ReportBand& detail = m_report.detail();
    detail.setHeight(GRID_ROW_HEIGHT);
    detail.setColour(Platform::fromWinColour(clSilver));
    for (std::size_t c = 0; c < m_labels.size(); ++c) {
        // The label is 16 high in a row of 18, which leaves one pixel of the row colour above and
        // below the text.
        m_labels[c] = detail.add<RLabel>(QRectF(0, 1, 0, GRID_ROW_HEIGHT - 2), QString(), gridPrintFont());
        // A text wider than its column wraps and its row grows, rather than
        // running into the next column.
        m_labels[c]->setStretch(true);
    }
    // Kept because the hook overwrites the band's colour row by row and needs the designed one
    // again.
    m_rowColor = detail.colour();
    detail.beforePrint = [this](ReportBand& band, bool& print) { pageDetailBeforePrint(band, print); };

    ReportBand& footer = m_report.pageFooter();
    footer.setHeight(CAPTION_HEIGHT + FRAME_WIDTH);
    m_footerCaptions = addCaptions(footer, FRAME_WIDTH);
    footer.add<Platform::RShape>(QRectF(0, 0, width, FRAME_WIDTH), Platform::RShape::Kind::Rectangle,
                                 Qt::black, Qt::black);
    // Has to come last: placing the columns uses the header, footer and cell labels, which must
    // all exist by then.
    sizeColumns();
}

void TfrmPrintAnalyzeGrid::SetData(std::vector<std::vector<std::string>> rows, const std::string& title) {
    m_rows = std::move(rows);
    m_report.setJobTitle(QString::fromStdString(title));
    // The record count must equal the number of stored rows, as the hook turns the record number
    // into an index.
    m_report.setMasterCount(static_cast<int>(m_rows.size()));
    sizeColumns();
}

void TfrmPrintAnalyzeGrid::sizeColumns() {
    const QFont cell = gridPrintFont();
    const QFont caption = gridPrintFont(true);
    // Each column's widest text: its caption, its cells, and for the date
    // any date the locale may write.
    std::array<double, COLUMNS> widest{};
    // Captions are measured in bold and cells in the plain font, just as they print.
    for (std::size_t c = 0; c < widest.size(); ++c)
        widest[c] = textWidth(caption, QString::fromLatin1(CAPTIONS[c]));
    widest[1] = std::max(widest[1], widestDate(cell));
    // Short rows are allowed, and cells beyond the last column are ignored.
    for (const auto& row : m_rows)
        for (std::size_t c = 0; c < std::min(row.size(), widest.size()); ++c)
            widest[c] = std::max(widest[c], textWidth(cell, QString::fromStdString(row[c])));

    const double total = m_report.contentRect().width();
    double fixed = 0.0;
    for (std::size_t c = 0; c < widest.size(); ++c) {
        // A widest text of 40 gives a column of 45; without the padding 41 remain for the text,
        // one pixel more than it needs.
        m_widths[c] = widest[c] + 2 * CELL_PAD + 1.0;
        if (c != NAME && c != ACTIVITY)
            fixed += m_widths[c];
    }
    // The name and the activity share the rest: each its half, or what it
    // needs when that is less, the other the remainder; they wrap in what
    // they get.
    const double rest = std::max(0.0, total - fixed);
    const double name = m_widths[NAME];
    const double activity = m_widths[ACTIVITY];
    // Both fit, so the spare room is halved: with 400 left, a name of 120 and an activity of 80
    // become 220 and 180.
    if (name + activity <= rest) {
        m_widths[NAME] = name + (rest - name - activity) / 2.0;
        m_widths[ACTIVITY] = rest - m_widths[NAME];
    } else if (name < rest / 2.0) {
        // With 300 left, a name of 100 and an activity of 260 become 100 and 200. The next branch
        // does the same with the roles exchanged.
        m_widths[ACTIVITY] = rest - name;
    } else if (activity < rest / 2.0) {
        m_widths[NAME] = rest - activity;
    } else {
        // This is also the case when the other columns use up the page: the rest is 0 and both
        // widths become 0.
        m_widths[NAME] = m_widths[ACTIVITY] = rest / 2.0;
    }
    placeColumns();
}

void TfrmPrintAnalyzeGrid::placeColumns() {
    double x = 0.0;
    for (std::size_t c = 0; c < m_widths.size(); ++c) {
        // A column of width 0 would otherwise get an inner width of -4.
        const double inner = std::max(0.0, m_widths[c] - 2 * CELL_PAD);
        // The three labels of a column get the same x and width, so captions and cells stay
        // aligned; top and height are left as built.
        for (RLabel* label : {m_headerCaptions[c], m_footerCaptions[c], m_labels[c]}) {
            const QRectF r = label->rect();
            label->setRect(QRectF(x + CELL_PAD, r.top(), inner, r.height()));
        }
        x += m_widths[c];
    }
}

void TfrmPrintAnalyzeGrid::pageDetailBeforePrint(ReportBand& band, bool& print) {
    // Record numbers count from 1, the stored rows from 0.
    const int r = m_report.recordNumber() - 1;
    if (r < 0 || r >= static_cast<int>(m_rows.size())) {
        print = false;
        return;
    }
    // Row 0 prints in the designed colour, row 1 in white, and so on in turn.
    band.setColour(r % 2 == 0 ? m_rowColor : QColor(Qt::white));
    const auto& cells = m_rows[static_cast<std::size_t>(r)];
    // Missing cells are set to empty on purpose: the labels are reused and would still show the
    // text of the row before.
    for (std::size_t c = 0; c < m_labels.size(); ++c)
        m_labels[c]->setText(c < cells.size() ? QString::fromStdString(cells[c]) : QString());
}

} // namespace Norvak::Training
