#pragma once
// A small banded report: a form of bands (page header, title with its chain
// of children, detail, sub-detail header, sub-detail, page footer) holding
// labels, memos, shapes, system data and charts. prepare() lays the report out
// once into one recorded picture per page; preview and print replay those.
#include <QColor>
#include <QFont>
#include <QPageSize>
#include <QPicture>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace Norvak::Platform {
class TChart;
}

namespace Norvak::Training {

// What the preview frame needs of a report: its pages, prepared once, drawn
// and printed on request. The print forms' reports are of this kind.
class PreviewReport {
public:
    virtual ~PreviewReport() = default;
    // Lays the pages out again from the current data.
    virtual void prepare() = 0;
    virtual int pageCount() const = 0;
    // The page size in points, orientation applied.
    virtual QSizeF pageSizePoints() const = 0;
    // What the page prints on inside its own margins, in points from the
    // page's top left.
    virtual QRectF contentRectPoints() const = 0;
    virtual bool landscape() const = 0;
    // The name of what it prints: the title its print jobs carry. Empty
    // when it has none.
    virtual QString jobTitle() const = 0;
    // Draws prepared page `index` (0-based) into `target` at one scale for
    // both directions, as large as fits, centred: never stretched.
    virtual void paintPage(QPainter& painter, int index, const QRectF& target) const = 0;
    // The prepared pages as they are now, in a copy of their own that
    // another thread may print while this report changes or goes.
    virtual std::unique_ptr<PreviewReport> copyPages() const = 0;
};

} // namespace Norvak::Training

namespace Norvak::Platform {

class ReportBand;
class ReportForm;

// Layout runs in pixels of 96 per inch; fonts are sized in pixels.
inline constexpr double REPORT_DPI = 96.0;
inline double mmToReport(double mm) {
    return mm * REPORT_DPI / 25.4;
}

// What printing needs to know while an element paints.
struct PrintState {
    int page = 1;
};

class ReportElement {
public:
    explicit ReportElement(const QRectF& rect) : m_rect(rect) {}
    virtual ~ReportElement() = default;
    ReportElement(const ReportElement&) = delete;
    ReportElement& operator=(const ReportElement&) = delete;

    // Position and size inside the band.
    QRectF rect() const { return m_rect; }
    void setRect(const QRectF& rect) { m_rect = rect; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    // The height this element needs; above rect().height() it grows the band.
    virtual double neededHeight() const { return m_rect.height(); }
    // Draws at `origin` (the band's top left on the page); texts are
    // reported through `text`.
    // Texts are reported with the element's rectangle and the drawn text's.
    using TextSink = std::function<void(const QString& text, const QRectF& rect, const QRectF& bounds)>;
    virtual void paint(QPainter& painter, const QPointF& origin, const PrintState& state,
                       const TextSink& text) const = 0;

private:
    QRectF m_rect;
    bool m_visible = true;
};

class RLabel : public ReportElement {
public:
    RLabel(const QRectF& rect, const QString& text, const QFont& font);
    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    QFont font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    void setColour(const QColor& colour) { m_colour = colour; }
    // A stretching label wraps its words over several lines, a word wider
    // than the label inside itself, and grows its band to hold them; a
    // plain one stays on its line.
    bool stretches() const { return m_stretch; }
    void setStretch(bool stretch) { m_stretch = stretch; }
    double neededHeight() const override;
    void paint(QPainter& painter, const QPointF& origin, const PrintState& state,
               const TextSink& text) const override;

protected:
    virtual QString shownText(const PrintState&) const { return m_text; }

private:
    QString m_text;
    QFont m_font;
    QColor m_colour = Qt::black;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_stretch = false;
};

// Several lines of text, wrapped; the band grows to hold them.
class RMemo : public RLabel {
public:
    RMemo(const QRectF& rect, const QString& text, const QFont& font);
};

class RShape : public ReportElement {
public:
    enum class Kind { Rectangle, HorizontalLine };
    RShape(const QRectF& rect, Kind kind, const QColor& pen, const QColor& brush = Qt::transparent);
    void paint(QPainter& painter, const QPointF& origin, const PrintState& state,
               const TextSink& text) const override;

private:
    Kind m_kind;
    QColor m_pen;
    QColor m_brush;
};

// The print date or the page number, after an optional prefix.
class RSysData : public RLabel {
public:
    enum class Kind { Date, PageNumber };
    // The date printed is the day the report is prepared.
    RSysData(const QRectF& rect, Kind kind, const QFont& font, const QString& prefix = {});

protected:
    QString shownText(const PrintState& state) const override;

private:
    Kind m_kind;
};

// A chart drawn into its rectangle when the band prints (not owned).
class RChart : public ReportElement {
public:
    RChart(const QRectF& rect, TChart* chart) : ReportElement(rect), m_chart(chart) {}
    TChart* chart() const { return m_chart; }
    void paint(QPainter& painter, const QPointF& origin, const PrintState& state,
               const TextSink& text) const override;

private:
    TChart* m_chart;
};

class ReportBand {
public:
    enum class Type { PageHeader, Title, Child, Detail, SubDetailHeader, SubDetail, PageFooter };
    // Called just before the band prints: fill its labels, change its height
    // or colour, or clear `print` to skip it.
    using BeforePrint = std::function<void(ReportBand& band, bool& print)>;

    ReportBand(Type type, double height) : m_type(type), m_height(height) {}
    ReportBand(const ReportBand&) = delete;
    ReportBand& operator=(const ReportBand&) = delete;

