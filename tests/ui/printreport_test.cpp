#include "common/chartaccess.h"
#include "common/cupsprinters.h"
#include "common/eventloop.h"
#include "common/paintedlabels.h"
#include "common/pdfprinters.h"
#include "common/tempfolder.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpie.h"
#include "platform/report/report.h"
#include "platform/wincolour.h"
#include "reportchartcheck.h"
#include "toolkit/datetime.h"
#include "ui/reports/tfrmpintuserreport.h"
#include "ui/reports/ttfraprintreport.h"
#include "uitestapp.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace Norvak::Training {
namespace {

using Test::bandsOf;
using Test::countText;

using Platform::ReportBand;
using Platform::ReportPage;
using Test::PaintedText;

// Colours as the charts take them, 0x00BBGGRR.
constexpr std::uint32_t ZONE_ABOVE = 0x000000CC; // 204, 0, 0
constexpr std::uint32_t TE_CLASS3 = 13732173;    // 77, 137, 209

PrintSeries series(std::vector<double> x, std::vector<double> y, std::vector<std::string> labels,
                   std::vector<std::uint32_t> colours) {
    return PrintSeries{std::move(x), std::move(y), std::move(labels), std::move(colours)};
}

// Ten hours in class 3, the longest; classes at y 1 to 5.
PrintSeries teSeries() {
    return series({1800, 0, 36000, 7200, 0}, {1, 2, 3, 4, 5},
                  {"1  logs", "0  logs", "4  logs", "2  logs", "0  logs"},
                  {15850956, 14592896, TE_CLASS3, 12474112, 6579455});
}

// Ten hours above the zones, the most.
PrintSeries zonesSeries() {
    return series({0, 1, 2, 3, 4}, {600, 3600, 7200, 1800, 36000},
                  {"HR Below", "Zone 1", "Zone 2", "Zone 3", "HR Above"},
                  {0x00BE5700, 0x0072DC9A, 0x0034A94E, 0x00096309, ZONE_ABOVE});
}

PrintSeries activitiesSeries() {
    return series({0, 1}, {300, 120}, {"Running", "Cycling"}, {0x000000FF, 0x0000FF00});
}

std::map<int, std::string> allTexts() {
    return {{0, "7"},     {1, "12:34:56,7"}, {2, "4321"}, {3, "123.45"},
            {4, "67.89"}, {5, "45.60"},      {6, "9.96"}, {7, "km"}};
}

class PrintReportTest : public Test::UiTest {
protected:
    void fill(const std::map<int, std::string>& texts = allTexts()) {
        form.SetData("Monthly report for March 2007", teSeries(), zonesSeries(), activitiesSeries(), texts);
        form.QRep().prepare();
    }
    const ReportPage& page() { return form.QRep().pages().at(0); }

    // The labels of an axis of a printed chart as the print draws them, at
    // the size the chart takes on the page.
    std::vector<PaintedText> printedLabels(Platform::TChart& chart, const Platform::TChartAxis& axis) {
        for (const auto& element : form.QRep().detail().elements()) {
            const auto* printed = dynamic_cast<const Platform::RChart*>(element.get());
            if (!printed || printed->chart() != &chart)
                continue;
            const QSize size(static_cast<int>(std::lround(printed->rect().width())),
                             static_cast<int>(std::lround(printed->rect().height())));
            return Norvak::Test::tickLabelsOf(Norvak::Test::paintedForPrint(chart, size),
                                              *Norvak::Test::plotAxisOf(axis));
        }
        ADD_FAILURE() << "the chart is not on the page";
        return {};
    }

