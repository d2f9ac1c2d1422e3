#include "platform/report/report.h"

#include "platform/chart/chart.h"
#include "platform/programtitle.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <QByteArray>
#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace Norvak::Platform {

namespace {
constexpr double A4_WIDTH_MM = 210.0;
constexpr double A4_HEIGHT_MM = 297.0;
constexpr double POINTS_PER_INCH = 72.0;

// Lays `layout` out in lines of `width`, broken between words, and inside
// a word only where the word alone is wider than a line; answers the height.
double wrapLines(QTextLayout& layout, double width) {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double y = 0.0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0.0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

RLabel::RLabel(const QRectF& rect, const QString& text, const QFont& font)
    : ReportElement(rect), m_text(text), m_font(font) {}

double RLabel::neededHeight() const {
    if (!m_stretch || m_text.isEmpty())
        return rect().height();
    QTextLayout layout(m_text, m_font);
    return std::max(rect().height(), std::ceil(wrapLines(layout, rect().width())));
}

void RLabel::paint(QPainter& painter, const QPointF& origin, const PrintState& state,
                   const TextSink& text) const {
    const QString shown = shownText(state);
    QRectF r = rect().translated(origin);
    painter.setFont(m_font);
    painter.setPen(m_colour);
    QRectF bounds;
    if (m_stretch) {
        r.setHeight(neededHeight());
        QTextLayout layout(shown, m_font);
        wrapLines(layout, r.width());
        layout.draw(&painter, r.topLeft());
        for (int i = 0; i < layout.lineCount(); ++i)
            bounds |= layout.lineAt(i).naturalTextRect().translated(r.topLeft());
    } else {
        painter.drawText(r, static_cast<int>(m_alignment), shown, &bounds);
    }
    if (!shown.isEmpty() && text)
        text(shown, r, bounds);
}

RMemo::RMemo(const QRectF& rect, const QString& text, const QFont& font) : RLabel(rect, text, font) {
    setStretch(true);
}

RShape::RShape(const QRectF& rect, Kind kind, const QColor& pen, const QColor& brush)
    : ReportElement(rect), m_kind(kind), m_pen(pen), m_brush(brush) {}

void RShape::paint(QPainter& painter, const QPointF& origin, const PrintState&, const TextSink&) const {
    const QRectF r = rect().translated(origin);
    painter.setPen(QPen(m_pen, 1.0));
    if (m_kind == Kind::HorizontalLine) {
        painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        return;
    }
    painter.setBrush(m_brush);
    painter.drawRect(r);
    painter.setBrush(Qt::NoBrush);
}

RSysData::RSysData(const QRectF& rect, Kind kind, const QFont& font, const QString& prefix)
    : RLabel(rect, prefix, font), m_kind(kind) {}

QString RSysData::shownText(const PrintState& state) const {
    if (m_kind == Kind::PageNumber)
        return text() + QString::number(state.page);
    return text() + QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
}

void RChart::paint(QPainter& painter, const QPointF& origin, const PrintState&, const TextSink&) const {
    if (m_chart)
        m_chart->paintOn(painter, rect().translated(origin));
}

ReportBand* ReportBand::addChild(double height) {
    if (!m_child)
        m_child = std::make_unique<ReportBand>(Type::Child, height);
    return m_child.get();
}

double ReportBand::layoutHeight() const {
    double height = m_height;
    for (const auto& element : m_elements)
        if (element->visible() && element->neededHeight() > element->rect().height())
            height = std::max(height, element->rect().top() + element->neededHeight() +
                                          (m_height - element->rect().bottom()));
    return height;
}

ReportForm::ReportForm() = default;
ReportForm::~ReportForm() = default;

void ReportForm::setMargins(double left, double top, double right, double bottom) {
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
}

QSizeF ReportForm::pageSize() const {
    const QSizeF portrait(mmToReport(A4_WIDTH_MM), mmToReport(A4_HEIGHT_MM));
    return landscape() ? portrait.transposed() : portrait;
}

QSizeF ReportForm::pageSizePoints() const {
    return pageSize() * (POINTS_PER_INCH / REPORT_DPI);
}

QRectF ReportForm::contentRectPoints() const {
    const QRectF content = contentRect();
    const double toPoints = POINTS_PER_INCH / REPORT_DPI;
    return QRectF(content.topLeft() * toPoints, content.size() * toPoints);
}

QRectF ReportForm::contentRect() const {
    const QSizeF size = pageSize();
    const double left = mmToReport(m_margins[0]);
    const double top = mmToReport(m_margins[1]);
    return QRectF(left, top, size.width() - left - mmToReport(m_margins[2]),
                  size.height() - top - mmToReport(m_margins[3]));
}

ReportBand& ReportForm::band(std::unique_ptr<ReportBand>& slot, ReportBand::Type type) {
    if (!slot)
        slot = std::make_unique<ReportBand>(type, 0.0);
    return *slot;
}

struct ReportForm::Layout {
    QRectF content;
    double footerTop = 0.0;
    double y = 0.0;
    ReportPage* page = nullptr;
    std::optional<QPainter> painter;
};

void ReportForm::newPage(Layout& layout) {
    if (m_pageFooter) {
        const double savedY = layout.y;
        layout.y = layout.footerTop;
        printBand(layout, *m_pageFooter, false);
        layout.y = savedY;
    }
    layout.painter->end();
    layout.painter.reset();
    m_pages.emplace_back();
    layout.page = &m_pages.back();
    layout.painter.emplace(&layout.page->picture);
    layout.y = layout.content.top();
    if (m_pageHeader)
        printBand(layout, *m_pageHeader, false);
}

void ReportForm::printBand(Layout& layout, ReportBand& band, bool repeatHeader, double keepWith) {
    bool print = true;
    if (band.beforePrint)
        band.beforePrint(band, print);
    if (!print)
        return;
    const double height = band.layoutHeight();
    // A band that does not fit opens a new page under the header; a band
    // taller than a whole page prints cut rather than looping.
    if (repeatHeader && layout.y + height + keepWith > layout.footerTop && layout.y > layout.content.top()) {
        newPage(layout);
        // Rows continued on a new page come under their captions again.
        if (band.type() == ReportBand::Type::SubDetail && m_subHeader)
            printBand(layout, *m_subHeader, false);
    }
    const QRectF rect(layout.content.left(), layout.y, layout.content.width(), height);
    QPainter& painter = *layout.painter;
    if (band.colour().isValid())
        painter.fillRect(rect, band.colour());
    const PrintState state{pageCount()};
    ReportPage* page = layout.page;
    const auto addText = [page](const QString& text, const QRectF& r, const QRectF& bounds) {
        page->texts.push_back({text, r, bounds});
    };
    for (const auto& element : band.elements())
        if (element->visible())
            element->paint(painter, rect.topLeft(), state, addText);
    if (band.bottomLine() > 0.0) {
        painter.setPen(QPen(Qt::black, band.bottomLine()));
        const double lineY = rect.bottom() - band.bottomLine() / 2.0;
        painter.drawLine(QPointF(rect.left(), lineY), QPointF(rect.right(), lineY));
    }
    page->bands.push_back({band.type(), rect, band.colour(), band.bottomLine()});
    layout.y += height;
    if (band.child())
        printBand(layout, *band.child(), repeatHeader);
}

void ReportForm::prepare() {
    m_pages.clear();
    Layout layout;
    layout.content = contentRect();
    layout.footerTop = layout.content.bottom() - (m_pageFooter ? m_pageFooter->height() : 0.0);
    m_pages.emplace_back();
    layout.page = &m_pages.back();
    layout.painter.emplace(&layout.page->picture);
    layout.y = layout.content.top();
    m_record = 0;
    m_subRecord = 0;
    if (m_pageHeader)
        printBand(layout, *m_pageHeader, false);
    if (m_title)
        printBand(layout, *m_title, true);
    for (int r = 1; r <= m_masterCount; ++r) {
        m_record = r;
        m_subRecord = 0;
        if (m_detail)
            printBand(layout, *m_detail, true);
        if (m_subDetail && m_subCount > 0) {
            if (m_subHeader)
                printBand(layout, *m_subHeader, true, m_subDetail->height());
            for (int s = 1; s <= m_subCount; ++s) {
                m_subRecord = s;
                printBand(layout, *m_subDetail, true);
            }
        }
    }
    m_record = 0;
    m_subRecord = 0;
    if (m_pageFooter) {
        layout.y = layout.footerTop;
        printBand(layout, *m_pageFooter, false);
    }
    layout.painter->end();
}

namespace {

// Draws a page of `size` (layout pixels) recorded in `picture` into
// `target` at one scale for both directions, as large as fits, centred.
void paintPicture(QPainter& painter, const QPicture& picture, const QSizeF& size, const QRectF& target) {
    if (target.isEmpty())
        return;
    const double scale = std::min(target.width() / size.width(), target.height() / size.height());
    const QSizeF drawn = size * scale;
    painter.save();
    painter.translate(target.center() - QPointF(drawn.width() / 2.0, drawn.height() / 2.0));
    // A picture replays scaled from its own resolution to the device's; the
    // target already is in device units, so that scaling is taken out.
    const QPaintDevice* device = painter.device();
    const double dpiX = device ? device->logicalDpiX() / REPORT_DPI : 1.0;
    const double dpiY = device ? device->logicalDpiY() / REPORT_DPI : 1.0;
    painter.scale(scale / dpiX, scale / dpiY);
    painter.drawPicture(QPointF(0, 0), picture);
    painter.restore();
}

// A report's prepared pages, copied. A picture replays through a read
// position it keeps, and copies of a picture share it, so two threads must
// never replay the same one: the copy keeps each page's recorded data, which
// threads may share, and replays it through a picture of its own.
class PagesCopy : public Training::PreviewReport {
public:
    explicit PagesCopy(const ReportForm& form)
        : m_pageSize(form.pageSize()), m_sizePoints(form.pageSizePoints()),
          m_contentPoints(form.contentRectPoints()), m_landscape(form.landscape()), m_title(form.jobTitle()) {
        for (const ReportPage& page : form.pages())
            m_pages.emplace_back(page.picture.data(), static_cast<qsizetype>(page.picture.size()));
    }
    void prepare() override {}
    int pageCount() const override { return static_cast<int>(m_pages.size()); }
    QSizeF pageSizePoints() const override { return m_sizePoints; }
    QRectF contentRectPoints() const override { return m_contentPoints; }
    bool landscape() const override { return m_landscape; }
    QString jobTitle() const override { return m_title; }
    void paintPage(QPainter& painter, int index, const QRectF& target) const override {
        if (index < 0 || index >= pageCount())
            return;
        const QByteArray& data = m_pages[static_cast<std::size_t>(index)];
        QPicture picture;
        picture.setData(data.constData(), static_cast<uint>(data.size()));
        paintPicture(painter, picture, m_pageSize, target);
    }
    std::unique_ptr<PreviewReport> copyPages() const override { return std::make_unique<PagesCopy>(*this); }

private:
    QSizeF m_pageSize;
    QSizeF m_sizePoints;
    QRectF m_contentPoints;
    bool m_landscape;
    QString m_title;
    std::vector<QByteArray> m_pages;
};

} // namespace

void ReportForm::paintPage(QPainter& painter, int index, const QRectF& target) const {
    if (index >= 0 && index < pageCount())
        paintPicture(painter, m_pages[static_cast<std::size_t>(index)].picture, pageSize(), target);
}

std::unique_ptr<Training::PreviewReport> ReportForm::copyPages() const {
    return std::make_unique<PagesCopy>(*this);
}

namespace {

// Where a page of `pageSize` goes on a sheet of `paper` whose printable part
// is `printable`, all in points: centred on the sheet, at its true size when
// what it prints on (`content`, from the page's top left) lies inside the
// printable part, otherwise made smaller by one factor until it does. Empty
// when no size fits.
QRectF placePage(const QSizeF& pageSize, const QRectF& content, const QRectF& paper,
                 const QRectF& printable) {
    if (pageSize.isEmpty() || content.isEmpty() || paper.isEmpty() || printable.isEmpty())
        return {};
    // How far the content reaches from the page's centre on each side, and
    // how far the printer can print from the sheet's centre on that side.
    const QPointF pageCentre(pageSize.width() / 2.0, pageSize.height() / 2.0);
    const QPointF sheetCentre = paper.center();
    const double reach[] = {pageCentre.x() - content.left(), content.right() - pageCentre.x(),
                            pageCentre.y() - content.top(), content.bottom() - pageCentre.y()};
    const double room[] = {sheetCentre.x() - printable.left(), printable.right() - sheetCentre.x(),
                           sheetCentre.y() - printable.top(), printable.bottom() - sheetCentre.y()};
    double scale = 1.0;
    for (std::size_t side = 0; side < 4; ++side)
        if (reach[side] > 0.0)
            scale = std::min(scale, room[side] / reach[side]);
    if (!(scale > 0.0))
        return {};
    const QSizeF size = pageSize * scale;
    return QRectF(sheetCentre - QPointF(size.width() / 2.0, size.height() / 2.0), size);
}

} // namespace

// A printer that lists no sizes takes any.
QPageSize reportPaper(const QPrinter& printer) {
    const QPageSize a4(QPageSize::A4);
    const QPrinterInfo info(printer);
    if (info.isNull())
        return a4;
    const QList<QPageSize> sizes = info.supportedPageSizes();
    if (sizes.isEmpty() ||
        std::any_of(sizes.begin(), sizes.end(), [&a4](const QPageSize& s) { return s.isEquivalentTo(a4); }))
        return a4;
    const QPageSize own = info.defaultPageSize();
    return own.isValid() ? own : sizes.front();
}

namespace {

// What the printer cannot print at each edge of the sheet as it lies, in
// points. Printers give these for the upright sheet whatever the
// orientation; on a turned sheet each edge takes the larger of the two edges
// it may have come from, as the way a printer turns the sheet is not known.
QMarginsF unprintableEdges(const QPrinter& printer) {
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    const QMarginsF upright = layout.minimumMargins();
    if (layout.orientation() == QPageLayout::Portrait)
        return upright;
    const double sides = std::max(upright.top(), upright.bottom());
    const double ends = std::max(upright.left(), upright.right());
    return QMarginsF(sides, ends, sides, ends);
}

// Sets `printer` up for the report's pages, the whole sheet as the drawing
// area; false, with an error-log line, when the printer refuses any of it.
bool setUpPrinterPage(const Training::PreviewReport& report, QPrinter& printer, const QPageSize& paper) {
    const QPageLayout::Orientation orientation =
        report.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Set one by one: Qt refuses a whole layout at once when any part of it
    // (margins below the printer's least) is out of the printer's reach.
    printer.setFullPage(true);
    const bool oriented = printer.setPageOrientation(orientation);
    const bool sized = printer.setPageSize(paper);
    const QPageLayout taken = printer.pageLayout();
    if (VERIFY(oriented && sized && taken.orientation() == orientation &&
               taken.pageSize().isEquivalentTo(paper) && taken.mode() == QPageLayout::FullPageMode))
        return true;
    DebugTrace() << "Print: the printer \"" << printer.printerName().toStdString().c_str()
                 << "\" refused the page set-up " << paper.key().toStdString().c_str()
                 << (report.landscape() ? " landscape" : " portrait") << "\n";
    return false;
}

} // namespace

bool printReport(const Training::PreviewReport& report, QPrinter& printer, int first, int last) {
    return printReport(report, printer, reportPaper(printer), first, last);
}

bool printReport(const Training::PreviewReport& report, QPrinter& printer, const QPageSize& paper, int first,
                 int last) {
    const int count = report.pageCount();
    first = std::max(first, 1);
    last = (last <= 0 || last > count) ? count : last;
    if (!setUpPrinterPage(report, printer, paper))
        return false;
    // The title the printer's queue lists the job by (and a PDF printer
    // names its file after).
    const QString title = report.jobTitle().trimmed();
    printer.setDocName(title.isEmpty() ? PROGRAM_TITLE : title);
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    const QRectF sheet = layout.fullRect(QPageLayout::Point);
    const QRectF place = placePage(report.pageSizePoints(), report.contentRectPoints(), sheet,
                                   sheet.marginsRemoved(unprintableEdges(printer)));
    if (!VERIFY(!place.isEmpty()))
        return false;
    // With the whole sheet as drawing area, device pixels count from the
    // sheet's top left.
    const double toDevice = printer.resolution() / POINTS_PER_INCH;
    const QRectF target(place.topLeft() * toDevice, place.size() * toDevice);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        report.paintPage(painter, page - 1, target);
    }
    painter.end();
    return true;
}

} // namespace Norvak::Platform