    Type type() const { return m_type; }
    double height() const { return m_height; }
    void setHeight(double height) { m_height = height; }
    // Invalid: the band is not filled.
    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour) { m_colour = colour; }
    // A line along the band's bottom edge, `width` pixels wide (0: none).
    void setBottomLine(double width) { m_bottomLine = width; }
    double bottomLine() const { return m_bottomLine; }
    BeforePrint beforePrint;

    template <class E, class... A> E* add(A&&... args) {
        auto element = std::make_unique<E>(std::forward<A>(args)...);
        E* raw = element.get();
        m_elements.push_back(std::move(element));
        return raw;
    }
    const std::vector<std::unique_ptr<ReportElement>>& elements() const { return m_elements; }
    // The band printed right after this one (a title's children).
    ReportBand* addChild(double height);
    ReportBand* child() const { return m_child.get(); }

    // The height the band takes with its growing elements.
    double layoutHeight() const;

private:
    Type m_type;
    double m_height;
    QColor m_colour;
    double m_bottomLine = 0.0;
    std::vector<std::unique_ptr<ReportElement>> m_elements;
    std::unique_ptr<ReportBand> m_child;
};

// What one prepared page holds besides its picture, for checks.
struct TextRun {
    QString text;
    QRectF rect;   // the element's, on the page, in layout pixels
    QRectF bounds; // what the drawn text covers, likewise
};
struct BandRun {
    ReportBand::Type type;
    QRectF rect;
    QColor colour;
    double bottomLine = 0.0;
};
struct ReportPage {
    QPicture picture;
    std::vector<TextRun> texts;
    std::vector<BandRun> bands;
};

class ReportForm : public Training::PreviewReport {
public:
    enum class Orientation { Portrait, Landscape };

    ReportForm();
    ~ReportForm() override;

    void setOrientation(Orientation orientation) { m_orientation = orientation; }
    Orientation orientation() const { return m_orientation; }
    // Margins in millimetres.
    void setMargins(double left, double top, double right, double bottom);
    // The page and the printable area in layout pixels.
    QSizeF pageSize() const;
    QRectF contentRect() const;

    ReportBand& pageHeader() { return band(m_pageHeader, ReportBand::Type::PageHeader); }
    ReportBand& title() { return band(m_title, ReportBand::Type::Title); }
    ReportBand& detail() { return band(m_detail, ReportBand::Type::Detail); }
    ReportBand& subDetailHeader() { return band(m_subHeader, ReportBand::Type::SubDetailHeader); }
    ReportBand& subDetail() { return band(m_subDetail, ReportBand::Type::SubDetail); }
    ReportBand& pageFooter() { return band(m_pageFooter, ReportBand::Type::PageFooter); }

    // The detail band prints once per master record, and after each the
    // sub-detail header and the sub-detail band once per sub-detail record
    // (the count is read after the detail band has printed). The header
    // keeps to the first row's page and heads again every page the rows
    // continue on.
    void setMasterCount(int count) { m_masterCount = count; }
    void setSubDetailCount(int count) { m_subCount = count; }
    // While preparing: the record being printed, from 1; 0 outside.
    int recordNumber() const { return m_record; }
    int subRecordNumber() const { return m_subRecord; }

    void prepare() override;
    int pageCount() const override { return static_cast<int>(m_pages.size()); }
    QSizeF pageSizePoints() const override;
    QRectF contentRectPoints() const override;
    bool landscape() const override { return m_orientation == Orientation::Landscape; }
    void setJobTitle(const QString& title) { m_jobTitle = title; }
    QString jobTitle() const override { return m_jobTitle; }
    void paintPage(QPainter& painter, int index, const QRectF& target) const override;
    std::unique_ptr<PreviewReport> copyPages() const override;
    const std::vector<ReportPage>& pages() const { return m_pages; }

private:
    ReportBand& band(std::unique_ptr<ReportBand>& slot, ReportBand::Type type);
    struct Layout;
    // `keepWith`: the height that must fit below the band on its page.
    void printBand(Layout& layout, ReportBand& band, bool repeatHeader, double keepWith = 0.0);
    void newPage(Layout& layout);

    Orientation m_orientation = Orientation::Portrait;
    double m_margins[4] = {10.0, 10.0, 10.0, 10.0};
    std::unique_ptr<ReportBand> m_pageHeader, m_title, m_detail, m_subHeader, m_subDetail, m_pageFooter;
    int m_masterCount = 0;
    int m_subCount = 0;
    int m_record = 0;
    int m_subRecord = 0;
    std::vector<ReportPage> m_pages;
    QString m_jobTitle;
};

// The paper a report goes on with `printer`: A4 where the printer has it,
// the printer's own paper where not. It asks the printing system, which may
// keep it waiting: never on the window's thread.
QPageSize reportPaper(const QPrinter& printer);

// Prints pages `first` to `last` (1-based, last 0: to the end) of a prepared
// report on `printer`, one sheet of `paper` a page, turned as the page is
// made. Each page is centred on it, at its true size when what it prints on
// lies inside the part of the sheet the printer can print, otherwise made
// smaller by one factor until it does. The job carries the report's title,
// the program's name when it has none. False, with an error-log line, when
// the printer refuses that set-up; false when it cannot start.
bool printReport(const Training::PreviewReport& report, QPrinter& printer, const QPageSize& paper, int first,
                 int last);
// The same on the report's paper for the printer (reportPaper).
bool printReport(const Training::PreviewReport& report, QPrinter& printer, int first, int last);

} // namespace Norvak::Platform