    TfrmPintUserReport form;
};

TEST_F(PrintReportTest, OneLandscapePageWithTitleOverviewAndTheThreeCharts) {
    fill();
    ASSERT_EQ(form.QRep().pageCount(), 1);
    EXPECT_TRUE(form.QRep().landscape());
    EXPECT_GT(form.QRep().pageSize().width(), form.QRep().pageSize().height());
    const ReportPage& p = page();
    ASSERT_EQ(bandsOf(p, ReportBand::Type::PageHeader).size(), 1u);
    ASSERT_EQ(bandsOf(p, ReportBand::Type::Detail).size(), 1u);
    const QRectF detail = bandsOf(p, ReportBand::Type::Detail)[0].rect;
    EXPECT_LE(detail.bottom(), form.QRep().contentRect().bottom());
    for (const char* text : {"NORVAK KELVADO ZOLT", "Monthly report for March 2007", "OVERVIEW", "Total logs",
                             "Total duration", "Distance", "Bike Vrex", "Foot Vrex", "GPS Vrex",
                             "Energy consumption", "Training Effect", "Heart Rate zones", "Activities"})
        EXPECT_EQ(countText(p, text), 1) << text;
    // Each figure stands on its caption's line, right of it.
    const std::pair<const char*, const char*> lines[] = {
        {"Total logs", "7"},    {"Total duration", "12:34:56,7"}, {"Energy consumption", "4321"},
        {"Distance", "123.45"}, {"Bike Vrex", "67.89"},           {"Foot Vrex", "45.60"},
        {"GPS Vrex", "9.96"}};
    for (const auto& [caption, value] : lines) {
        const Platform::TextRun* c = nullptr;
        const Platform::TextRun* v = nullptr;
        for (const auto& run : p.texts) {
            if (run.text == caption)
                c = &run;
            if (run.text == value)
                v = &run;
        }
        ASSERT_TRUE(c && v) << caption;
        EXPECT_DOUBLE_EQ(c->rect.top(), v->rect.top()) << caption;
        EXPECT_GT(v->rect.left(), c->rect.right()) << caption;
        EXPECT_TRUE(detail.contains(v->rect)) << caption;
    }
    // The distance unit follows each of the four distances.
    EXPECT_EQ(countText(p, "km"), 4);
    for (Platform::RLabel* unit : {form.lblToUnit, form.lblBikeUnit, form.lblFootUnit, form.lblGPSUnit})
        EXPECT_EQ(unit->text(), "km");
}

struct MissingKeyCase {
    int key;
    std::vector<Platform::RLabel * TfrmPintUserReport::*> empty;
};

TEST_F(PrintReportTest, AMissingKeyPrintsItsLabelsEmpty) {
    const MissingKeyCase cases[] = {
        {7,
         {&TfrmPintUserReport::lblToUnit, &TfrmPintUserReport::lblBikeUnit, &TfrmPintUserReport::lblFootUnit,
          &TfrmPintUserReport::lblGPSUnit}},
        {2, {&TfrmPintUserReport::lblEnergy}},
        {0, {&TfrmPintUserReport::lblCount}},
        {6, {&TfrmPintUserReport::lblGPS}},
    };
    for (const auto& c : cases) {
        auto texts = allTexts();
        const std::string dropped = texts.at(c.key);
        texts.erase(c.key);
        fill(texts);
        for (auto member : c.empty)
            EXPECT_TRUE((form.*member)->text().isEmpty()) << c.key;
        EXPECT_EQ(countText(page(), QString::fromStdString(dropped)), 0) << c.key;
        // The other figures still print.
        for (const auto& [key, text] : texts)
            EXPECT_GE(countText(page(), QString::fromStdString(text)), 1) << c.key << " " << key;
    }
}

TEST_F(PrintReportTest, TheSeriesAreCopiedWithLabelsAndColours) {
    fill();
    const PrintSeries expected[3] = {teSeries(), zonesSeries(), activitiesSeries()};
    const Platform::TChartSeries* copies[3] = {form.serTE(), form.serZones(), form.serActs()};
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(copies[s]->count(), static_cast<int>(expected[s].x.size())) << s;
        for (int i = 0; i < copies[s]->count(); ++i) {
            const auto n = static_cast<std::size_t>(i);
            EXPECT_EQ(copies[s]->point(i).x, expected[s].x[n]) << s << "," << i;
            EXPECT_EQ(copies[s]->point(i).y, expected[s].y[n]) << s << "," << i;
            EXPECT_EQ(copies[s]->point(i).label.toStdString(), expected[s].label[n]) << s << "," << i;
            EXPECT_EQ(copies[s]->point(i).colour, expected[s].colour[n]) << s << "," << i;
        }
    }
    // A later request replaces the points; an empty period fixes the time axes to 0..1.
    form.SetData("Weekly report", PrintSeries{}, PrintSeries{}, PrintSeries{}, {});
    EXPECT_EQ(form.serTE()->count(), 0);
    EXPECT_EQ(form.serActs()->count(), 0);
    EXPECT_FALSE(form.ChartTE()->bottomAxis().automatic());
    EXPECT_DOUBLE_EQ(form.ChartTE()->bottomAxis().maximum(), 1.0);
    EXPECT_FALSE(form.zonesAxis()->automatic());
    EXPECT_DOUBLE_EQ(form.zonesAxis()->maximum(), 1.0);
    form.QRep().prepare();
    EXPECT_EQ(countText(page(), "Weekly report"), 1);
    EXPECT_EQ(countText(page(), "Monthly report for March 2007"), 0);
}

