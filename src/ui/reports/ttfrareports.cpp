/*
 * Shows the totals and charts of a training period (a week, a month or a year) and hands that
 * report on as a picture, XML data, a mail or a print preview. The controls are built first;
 * bindModels() then ties labels, chart series and the year and week combos to the values of one
 * ReportManager. A change of selection ends in btnShowReportClick(), which sets the period's start
 * and end there, runs the recompute command and then adjusts the chart axes. Picture and print
 * request are taken from what the panel shows at that moment, while XML data, mail and print
 * preview are asked for by events.
 */
#include "ui/reports/ttfrareports.h"

#include "managers/applicationpath.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpie.h"
#include "platform/dialogowner.h"
#include "platform/filedialogfit.h"
#include "platform/languagechoice.h"
#include "platform/messageboxpresenter.h"
#include "platform/palette.h"
#include "platform/qtexchangedialogs.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "toolkit/week.h"
#include "ui/main/frametext.h"
#include "ui/main/tfracombo.h"
#include "ui/reports/reportadapters.h"
#include "ui/reports/reportcharts.h"
#include "ui/toolkit/comboadapters.h"
#include "ui/toolkit/displayadapters.h"
#include "ui/toolkit/prepostfixadapters.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>

namespace Norvak::Training {

using BuilderToolkit::TDurationTextAdapter;
using BuilderToolkit::TPrAdChartSeries;
using BuilderToolkit::TPrAdChartXSeries;
using BuilderToolkit::TPrAdPieSeries;
using BuilderToolkit::TPrePostFixTextAdapter;
using BuilderToolkit::TTextAdapter;
using Platform::designFont;
using SwToolkit::time_type;
using SwToolkit::TSingleton;
namespace Palette = Platform::Palette;

namespace {

// The frame's content has this fixed size and is only moved, never stretched. The parts must fit
// by hand: the report ends at 44 + 440 = 484, the buttons start 14 below at 498 and end at 531,
// inside the 540.
constexpr int PANEL_WIDTH = 840;
constexpr int PANEL_HEIGHT = 540;
constexpr int REPORT_TOP = 44;
constexpr int REPORT_HEIGHT = 440;

// Ids of the entries in cmbReportStyle. The third entry, id 2, has no constant:
// btnShowReportClick() takes it in its default branch as the whole year.
constexpr int STYLE_WEEKLY = 0;
constexpr int STYLE_MONTHLY = 1;

// Without a time of day the result is midnight at the start of that day.
time_type timeOf(int year, int month, int day, int h = 0, int m = 0, int s = 0, int ms = 0) {
    return time_type{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day),
                     static_cast<int16_t>(h),    static_cast<int16_t>(m),     static_cast<int16_t>(s),
                     static_cast<int16_t>(ms)};
}

// The month must be 1 to 12, as it indexes the table unchecked; the caller tests it first.
// February gets 29 days in 2024 and 2000, but 28 in 1900, which divides by 100 and not by 400.
int daysInMonth(int year, int month) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// The name with its last extension replaced, as file dialogs of old did:
// "x.jpg" becomes "x.xml", "report" becomes "report.xml".
QString changeFileExt(const QString& path, const QString& extension) {
    // Only a dot after the last slash starts an extension, so "/a.b/report" keeps its folder and
    // becomes "/a.b/report.xml". With neither slash nor dot both positions are -1, and the
    // extension is simply appended.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? path.left(dot) : path) + extension;
}

// Shared by the picture and the data export, so both failures read the same.
void showNotWritten(const QString& path, const std::string& reason) {
    tellUser(SwToolkit::StringManager::getString(TEXT_FILE_NOT_WRITTEN,
                                                 QDir::toNativeSeparators(path).toStdString(), reason));
}

// The export's save dialog. The file written is the chosen name with the
// extension of the chosen filter, so that is the file a replace question
// must be about, not the name as typed.
class ReportSaveDialog final : public QFileDialog {
public:
    explicit ReportSaveDialog(QWidget* parent) : QFileDialog(parent, QStringLiteral("Save report")) {
        // With Qt's own dialog, accept() below runs while the window is still open, so a No can
        // leave the user in it to choose another name.
        setOption(QFileDialog::DontUseNativeDialog);
        // accept() asks the replace question itself; without this option Qt would ask a second
        // one, about a name that may not be the one written.
        setOption(QFileDialog::DontConfirmOverwrite);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // The order counts: asData() takes position 1 as the data filter.
        setNameFilters({QStringLiteral("As Picture  (*.jpg)"), QStringLiteral("As Data  (*.xml)")});
        // A name typed without an extension comes back with this one, whatever the filter.
        // target() then puts it right: "May" becomes "May.jpg", and with the data filter
        // "May.xml".
        setDefaultSuffix(QStringLiteral("jpg"));
        Platform::fitFileDialogColumns(*this);
    }