TEST_F(PrintReportTest, TrainingEffectAxisTexts) {
    fill();
    Platform::TChartAxis& classes = form.ChartTE()->leftAxis();
    const std::pair<double, const char*> cases[] = {{1, "Minor"},
                                                    {2, "Maintaining"},
                                                    {3, "Improving"},
                                                    {3.7, "Improving"},
                                                    {4, "Highly Improving"},
                                                    {5, "Overreaching"},
                                                    {0, "0"},
                                                    {6, "6"}};
    for (const auto& [value, expected] : cases) {
        QString text = QString::number(value);
        form.QRDBChart1GetAxisLabel(classes, value, text);
        EXPECT_EQ(text, expected) << value;
    }
    QString time = "5400";
    form.QRDBChart1GetAxisLabel(form.ChartTE()->bottomAxis(), 5400, time);
    EXPECT_EQ(time, "01:30");
    // As drawn on the prepared page, on several lines where a name needs them.
    const QVector<QString> drawn = classes.labelTexts();
    const QStringList names = {"Minor", "Maintaining", "Improving", "Highly Improving", "Overreaching"};
    ASSERT_EQ(drawn.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        bool shortened = true;
        EXPECT_TRUE(Norvak::Test::showsName(drawn[i], names[i], &shortened)) << drawn[i].toStdString();
        EXPECT_FALSE(shortened) << drawn[i].toStdString();
    }
}

// A time axis as printed: labels at 0, s, 2s, ... with s a whole step of at
// most `most` labels, a blank apart as the print draws them, and enough of
// them to read the time by.
void expectWholeStepsThatFit(const QCPAxis& axis, double largest, int most,
                             const std::vector<PaintedText>& printed) {
    const QVector<double> ticks = axis.tickVector();
    ASSERT_GE(ticks.size(), 2);
    const double step = ticks[1];
    for (int i = 0; i < ticks.size(); ++i)
        EXPECT_DOUBLE_EQ(ticks[i], i * step) << i;
    EXPECT_LE(ticks.back(), largest);
    EXPECT_LE(ticks.size(), most);
    EXPECT_GE(ticks.size(), 3);
    bool whole = false;
    for (int n = 1; n <= most; ++n)
        whole = whole || SwToolkit::TimeAxisStep(n, largest / 3600.0) == step;
    EXPECT_TRUE(whole) << step;
    EXPECT_EQ(printed.size(), static_cast<std::size_t>(ticks.size()));
    Norvak::Test::expectABlankApart(printed, axis.orientation());
}

TEST_F(PrintReportTest, TimeAxesAreLabelledAtWholeStepsForThePrint) {
    fill();
    // Ten hours on the training-effect axis: never finer than nine steps
    // (two hours), and only as fine as the printed width holds.
    QCPAxis* te = Norvak::Test::plotAxisOf(form.ChartTE()->bottomAxis());
    expectWholeStepsThatFit(*te, 36000, 9, printedLabels(*form.ChartTE(), form.ChartTE()->bottomAxis()));
    EXPECT_GE(te->tickVector().value(1), 7200.0);
    EXPECT_EQ(te->tickVectorLabels().front(), "00:00");
    // Ten hours above the zones: the printed height holds 11 steps of one hour.
    QCPAxis* zones = Norvak::Test::plotAxisOf(*form.zonesAxis());
    expectWholeStepsThatFit(*zones, 36000, 11, printedLabels(*form.ChartZones(), *form.zonesAxis()));
    ASSERT_GE(zones->tickVector().size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_DOUBLE_EQ(zones->tickVector()[i], 3600.0 * i) << i;
    EXPECT_EQ(zones->tickVectorLabels()[3], "03:00");

    // The step follows the largest value of each series.
    auto shorter = teSeries();
    shorter.x = {600, 0, 3000, 1200, 0}; // 50 minutes at most: nine steps would be 10 minutes
    form.SetData("t", shorter, zonesSeries(), activitiesSeries(), allTexts());
    form.QRep().prepare();
    expectWholeStepsThatFit(*te, 3000, 9, printedLabels(*form.ChartTE(), form.ChartTE()->bottomAxis()));
    const double step = te->tickVector().value(1);
    EXPECT_GE(step, 600.0);
    EXPECT_LT(step, 3000.0);
    double value = 1234;
    bool stop = true;
    form.QRDBChart1GetNextAxisLabel(form.ChartTE()->bottomAxis(), 0, value, stop);
    EXPECT_FALSE(stop);
    EXPECT_EQ(value, 0.0);
    form.QRDBChart1GetNextAxisLabel(form.ChartTE()->bottomAxis(), 1, value, stop);
    EXPECT_EQ(value, step);
}

// Each chart as printed: every mark inside its plot, the legends beside
// the bars and the pie, and the time labels apart from each other, for
// periods from minutes to a long year.
TEST_F(PrintReportTest, EachPrintedChartKeepsItsMarksAndLabelsApartAndClearOfTheLegends) {
    const double longest[] = {3000, 9000, 10800, 36000, 400000};
    for (double seconds : longest) {
        SCOPED_TRACE(seconds);
        auto te = teSeries();
        te.x = {seconds / 6, 0, seconds, seconds * 0.95, 60};
        auto zones = zonesSeries();
        zones.y = {600, seconds * 0.98, seconds, 1800, 300};
        form.SetData("t", te, zones, activitiesSeries(), allTexts());
        form.QRep().prepare();
        int charts = 0;
        for (const auto& element : form.QRep().detail().elements())
            if (auto* printed = dynamic_cast<Platform::RChart*>(element.get())) {
                SCOPED_TRACE(charts);
                Norvak::Test::expectReadable(*printed->chart(),
                                             QRect(QPoint(0, 0), printed->rect().size().toSize()));
                ++charts;
            }
        EXPECT_EQ(charts, 3);
        // Enough labels left to read the time by.
        EXPECT_GE(form.ChartTE()->bottomAxis().labelValues().size(), 3);
    }
}

// Zone names as a language with long names gives them.
const std::vector<std::string> LONG_ZONE_NAMES = {"Herzfrequenz unterhalb der Zonen", "Herzfrequenzzone 1",
                                                  "Herzfrequenzzone 2", "Herzfrequenzzone 3",
                                                  "Herzfrequenz oberhalb der Zonen"};

// Zone names too long to stand side by side on the printed width under
// their bars: every zone keeps its name, wrapped and shortened to its room,
// a blank from its neighbours as the print draws them.
TEST_F(PrintReportTest, PrintedZoneNamesAreAllThereAndKeepABlankApart) {
    auto zones = zonesSeries();
    zones.label = LONG_ZONE_NAMES;
    form.SetData("t", teSeries(), zones, activitiesSeries(), allTexts());
    form.QRep().prepare();
    const std::vector<PaintedText> printed =
        printedLabels(*form.ChartZones(), form.ChartZones()->bottomAxis());
    ASSERT_EQ(printed.size(), 5u);
    bool anyShortened = false;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        bool shortened = false;
        EXPECT_TRUE(
            Norvak::Test::showsName(printed[i].text, QString::fromStdString(zones.label[i]), &shortened))
            << printed[i].text.toStdString();
        anyShortened = anyShortened || shortened;
    }
    EXPECT_TRUE(anyShortened) << "the names would fit side by side";
    Norvak::Test::expectABlankApart(printed, Qt::Horizontal);
}