    // The dialog keeps its filters with single spaces: compare by position.
    bool asData() const { return nameFilters().indexOf(selectedNameFilter()) == 1; }
    // Both accept() and btnExportClick() get the name from here, so the file asked about is the
    // file written.
    QString target(const QString& chosen) const {
        return changeFileExt(chosen, asData() ? QStringLiteral(".xml") : QStringLiteral(".jpg"));
    }

    // Returning without calling the base class keeps the dialog open. Only a plain Yes lets an
    // existing file through; No is the default button.
    void accept() override {
        const QStringList chosen = selectedFiles();
        // A folder typed in is opened by the dialog, nothing is written.
        if (!chosen.isEmpty() && !QFileInfo(chosen.constFirst()).isDir()) {
            const QString path = target(chosen.constFirst());
            const QString question = QString::fromStdString(SwToolkit::StringManager::getString(
                TEXT_REPLACE, QDir::toNativeSeparators(path).toStdString()));
            if (QFileInfo::exists(path) &&
                Platform::showFittedBox(QMessageBox::Warning, windowTitle(), question,
                                        QMessageBox::Yes | QMessageBox::No, this,
                                        QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        QFileDialog::accept();
    }
};

// The label starts empty; bindModels() connects it to its value. The height of 20 matches the
// captions in buildOverview(), so both line up when given the same top.
QLabel* figure(QWidget* parent, const char* name, int x, int y, int w) {
    auto* label = namedLabel(parent, name, QString(), designFont(QStringLiteral("Verdana"), 10, true),
                             Palette::TEXT_GREY);
    label->setGeometry(x, y, w, 20);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// The order of the steps matters: the controls must exist before the models are bound to them, and
// the combos must be filled and set before StyleChanged() computes the first report. A null
// `reports` means the program's shared manager.
TTfraReports::TTfraReports(QWidget* parent, ReportManager* reports)
    : QFrame(parent), m_reports(reports ? reports : TSingleton<ReportManager>::instance()),
      m_refreshObserver(this, &TTfraReports::OnRefreshReport) {
    setObjectName(QStringLiteral("TTfraReports"));
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    resize(MIN_WIDTH, MIN_HEIGHT);
    buildControls();
    VERIFY(m_reports != nullptr);
    bindModels();

    // The background is at least 10 larger than the content each way, so the centring in
    // FrameResize() leaves a margin of 5 or more and never a negative one.
    m_chrome.pnlBack->setMinimumSize(panMidle->width() + 10, panMidle->height() + 10);

    const QLocale locale;
    // The locale counts months from 1, the ids from 0; btnShowReportClick() adds the 1 back.
    for (int m = 1; m <= 12; ++m)
        cmbMonth->AddItem({locale.monthName(m, QLocale::LongFormat), m - 1});
    cmbMonth->SelectObject(SwToolkit::DateTimeToTimeType(SwToolkit::Now()).month - 1);
    // Set after the month is selected, so this first selection cannot start a report while the
    // style combo is still empty.
    cmbMonth->setChangeCallback([this](TtfraCombo*) { StyleChanged(); });

    // The id doubles as the offset from TEXT_WEEKLY, so the three style texts must follow each
    // other in the text table in the order of the ids.
    for (int id = 0; id < 3; ++id)
        cmbReportStyle->AddItem({tableText(TEXT_WEEKLY + id), id});
    cmbReportStyle->SelectObject(STYLE_MONTHLY);
    cmbReportStyle->setChangeCallback([this](TtfraCombo*) { StyleChanged(); });

    // The year is set before its combo gets a callback, so this does not compute a report of its
    // own; StyleChanged() below does it once for the whole selection.
    if (m_reports)
        m_reports->getYear().set(SwToolkit::DateTimeToTimeType(SwToolkit::Now()).year);
    // Both combos are made in bindModels() and stay null when there is no manager.
    if (m_yearCombo)
        m_yearCombo->setChangeCallback([this](QComboBox*) { btnShowReportClick(); });
    if (m_weekCombo)
        m_weekCombo->setChangeCallback([this](QComboBox*) { btnShowReportClick(); });
    StyleChanged();
    FillDemoCharts();
    FrameResize();
}

TTfraReports::~TTfraReports() = default;

// Parents come before children: everything below sits on panMidle, and buildReportCharts() needs
// the pnlReport that buildOverview() makes.
void TTfraReports::buildControls() {
    m_chrome = TViewChrome::build(this, QStringLiteral("Reports"), "lblTitle",
                                  designFont(QStringLiteral("Trebuchet MS"), 17, true), Qt::AlignLeft);
    panMidle = new QFrame(this);
    panMidle->setObjectName(QStringLiteral("panMidle"));
    panMidle->resize(PANEL_WIDTH, PANEL_HEIGHT);

    buildSelectionBar();
    buildOverview();
    buildReportCharts();
    buildButtonBar();
}

// The week and month combos share one place at x = 235; StyleChanged() shows at most one of them.
// The week combo starts hidden because the constructor begins with the monthly style.
void TTfraReports::buildSelectionBar() {
    cmbReportStyle = new TtfraCombo(panMidle);
    cmbReportStyle->setObjectName(QStringLiteral("cmbReportStyle"));
    cmbReportStyle->setToolTip(QStringLiteral("Select report style"));
    cmbReportStyle->setGeometry(10, 8, 130, TtfraCombo::HEIGHT);
    lblRepPeriod = namedLabel(panMidle, "lblRepPeriod", QStringLiteral("report for"),
                              designFont(QStringLiteral("Verdana"), 10, false), Palette::TEXT_GREY);
    lblRepPeriod->setGeometry(150, 8, 80, TtfraCombo::HEIGHT);
    cmbWeek = new QComboBox(panMidle);
    cmbWeek->setObjectName(QStringLiteral("cmbWeek"));
    cmbWeek->setToolTip(QStringLiteral("Select a Week"));
    cmbWeek->setGeometry(235, 10, 130, 24);
    cmbWeek->hide();
    cmbMonth = new TtfraCombo(panMidle);
    cmbMonth->setObjectName(QStringLiteral("cmbMonth"));
    cmbMonth->setToolTip(QStringLiteral("Select a Month"));
    cmbMonth->setGeometry(235, 8, 130, TtfraCombo::HEIGHT);
    cmbYear = new QComboBox(panMidle);
    cmbYear->setObjectName(QStringLiteral("cmbYear"));
    cmbYear->setToolTip(QStringLiteral("Select an Year"));
    cmbYear->setGeometry(375, 10, 90, 24);
    btnShowReport = new QPushButton(QStringLiteral("Show"), panMidle);
    btnShowReport->setObjectName(QStringLiteral("btnShowReport"));
    btnShowReport->setGeometry(475, 10, 60, 24);
    // The button stays hidden because each change of style, week, month or year shows the report
    // by itself.
    btnShowReport->hide();
    connect(btnShowReport, &QPushButton::clicked, this, [this] { btnShowReportClick(); });
}

// The report itself, white so that the picture of it reads well, and the
// period's totals on it.
void TTfraReports::buildOverview() {
    pnlReport = namedPanel(panMidle, "pnlReport", 0xFFFFFF);
    pnlReport->setGeometry(10, REPORT_TOP, PANEL_WIDTH - 20, REPORT_HEIGHT);
    auto* heading = namedLabel(pnlReport, "lblOverview", QStringLiteral("Overview"),
                               designFont(QStringLiteral("Trebuchet MS"), 14, true), Palette::TEXT_GREY);
    heading->setGeometry(12, 6, 300, 26);
    // The captions are placed by counting, the figures by fixed numbers: row i is at 38 + 24 * i,
    // so the seventh, the energy, is at 38 + 144 = 182. A caption added or moved here needs the
    // tops of the figures and units below changed as well.
    const char* const CAPTIONS[] = {"Total logs", "Total duration", "Distance",          "Foot vrex",
                                    "Bike vrex",  "GPS vrex",       "Energy consumption"};
    const QFont captionFont = designFont(QStringLiteral("Verdana"), 10, false);
    int y = 38;
    for (const char* caption : CAPTIONS) {
        auto* label = new QLabel(QString::fromLatin1(caption), pnlReport);
        label->setFont(captionFont);
        label->setGeometry(14, y, 170, 20);
        y += 24;
    }
    lblTotalLogs = figure(pnlReport, "lblTotalLogs", 185, 38, 140);
    lblTotalDuration = figure(pnlReport, "lblTotalDuration", 185, 62, 140);
    lblTotalDistance = figure(pnlReport, "lblTotalDistance", 185, 86, 140);
    lblDistFot = figure(pnlReport, "lblDistFot", 185, 110, 140);
    lblDistBike = figure(pnlReport, "lblDistBike", 185, 134, 140);
    lblDistGPS = figure(pnlReport, "lblDistGPS", 185, 158, 140);
    lblTotEnergy = figure(pnlReport, "lblTotEnergy", 185, 182, 140);
    // The distance units start empty and get their text from the unit model in bindModels(),
    // whereas the energy's unit is fixed text.
    auto unit = [this](const char* name, int top, const QString& text = {}) {
        auto* label = namedLabel(pnlReport, name, text, designFont(QStringLiteral("Verdana"), 10, false),
                                 Palette::TEXT_GREY);
        label->setGeometry(332, top, 60, 20);
        return label;
    };
    lblDistanceUnit = unit("lblDistanceUnit", 86);
    lblFootDistanceUnit = unit("lblFootDistanceUnit", 110);
    lblBikeDistanceUnit = unit("lblBikeDistanceUnit", 134);
    lblGpsDistanceUnit = unit("lblGpsDistanceUnit", 158);
    lblEnergyUnit = unit("lblEnergyUnit", 182, QStringLiteral("kcal"));
}

// The charts are children of pnlReport, so that writePicture() catches them along with the totals.
// The right-hand ones end at 410 + 400 = 810 and the lower ones at 232 + 200 = 432, within the
// panel's 820 by 440.
void TTfraReports::buildReportCharts() {
    TfraReportActivities1 = new TTfraReportActivities(pnlReport);
    TfraReportActivities1->setObjectName(QStringLiteral("TfraReportActivities1"));
    TfraReportActivities1->setGeometry(410, 6, 400, 213);
    TfraReportTE1 = new TTfraReportTE(pnlReport);
    TfraReportTE1->setObjectName(QStringLiteral("TfraReportTE1"));
    TfraReportTE1->setGeometry(6, 232, 396, 200);
    TfraReportZones1 = new TTfraReportZones(pnlReport);
    TfraReportZones1->setObjectName(QStringLiteral("TfraReportZones1"));
    TfraReportZones1->setGeometry(410, 232, 400, 200);
}

void TTfraReports::buildButtonBar() {
    // Tag 0: the window gives them the house look.
    struct Button {
        // Address of the member that receives the new button, so one loop can fill all four.
        Platform::ShapeButton** button;
        const char* name;
        const char* text;
        const char* hint;
        void (TTfraReports::*click)();
    };
    const Button BUTTONS[] = {
        {&btnPrint, "btnPrint", "Print", "Show print preview", &TTfraReports::btnPrintClick},
        {&btnEmail, "btnEmail", "Email", "Email this report", &TTfraReports::btnEmailClick},
        {&btnExport, "btnExport", "Export", "Export this report", &TTfraReports::btnExportClick},
        {&btnClose, "btnClose", "Close", "Close report view", &TTfraReports::btnCloseClick},
    };
    // Four buttons of 110 with three gaps of 10, ending 10 from the right edge: x starts at 840 -
    // 10 - 440 - 30 = 360, and the last button runs from 720 to 830. A fifth entry in the table
    // needs this sum changed.
    int x = PANEL_WIDTH - 10 - 4 * 110 - 3 * 10;
    for (const Button& b : BUTTONS) {
        auto* button = new Platform::ShapeButton(QString::fromLatin1(b.text), panMidle);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromLatin1(b.hint));
        button->setTag(0);
        button->setGeometry(x, REPORT_TOP + REPORT_HEIGHT + 14, 110, 33);
        // The method pointer is captured by value: BUTTONS is a local array and is gone by the
        // time a button is clicked.
        connect(button, &QAbstractButton::clicked, this, [this, click = b.click] { (this->*click)(); });
        *b.button = button;
        x += 120;
    }
}

// The adapters are kept in members because the connection between a value and its control is to
// last as long as the frame. Without a manager nothing is bound, and the labels stay empty.
void TTfraReports::bindModels() {
    if (!m_reports)
        return;
    ReportManager& r = *m_reports;
    Platform::TBarSeries* zones = TfraReportZones1->serZones;
    // Models, labels and colours belong together by index, from below the first zone to above the
    // last; a change of order has to be made in all three.
    const std::array<ModelToolkit::IValueModel<double>*, 5> zoneModels{
        &r.getHRZoneBelowTime(), &r.getHRZone1Time(), &r.getHRZone2Time(), &r.getHRZone3Time(),
        &r.getHRZoneAboveTime()};
    // "Zone %d" with the zone's number.
    auto zoneText = [](int n) {
        return QString::fromStdString(SwToolkit::StringManager::getString(TEXT_ZONE, n));
    };
    const QString zoneLabels[5] = {tableText(TEXT_HR_BELOW), zoneText(1), zoneText(2), zoneText(3),
                                   tableText(TEXT_HR_ABOVE)};
    const int zoneColours[5][3] = {{0, 87, 190}, {154, 220, 114}, {78, 169, 52}, {9, 99, 9}, {204, 0, 0}};
    for (int i = 0; i < 5; ++i)
        m_zoneAdapters.push_back(std::make_unique<TPrAdChartSeries<double>>(
            zoneModels[i], zones, zoneLabels[i], i, zoneColours[i][0], zoneColours[i][1], zoneColours[i][2]));
    const int teColours[5][3] = {
        {204, 221, 241}, {128, 171, 222}, {77, 137, 209}, {0, 87, 190}, {255, 100, 100}};
    // The manager counts these zones from 1, the chart positions and the colour table from 0,
    // hence k - 1.
    for (int k = 1; k <= 5; ++k)
        m_teAdapters.push_back(std::make_unique<TPrAdChartXSeries<double>>(
            &r.getTEZoneDuration(k), &r.getTEZoneCount(k), TfraReportTE1->serTE, QString(), k - 1,
            teColours[k - 1][0], teColours[k - 1][1], teColours[k - 1][2]));
    m_pieAdapter = std::make_unique<TPrAdPieSeries<ReportManager::ActivityTotal>>(
        &r.getActivityTotals(), TfraReportActivities1->serActivities);

    // A text model is made before the adapter that gets a plain pointer to it; the member keeps
    // the model alive for that adapter.
    m_logsText = std::make_unique<ModelToolkit::TValueTextModel<int>>(&r.getTotalNbrOfLogs());
    m_textAdapters.push_back(std::make_unique<TTextAdapter<QLabel>>(lblTotalLogs, m_logsText.get()));
    m_durationAdapter = std::make_unique<TDurationTextAdapter<QLabel, double>>(
        lblTotalDuration, &r.getTotalDuration(), true, true);
    // Pairs with distanceLabels by index. Bike comes before foot in both lists, although the panel
    // shows foot first.
    const std::array<ModelToolkit::IValueModel<double>*, 4> distances{
        &r.getTotalDistance(), &r.getBikeDistance(), &r.getFootDistance(), &r.getGpsDistance()};
    const std::array<QLabel*, 4> distanceLabels{lblTotalDistance, lblDistBike, lblDistFot, lblDistGPS};
    for (std::size_t i = 0; i < distances.size(); ++i) {
        m_distanceTexts[i] = std::make_unique<DistanceText>(distances[i], 2);
        m_textAdapters.push_back(
            std::make_unique<TTextAdapter<QLabel>>(distanceLabels[i], m_distanceTexts[i].get()));
    }
    m_energyText = std::make_unique<ModelToolkit::TValueTextModel<double>>(&r.getEnergyConsumption(), 0);
    m_energyAdapter = std::make_unique<TPrePostFixTextAdapter<QLabel>>(lblTotEnergy, m_energyText.get(),
                                                                       QString(), QString());
    // One model serves all four labels, so the distances cannot show different units.
    m_unitText = std::make_unique<ModelToolkit::TUnitTextModel<Units::DistanceUnit>>();
    for (QLabel* label : {lblDistanceUnit, lblFootDistanceUnit, lblBikeDistanceUnit, lblGpsDistanceUnit})
        m_textAdapters.push_back(std::make_unique<TTextAdapter<QLabel>>(label, m_unitText.get()));

    m_yearCombo = std::make_unique<GAZoltCombo>(cmbYear, &r.getYearSelection());
    m_weekCombo = std::make_unique<GAZoltCombo>(cmbWeek, &r.getWeekSelection());
}

void TTfraReports::FillDemoCharts() {
    TfraReportActivities1->FillDemo(5);
    TfraReportTE1->FillDemo();
}

void TTfraReports::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    m_chrome.layout(size());
    FrameResize();
}

// Centres the content panel on the background. While the parent is hidden the panel keeps its
// place, and a later call positions it.
void TTfraReports::FrameResize() {
    m_chrome.layout(size());
    // The background goes to the bottom here and the content to the top at the end, so the
    // background cannot cover the controls.
    m_chrome.pnlBack->lower();
    if (parentWidget() && !parentWidget()->isVisible())
        return;
    // With a background 1000 wide the panel goes to (1000 - 840) / 2 = 80.
    const int left = (m_chrome.pnlBack->width() - panMidle->width()) / 2;
    const int top = m_chrome.pnlShadeTop->height() + m_chrome.pnlTitle->height() +
                    (m_chrome.pnlBack->height() - panMidle->height()) / 2;
    // A difference of one pixel is ignored, each direction on its own: a panel at 80 stays there
    // when the centre comes to 81 and moves when it comes to 82, so it does not twitch with each
    // small resize.
    QPoint at = panMidle->pos();
    if (std::abs(at.x() - left) > 1)
        at.setX(left);
    if (std::abs(at.y() - top) > 1)
        at.setY(top);
    panMidle->move(at);
    panMidle->raise();
}

// The yearly style hides both combos. The month combo calls this too; the visibility then stays
// the same and only the report is computed anew.
void TTfraReports::StyleChanged() {
    const int style = cmbReportStyle->selectedId();
    cmbWeek->setVisible(style == STYLE_WEEKLY);
    cmbMonth->setVisible(style == STYLE_MONTHLY);
    btnShowReportClick();
}

// All changes of selection and the refresh event come together here. Every early return lies
// before the period is set, so a selection that gives no period leaves the manager's times, the
// figures and the axes as they were.
void TTfraReports::btnShowReportClick() {
    if (!m_reports || cmbYear->currentIndex() < 0)
        return;
    const int year = m_reports->getYear().get();
    time_type start{};
    time_type end{};
    switch (cmbReportStyle->selectedId()) {
    case STYLE_WEEKLY: {
        const int week = m_reports->getWeek().get();
        // Finds the Monday of week 1. By ISO numbering 1 January can belong to the last week of
        // the year before: in 2021 it is a Friday whose Monday, 28 December 2020, lies in week 53,
        // so seven more days lead to 4 January.
        SwToolkit::CWeek monday(year, 1, 1);
        monday.toMonday();
        if (monday.week() != 1)
            monday.addDays(7);
        if (week < 1 || week > 53)
            return;
        // Week 1 is already reached, so week 10 is 63 days on. Week 53 in a year of 52 weeks lands
        // in week 1 of the next year, which the test below notices.
        monday.addDays(7 * (week - 1));
        // A week the year does not have leaves the period as it was.
        if (!monday.valid() || monday.week() != week)
            return;
        SwToolkit::CWeek sunday = monday;
        sunday.addDays(6);
        // The year is taken from the days themselves, not from the combo: week 1 of 2020 starts on
        // 30 December 2019. The end is the last millisecond of Sunday, so that the whole day
        // counts.
        start = timeOf(monday.year(), monday.month(), monday.day());
        end = timeOf(sunday.year(), sunday.month(), sunday.day(), 23, 59, 59, 999);
        break;
    }
    case STYLE_MONTHLY: {
        // The ids run from 0, the months from 1. The range test also protects the table lookup in
        // daysInMonth().
        const int month = cmbMonth->selectedId() + 1;
        if (month < 1 || month > 12)
            return;
        start = timeOf(year, month, 1);
        end = timeOf(year, month, daysInMonth(year, month));
        break;
    }
    default:
        start = timeOf(year, 1, 1);
        end = timeOf(year, 12, 31);
        break;
    }
    // Both ends are set before the command runs, so it never computes with the new start and the
    // old end.
    m_reports->getStartTime().set(start);
    m_reports->getEndTime().set(end);
    m_reports->getRecomputeCommand()();

    // Done after the recompute, as it depends on the new values in the series. These bars run
    // along x; when the largest value is 0 there is no extent to scale by, so the axis gets a
    // fixed 0 to 1.
    Platform::TChartAxis& teAxis = TfraReportTE1->Chart1->bottomAxis();
    if (largestX(*TfraReportTE1->serTE) == 0) {
        teAxis.setAutomatic(false);
        teAxis.setMinMax(0, 1);
    } else {
        // Needed after a period without values: the fixed range would otherwise stay and cut off
        // the next bars.
        teAxis.setAutomatic(true);
    }
    // The same for the zones, whose values run along y and are measured on the right axis.
    Platform::TChartAxis& zoneAxis = *TfraReportZones1->rightAxis;
    if (largestY(*TfraReportZones1->serZones) == 0) {
        zoneAxis.setAutomatic(false);
        zoneAxis.setMinMax(0, 1);
    } else {
        zoneAxis.setAutomatic(true);
    }
}

// The selection stays as it is; its period is computed again, so that changed data shows.
void TTfraReports::OnRefreshReport(const SwToolkit::TValueEvent<RefreshReport>&) {
    btnShowReportClick();
}

// Gives the file name of an export, the subject and file names of a mail and the title of a
// print-out. For May 2024 it is the style's name followed by "report for May 2024"; the yearly
// style has only the year there.
QString TTfraReports::reportName() const {
    QString name = cmbReportStyle->GetText() + QStringLiteral(" ") + lblRepPeriod->text();
    // isHidden() asks for the combo's own state. isVisible() would also be false while a parent is
    // hidden, and the week or month would then drop out of the name.
    if (!cmbWeek->isHidden())
        name += QStringLiteral(" ") + cmbWeek->currentText();
    if (!cmbMonth->isHidden())
        name += QStringLiteral(" ") + cmbMonth->GetText();
    return name + QStringLiteral(" ") + cmbYear->currentText();
}

// Draws pnlReport with all its children, so the picture has the totals and charts but not the
// selection bar or the buttons. A failure is told to the user here; callers need not tell it
// again.
bool TTfraReports::writePicture(const QString& path) {
    const QImage image = pnlReport->grab().toImage();
    QImageWriter writer(path, "jpeg");
    writer.setQuality(75);
    if (!writer.write(image)) {
        showNotWritten(path, writer.errorString().toStdString());
        return false;
    }
    return true;
}

void TTfraReports::btnExportClick() {
    Platform::OwnedDialog<ReportSaveDialog> dialog(this);
    // Where the program's exports go, as the settings remember it: the
    // working folder is wherever the program happened to be started.
    const Platform::QtExchangeDialogs exports(QString::fromStdString(Storage::ApplicationPath::get()),
                                              Platform::programSettingsFile());
    dialog->setDirectory(exports.exportFolder());
    dialog->selectFile(reportName());
    if (dialog.exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    // The same derivation as in the dialog's accept(), so this is the name the user agreed to
    // replace.
    const QString path = dialog->target(dialog->selectedFiles().constFirst());
    if (!dialog->asData()) {
        writePicture(path);
        return;
    }
    // The event carries the address of this local, so it must not outlive it: the inner block ends
    // the event before the value is read. Zero means written; anything else is taken as an errno
    // value for strerror().
    int error = 0;
    { SwToolkit::TValueEvent<CreateReportXMLData> xml(CreateReportXMLData{path.toStdString(), &error}); }
    if (error != 0)
        showNotWritten(path, std::strerror(error));
}

void TTfraReports::btnEmailClick() {
    // Our own folder: a user's file of the report's name is never touched,
    // and the copies go with the folder once the mail program has them.
    QTemporaryDir folder;
    // Without a folder there is nowhere to put the attachments, so no mail is started.
    if (!folder.isValid()) {
        tellUser(folder.errorString().toStdString());
        return;
    }
    const QString name = reportName();
    const QString base = folder.path() + QStringLiteral("/") + name;
    const QString jpg = base + QStringLiteral(".jpg");
    const QString xml = base + QStringLiteral(".xml");
    // A failed picture does not stop the mail: the user has been told, and the loop below attaches
    // only the files that exist.
    writePicture(jpg);
    { SwToolkit::TValueEvent<CreateReportXMLData> report(CreateReportXMLData{xml.toStdString()}); }
    SendEmailData mail;
    for (const QString& file : {xml, jpg})
        if (QFileInfo::exists(file))
            mail.attachments.push_back(file.toStdString());
    mail.subject = "Norvak Kelvado Zolt - " + name.toStdString();
    // Declared after `folder`, so it is destroyed before it: the attachments stay on disk for as
    // long as the event lives.
    SwToolkit::TValueEvent<SendEmailData> send(mail);
}

// Takes the points by value into four lists that share one index, so the print request does not
// depend on the live chart, which the next recompute may change.
PrintSeries TTfraReports::copySeries(const Platform::TChartSeries& series) {
    PrintSeries copy;
    for (int i = 0; i < series.count(); ++i) {
        const Platform::TChartPoint& p = series.point(i);
        copy.x.push_back(p.x);
        copy.y.push_back(p.y);
        copy.label.push_back(p.label.toStdString());
        copy.colour.push_back(p.colour);
    }
    return copy;
}

void TTfraReports::btnPrintClick() {
    ShowPrintPreview request;
    request.kind = ShowPrintPreview::Kind::PeriodReport;
    request.title = reportName().toStdString();
    // The texts travel by position only, from 0 for the number of logs to 7 for the distance unit.
    // The order differs from the panel's, with energy third and bike before foot, and changing it
    // changes what each index means to the receiver.
    const QLabel* const labels[8] = {lblTotalLogs, lblTotalDuration, lblTotEnergy, lblTotalDistance,
                                     lblDistBike,  lblDistFot,       lblDistGPS,   lblDistanceUnit};
    for (int k = 0; k < 8; ++k)
        request.texts[k] = labels[k]->text().toStdString();
    // The series, too, are known only by their position.
    request.series = {copySeries(*TfraReportTE1->serTE), copySeries(*TfraReportZones1->serZones),
                      copySeries(*TfraReportActivities1->serActivities)};
    SwToolkit::TValueEvent<ShowPrintPreview> print(request);
}

// Only switches the main view back to Training; the frame itself is neither closed nor deleted
// here. Without a presentation manager the click does nothing beyond the failed VERIFY.
void TTfraReports::btnCloseClick() {
    if (PresentationManager* presentation = TSingleton<PresentationManager>::instance(); VERIFY(presentation))
        presentation->getMainView()->set(PresentationManager::Training);
}

} // namespace Norvak::Training