TEST_F(PrintReportTest, ThePageDrawsTheChartsInTheirColours) {
    fill();
    const QSizeF size = form.QRep().pageSize();
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    form.QRep().paintPage(painter, 0, QRectF(QPointF(0, 0), size));
    painter.end();
    if (const char* out = std::getenv("ZOLT_PRINT_PNG"))
        image.save(out);
    // The zones bar above the zones lies in the right half, the third
    // training-effect bar in the left half, both in the lower half.
    auto count = [&](const QColor& colour, int left, int right) {
        int n = 0;
        for (int y = image.height() / 2; y < image.height(); ++y)
            for (int x = left; x < right; ++x)
                n += image.pixelColor(x, y) == colour ? 1 : 0;
        return n;
    };
    const int middle = image.width() / 2;
    EXPECT_GT(count(QColor(204, 0, 0), middle, image.width()), 400);
    EXPECT_EQ(count(QColor(204, 0, 0), 0, middle), 0);
    EXPECT_GT(count(QColor(77, 137, 209), 0, middle), 400);
}

// Printed through the preview onto the test scheduler's default printer, an
// office laser printer that cannot print the outer quarter or half inch.
class PrintReportPdfTest : public PrintReportTest {
protected:
    void SetUp() override {
        cups = Norvak::Test::CupsScheduler::started();
        ASSERT_NE(cups, nullptr);
        host.resize(1000, 700);
        preview = new TTfraPrintReport(&host);
        host.show();
    }

    // Shows the form in the preview and prints it; the text of the PDF.
    QString printed() {
        { SwToolkit::TValueEvent<PrintPreviewReport> show(PrintPreviewReport{&form.QRep()}); }
        EXPECT_TRUE(Norvak::Test::processUntil([this] { return !preview->waiting(); }));
        EXPECT_EQ(preview->pageCount(), 1);
        EXPECT_EQ(preview->cmbPrinter()->currentText(), Norvak::Test::CupsScheduler::OFFICE_A4);
        const std::size_t before = cups->documents().size();
        preview->btnPrintClick();
        EXPECT_TRUE(Norvak::Test::processUntil([this] { return !preview->waiting(); }));
        pdf = cups->jobSince(before);
        if (pdf.empty())
            return {};
        if (const char* keep = std::getenv("ZOLT_PRINT_PDF"))
            std::filesystem::copy_file(pdf, keep, std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(Norvak::Test::pdfPageCount(pdf), 1);
        // A4 turned: as the page is made.
        const QSizeF paper = Norvak::Test::pdfPageSize(pdf);
        EXPECT_NEAR(paper.width(), 842, 1.0);
        EXPECT_NEAR(paper.height(), 595, 1.0);
        return Norvak::Test::popplerOutput("pdftotext", {"-layout"}, pdf);
    }

    Norvak::Test::TempFolder folder;
    Norvak::Test::CupsScheduler* cups = nullptr;
    std::filesystem::path pdf;
    QWidget host;
    TTfraPrintReport* preview = nullptr;
};

TEST_F(PrintReportPdfTest, PrintedOnOneLandscapeSheetWithTheFigures) {
    form.SetData("Yearly report for 2007", teSeries(), zonesSeries(), activitiesSeries(), allTexts());
    const QString text = printed();
    // The job is listed by the report's name.
    EXPECT_EQ(cups->titleOf(pdf), "Yearly report for 2007");
    for (const char* expected : {"NORVAK KELVADO ZOLT", "Yearly report for 2007", "OVERVIEW", "12:34:56,7",
                                 "Energy consumption", "4321"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Bike Vrex\\s+67\\.89\\s+km"))) << text.toStdString();
    EXPECT_EQ(text.count("km"), 4);
    // On paper as on the screen: the foot line above the bike line, and the
    // energy with its unit.
    EXPECT_LT(text.indexOf("Foot Vrex"), text.indexOf("Bike Vrex")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Energy consumption\\s+4321\\s+kcal")))
        << text.toStdString();
}

// The words pdftotext finds with their boxes.
struct PdfWord {
    QString text;
    QRectF box;
};

std::vector<PdfWord> pdfWords(const QString& bboxHtml) {
    std::vector<PdfWord> words;
    const QRegularExpression word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = word.globalMatch(bboxHtml); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// On paper the report keeps its shape: the activities pie is round and the
// letters have the width the page gives them.
TEST_F(PrintReportPdfTest, ThePrintedPieIsRoundAndTheLettersKeepTheirWidth) {
    form.SetData("Yearly report for 2007", teSeries(), zonesSeries(), activitiesSeries(), allTexts());
    printed();
    ASSERT_FALSE(pdf.empty());
    const QImage sheet = Norvak::Test::pdfPageImage(pdf, 144, 1, folder.path());
    ASSERT_FALSE(sheet.isNull());
    const QRect pie =
        Norvak::Test::largestPatch(sheet, Norvak::Test::nearAny({QColor(255, 0, 0), QColor(0, 255, 0)}));
    ASSERT_GT(pie.width(), 100) << "no pie on the page";
    EXPECT_NEAR(double(pie.width()) / pie.height(), 1.0, 0.03) << "the pie is not round";

    const auto words = pdfWords(Norvak::Test::popplerOutput("pdftotext", {"-bbox"}, pdf));
    const auto printedWord =
        std::find_if(words.begin(), words.end(), [](const PdfWord& w) { return w.text == "OVERVIEW"; });
    ASSERT_NE(printedWord, words.end());
    const Platform::TextRun* laidOut = nullptr;
    for (const auto& run : page().texts)
        if (run.text == "OVERVIEW")
            laidOut = &run;
    ASSERT_NE(laidOut, nullptr);
    // The page fits inside what the printer prints: the word at its true
    // width, a layout pixel being 3/4 of a point.
    EXPECT_NEAR(printedWord->box.width() / (laidOut->bounds.width() * 0.75), 1.0, 0.05);
}

// A training-effect axis over two and a half hours: nine 20-minute steps do
// not fit the printed width; the labels printed stand apart as words.
TEST_F(PrintReportPdfTest, ThePrintedTimeAxisLabelsAreWordsOfTheirOwn) {
    auto te = teSeries();
    te.x = {1800, 0, 9000, 7200, 600};
    form.SetData("Monthly report for May 2007", te, zonesSeries(), activitiesSeries(), allTexts());
    printed();
    const auto words = pdfWords(Norvak::Test::popplerOutput("pdftotext", {"-bbox"}, pdf));
    ASSERT_FALSE(words.empty());
    const QRegularExpression time("^\\d\\d:\\d\\d$");
    const QRegularExpression glued("\\d\\d:\\d\\d\\d");
    // The axis row: the hh:mm words of the left half on one line, the lowest.
    double axisTop = 0.0;
    double middle = 0.0;
    for (const PdfWord& w : words)
        middle = std::max(middle, w.box.right() / 2.0);
    for (const PdfWord& w : words) {
        EXPECT_FALSE(glued.match(w.text).hasMatch()) << w.text.toStdString();
        if (time.match(w.text).hasMatch() && w.box.right() < middle)
            axisTop = std::max(axisTop, w.box.top());
    }
    std::vector<PdfWord> axis;
    for (const PdfWord& w : words)
        if (time.match(w.text).hasMatch() && std::abs(w.box.top() - axisTop) < 0.5 && w.box.right() < middle)
            axis.push_back(w);
    ASSERT_GE(axis.size(), 3u);
    std::sort(axis.begin(), axis.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    EXPECT_EQ(axis.front().text, "00:00");
    for (std::size_t i = 0; i + 1 < axis.size(); ++i)
        EXPECT_LT(axis[i].box.right() + 2.0, axis[i + 1].box.left()) << axis[i].text.toStdString();
    // The legends print their lines as texts too.
    const QString all = Norvak::Test::popplerOutput("pdftotext", {"-layout"}, pdf);
    EXPECT_TRUE(all.contains("Running")) << all.toStdString();
}

TEST_F(PrintReportPdfTest, WithoutTheUnitKeyNoUnitIsPrinted) {
    auto texts = allTexts();
    texts.erase(7);
    form.SetData("Yearly report for 2007", teSeries(), zonesSeries(), activitiesSeries(), texts);
    const QString text = printed();
    // The figure ends its line (the pie's legend stands beside the bike line).
    EXPECT_TRUE(text.contains(QRegularExpression("GPS Vrex\\s+9\\.96\\s*\\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Bike Vrex\\s+67\\.89\\s"))) << text.toStdString();
    EXPECT_FALSE(text.contains("km"));
}

// Long zone names on paper, as poppler draws the printed page: under every
// zone's bar stands the ink of its name.
TEST_F(PrintReportPdfTest, EveryPrintedZoneBarHasItsNameUnderIt) {
    auto zones = zonesSeries();
    zones.y = {5400, 7200, 10800, 3600, 9000};
    zones.label = LONG_ZONE_NAMES;
    form.SetData("Monthly report for March 2007", teSeries(), zones, activitiesSeries(), allTexts());
    printed();
    const QImage page = Norvak::Test::pdfPageImage(pdf, 96, 1, folder.path());
    ASSERT_FALSE(page.isNull());
    if (const char* out = std::getenv("ZOLT_PRINT_PNG"))
        page.save(out);
    // The zones chart stands in the lower right quarter of the page.
    const QRect quarter(page.width() / 2, page.height() / 2, page.width() / 2, page.height() / 2);
    for (std::size_t i = 0; i < zones.colour.size(); ++i) {
        SCOPED_TRACE(zones.label[i]);
        const QColor colour = Platform::fromWinColour(zones.colour[i]);
        int left = page.width();
        int right = -1;
        int bottom = -1;
        for (int y = quarter.top(); y <= quarter.bottom(); ++y)
            for (int x = quarter.left(); x <= quarter.right(); ++x)
                if (page.pixelColor(x, y) == colour) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right - left, 10) << "the bar is not on the page";
        // Below the bar's shaded edge, its outline and the axis: the first light row.
        const int middle = (left + right) / 2;
        int below = bottom;
        while (below < page.height() && qGray(page.pixel(middle, below)) < 200)
            ++below;
        // Dark ink in the middle half of the bar's width, in the two lines under it.
        const int quarterWidth = (right - left) / 4;
        int ink = 0;
        for (int y = below; y < std::min(below + 28, page.height()); ++y)
            for (int x = left + quarterWidth; x <= right - quarterWidth; ++x)
                ink += qGray(page.pixel(x, y)) < 96 ? 1 : 0;
        EXPECT_GE(ink, 20) << "no name under the bar";
    }
}

} // namespace
} // namespace Norvak::Training
