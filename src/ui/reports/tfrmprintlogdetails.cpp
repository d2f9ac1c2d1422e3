/*
 * Prints one training log in portrait: personal data, workout, heart rate, notes and a table of
 * laps. The constructor builds a chain of bands, each a child of the one before, and a sub-detail
 * for the laps; SetLog then fetches a log and sets the number of lap rows. Hooks fill the value
 * labels just before their bands print, so they show what the log held in m_log and the chosen
 * units say at that moment. The hook of the lap header copies the laps that the row hook reads, so
 * the header has to come before the rows.
 */
#include "ui/reports/tfrmprintlogdetails.h"

#include "managers/appmanager.h"
#include "managers/usermanager/usermanager.h"
#include "platform/widgets/designfont.h"
#include "platform/wincolour.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/datetime.h"
#include "toolkit/debugtrace.h"
#include "toolkit/mathutil.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/units.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Norvak::Training {

using Platform::ReportBand;
using Platform::RLabel;
using SwToolkit::StringManager;
using SwToolkit::TSingleton;

namespace {

constexpr double MARGIN_LEFT_MM = 5.08;
constexpr double MARGIN_TOP_MM = 7.0;
constexpr double MARGIN_RIGHT_MM = 7.0;
constexpr double MARGIN_BOTTOM_MM = 5.08;
constexpr double ROW = 17.0;
constexpr double PAD = 3.0;
constexpr double TITLE_ROW = 26.0;
constexpr double DETAILS_HEADER_HEIGHT = 34.0;
constexpr double DETAILS_FRAME_WIDTH = 2.0;
constexpr double LAP_LINE_WIDTH = 1.0;
constexpr double CAPTION_ROW = 14.0;
// The three columns of the workout and heart-rate blocks.
constexpr double COLUMN_2 = 250.0;
constexpr double COLUMN_3 = 500.0;
constexpr std::uint32_t clDetailsSilver = 0x00C0C0C0;

// Both limits are applied to a QString, so they count UTF-16 units and not the bytes of the stored
// UTF-8.
constexpr std::size_t NAME_CHARACTERS = 255;
constexpr std::size_t NOTES_CHARACTERS = 2025;
// In the order of the ratings 1 to 5; a change of order would print the wrong word for a rating.
constexpr std::array<int, 5> FEELING_TEXTS = {TEXT_FEELING_BAD, TEXT_FEELING_COULD_BE_BETTER,
                                              TEXT_FEELING_AVERAGE, TEXT_FEELING_GOOD,
                                              TEXT_FEELING_EXCELLENT};
// Ordered from the lowest effect to the highest, as the position is worked out from the stored
// value.
constexpr std::array<int, 5> TE_TEXTS = {TEXT_MINOR_TRAINING, TEXT_MAINTAINING_TRAINING,
                                         TEXT_IMPROVING_TRAINING, TEXT_HIGHLY_IMPROVING_TRAINING,
                                         TEXT_OVERREACHING_TRAINING};

// The lap columns: x and width in layout pixels; notes take the rest.
enum LapColumn {
    // The values index LAP_WIDTHS as well as the labels of a row, so the order here is the order
    // on the page. NOTES has to stay the last column, since it has no fixed width.
    NBR,
    SPLIT,
    LAP,
    AVG_HR,
    DISTANCE,
    SPEED,
    DISTANCE_FROM_START,
    SPEED_FROM_START,
    NOTES,
    LAP_COLUMNS
};
// One entry fewer than there are columns. The widths add up to 564, which is where the notes
// begin.
constexpr std::array<double, LAP_COLUMNS - 1> LAP_WIDTHS = {40, 78, 78, 68, 70, 70, 90, 70};

QFont detailsPrintFont(bool bold = false, int pixels = 11) {
    return Platform::designFont(QStringLiteral("Trebuchet MS"), pixels, bold);
}

QString text(int id) {
    return QString::fromStdString(StringManager::getString(id));
}

std::string textOf(const ModelToolkit::IText* model) {
    // UTF-8 takes at most four bytes a character, so these 8104 bytes hold 2025 characters and the
    // closing zero.
    std::vector<char> buffer(4 * NOTES_CHARACTERS + 4);
    model->getText(buffer.data(), static_cast<int>(buffer.size()));
    // The string ends at the first zero byte. The vector starts out filled with zeros, so a model
    // that writes nothing gives an empty string.
    return buffer.data();
}

QString limited(const std::string& utf8, std::size_t characters) {
    // Converted first and cut afterwards, so the cut cannot fall between the bytes of a letter
    // such as an accented e.
    return QString::fromStdString(utf8).left(static_cast<qsizetype>(characters));
}

// Halves go to the even neighbour, as the rounding of every printed figure.
double roundTo2(double value) {
    return std::nearbyint(value * 100.0) / 100.0;
}

QString number(double value) {
    return QString::fromStdString(SwToolkit::FloatToStr(value));
}

QString wholeNumber(double value) {
    // In the default rounding mode 62.5 becomes 62 and 63.5 becomes 64.
    return number(std::nearbyint(value));
}

QString timeText(double seconds) {
    return QString::fromStdString(SwToolkit::SecToStrTime(seconds, true, true));
}

QString detailsHhmm(double seconds) {
    // Keeps the first five characters of the time text, so what follows them is dropped without
    // rounding.
    return timeText(seconds).left(5);
}

QString distanceText(double metres) {
    // Rounded after the conversion, so the two decimals belong to the unit that is printed.
    return number(roundTo2(Units::ConvertDistance(metres)));
}

QString speedText(double metresPerSecond) {
    return QString::fromStdString(Units::FormatSpeed(metresPerSecond, 2));
}

QString timeOfDay(const SwToolkit::time_type& t) {
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // The program never knows the time zone.
    format.remove(QLatin1Char('t'));
    // Taking the zone letter out can leave a space at the end of the format, hence the trimming.
    return QLocale().toString(QTime(t.hour, t.minute, t.second, t.millisecond), format.trimmed());
}

// A limit in beats and, with a personal maximum, its share of it.
QString limitText(int bpm, int personalMax) {
    QString shown = number(bpm) + QStringLiteral(" bpm");
    // Without a maximum the share is left out, as it would mean dividing by zero. With 150 beats
    // and a maximum of 190 the text is "150 bpm / 79 %"; the cast to double keeps the division
    // from yielding 0.
    if (personalMax != 0)
        shown +=
            QStringLiteral(" / ") + wholeNumber(double(bpm) / personalMax * 100.0) + QStringLiteral(" %");
    return shown;
}

// A zone bound given in percent of the personal maximum.
QString zoneText(int percent, int personalMax) {
    if (personalMax == 0)
        return number(percent) + QStringLiteral(" %");
    // A bound of 80 percent with a maximum of 190 prints as "152 bpm / 80 %".
    return wholeNumber(personalMax * percent * 0.01) + QStringLiteral(" bpm / ") + number(percent) +
           QStringLiteral(" %");
}

RLabel* label(ReportBand& band, double x, double y, double width, const QString& shown = {},
              const QFont& font = detailsPrintFont()) {
    return band.add<RLabel>(QRectF(x, y, width, ROW), shown, font);
}

// A caption and the value label right of it.
RLabel* captioned(ReportBand& band, double x, int row, double captionWidth, double valueWidth,
                  const QString& caption) {
    // Row 2 stands at 3 + 2 * 17 = 37. The value label alone is returned, because the caption does
    // not change after this.
    const double y = PAD + row * ROW;
    label(band, x, y, captionWidth, caption);
    return label(band, x + captionWidth, y, valueWidth);
}

// A section's title with a rule under its row.
void sectionTitle(ReportBand& band, const QString& title, double width) {
    label(band, 0, 6, 400, title, detailsPrintFont(true, 13));
    // The title text ends at 23 and the rule stands at 24, just inside the row of 26.
    band.add<Platform::RShape>(QRectF(0, TITLE_ROW - 2, width, 1), Platform::RShape::Kind::HorizontalLine,
                               Qt::gray);
}

// Gives null when the program has not built T, so callers have to cope with a missing manager.
template <class T> T* existing() {
    return TSingleton<T>::exists() ? TSingleton<T>::instance() : nullptr;
}

// Adds up the widths to the left of a column: DISTANCE starts at 40 + 78 + 78 + 68 = 264. Passing
// NOTES uses all the widths, which is the furthest the array allows.
double lapX(int column) {
    double x = 0.0;
    for (int c = 0; c < column; ++c)
        x += LAP_WIDTHS[static_cast<std::size_t>(c)];
    return x;
}

} // namespace

// Holds what the build methods place and the hooks fill later. The pointers are null when the
// struct is made, and build has to set each of them before the report is prepared.
struct TfrmPrintLogDetails::Parts {
    RLabel *lblUser, *lblLogName, *lblActivity, *lblFeeling, *lblWeight, *lblTestLog;
    RLabel *lblDate, *lblStartTime, *lblEndTime, *lblDuration, *lblDistance, *lblSpeed, *lblMaxSpeed, *lblTE,
        *lblTEDescription, *lblEnergy;
    RLabel *lblHRPeak, *lblHRAvg, *lblPersMax, *lblAboveLimTime, *lblInLimTime, *lblBelowLimTime,
        *lblAboveLimit, *lblBelowLim;
    RLabel *lblZAboveTime, *lblZ3Time, *lblZ2Time, *lblZ1Time, *lblZBelowTime, *lblZAboveLimit, *lblZ3Limit,
        *lblZ2Limit, *lblZ1Limit;
    Platform::RMemo* memNotes;
    ReportBand* notesBand;
    std::array<RLabel*, 4> unitCaptions; // two distance units, two speed units
    std::array<RLabel*, LAP_COLUMNS> lap;
    // The laps as the header read them, for the rows that follow it.
    std::vector<TrainingLapData> laps;
};

TfrmPrintLogDetails::TfrmPrintLogDetails(AppManager* users, UserManager* userManager)
    : m_users(users), m_userManager(userManager), m_parts(std::make_unique<Parts>()) {
    // An empty text takes position 0, so a rating from 1 to 5 can be used as the index without
    // subtracting one.
    m_feelingTexts.emplace_back();
    for (int id : FEELING_TEXTS)
        m_feelingTexts.push_back(text(id));
    for (std::size_t i = 0; i < TE_TEXTS.size(); ++i)
        m_teTexts[i] = text(TE_TEXTS[i]);
    build();
}

TfrmPrintLogDetails::~TfrmPrintLogDetails() = default;

void TfrmPrintLogDetails::build() {
    using Platform::ReportForm;
    m_report.setOrientation(ReportForm::Orientation::Portrait);
    m_report.setMargins(MARGIN_LEFT_MM, MARGIN_TOP_MM, MARGIN_RIGHT_MM, MARGIN_BOTTOM_MM);
    const double width = m_report.contentRect().width();

    buildPageHeader(width);
    // The master record prints the personal title and its chain of children once.
    ReportBand& personal = buildPersonalBlock(width);
    // Each block hangs itself on the band that the block before returned, so the order of these
    // calls is the order of the sections on paper.
    ReportBand& details = buildWorkoutBlock(personal, width);
    ReportBand& hr = buildHeartRateBlock(details, width);
    buildNotesBlock(hr, width);
    buildLapsHeader(width);
    buildLapRows(width);

    // One master record: the title chain and the laps print once.
    m_report.setMasterCount(1);
}

void TfrmPrintLogDetails::buildPageHeader(double width) {
    ReportBand& header = m_report.pageHeader();
    header.setHeight(DETAILS_HEADER_HEIGHT);
    header.setBottomLine(DETAILS_FRAME_WIDTH);
    header.add<RLabel>(QRectF(0, 0, 400, 28), QStringLiteral("NORVAK KELVADO ZOLT"),
                       detailsPrintFont(true, 16));
    header
        .add<Platform::RSysData>(QRectF(width - 300, 0, 160, 28), Platform::RSysData::Kind::Date,
                                 detailsPrintFont())
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header
        .add<Platform::RSysData>(QRectF(width - 120, 0, 120, 28), Platform::RSysData::Kind::PageNumber,
                                 detailsPrintFont(), QStringLiteral("Page: "))
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

ReportBand& TfrmPrintLogDetails::buildPersonalBlock(double width) {
    Parts& l = *m_parts;
    ReportBand& personalTitle = m_report.title();
    personalTitle.setHeight(TITLE_ROW);
    sectionTitle(personalTitle, QStringLiteral("PERSONAL INFORMATION"), width);

    // Three rows of 17 with a pad above and below make 57; the height has to grow with the highest
    // row number used below.
    ReportBand* personal = personalTitle.addChild(2 * PAD + 3 * ROW);
    l.lblUser = captioned(*personal, 0, 0, 80, 280, QStringLiteral("User :"));
    l.lblLogName = captioned(*personal, 0, 1, 80, 280, QStringLiteral("Name :"));
    l.lblActivity = captioned(*personal, 0, 2, 80, 280, QStringLiteral("Activity :"));
    l.lblFeeling = captioned(*personal, 400, 0, 80, 268, QStringLiteral("Feeling :"));
    l.lblWeight = captioned(*personal, 400, 1, 80, 268, QStringLiteral("Weight :"));
    l.lblTestLog = captioned(*personal, 400, 2, 80, 268, QStringLiteral("Test log :"));
    // The value labels stay empty until this hook runs, just before the band prints.
    personal->beforePrint = [this](ReportBand&, bool& print) { personalsBeforePrint(print); };
    return *personal;
}

ReportBand& TfrmPrintLogDetails::buildWorkoutBlock(ReportBand& personal, double width) {
    Parts& l = *m_parts;
    // The extra row under the title holds the heads of the three columns, at the same x as the
    // values in the child band.
    ReportBand* detailsTitle = personal.addChild(TITLE_ROW + ROW);
    sectionTitle(*detailsTitle, QStringLiteral("WORKOUT"), width);
    label(*detailsTitle, 0, TITLE_ROW, 200, QStringLiteral("GENERAL"), detailsPrintFont(true));
    label(*detailsTitle, COLUMN_2, TITLE_ROW, 200, QStringLiteral("DATA"), detailsPrintFont(true));
    label(*detailsTitle, COLUMN_3, TITLE_ROW, 200, QStringLiteral("BODY PARAMETERS"), detailsPrintFont(true));

    ReportBand* details = detailsTitle->addChild(2 * PAD + 4 * ROW);
    // A caption of 80 and a value of 160 end at 240, ten pixels short of the second column.
    l.lblDate = captioned(*details, 0, 0, 80, 160, QStringLiteral("Date :"));
    l.lblStartTime = captioned(*details, 0, 1, 80, 160, QStringLiteral("Start time :"));
    l.lblEndTime = captioned(*details, 0, 2, 80, 160, QStringLiteral("End time :"));
    l.lblDuration = captioned(*details, 0, 3, 80, 160, QStringLiteral("Duration :"));
    l.lblDistance = captioned(*details, COLUMN_2, 0, 80, 160, QStringLiteral("Distance :"));
    l.lblSpeed = captioned(*details, COLUMN_2, 1, 80, 160, QStringLiteral("Avg Speed :"));
    l.lblMaxSpeed = captioned(*details, COLUMN_2, 2, 80, 160, QStringLiteral("Max Speed :"));
    l.lblTE =
        captioned(*details, COLUMN_3, 0, 130, width - COLUMN_3 - 130, QStringLiteral("Training Effect :"));
    // The description has no caption of its own. It takes the whole of row 1 in this column, which
    // is why the energy follows in row 2.
    l.lblTEDescription = label(*details, COLUMN_3, PAD + ROW, width - COLUMN_3);
    l.lblEnergy =
        captioned(*details, COLUMN_3, 2, 130, width - COLUMN_3 - 130, QStringLiteral("Energy Consumption :"));
    details->beforePrint = [this](ReportBand&, bool& print) { detailsBeforePrint(print); };
    return *details;
}

ReportBand& TfrmPrintLogDetails::buildHeartRateBlock(ReportBand& details, double width) {
    Parts& l = *m_parts;
    ReportBand* hrTitle = details.addChild(TITLE_ROW + ROW);
    sectionTitle(*hrTitle, QStringLiteral("HEART RATE"), width);
    label(*hrTitle, 0, TITLE_ROW, 200, QStringLiteral("VALUES"), detailsPrintFont(true));
    label(*hrTitle, COLUMN_2, TITLE_ROW, 100, QStringLiteral("LIMITS"), detailsPrintFont(true));
    // Moved 105 to the right so that it heads the bounds, which stand at the same offset in the
    // band below.
    label(*hrTitle, COLUMN_2 + 105, TITLE_ROW, 140, QStringLiteral("bpm / % of maximum"));
    label(*hrTitle, COLUMN_3, TITLE_ROW, 100, QStringLiteral("ZONES"), detailsPrintFont(true));
    label(*hrTitle, COLUMN_3 + 105, TITLE_ROW, 140, QStringLiteral("bpm / % of maximum"));

    // The zones need five rows and so set the height of 91; the other two columns use three of
    // them.
    ReportBand* hr = hrTitle->addChild(2 * PAD + 5 * ROW);
    l.lblHRPeak = captioned(*hr, 0, 0, 100, 140, QStringLiteral("Peak :"));
    l.lblHRAvg = captioned(*hr, 0, 1, 100, 140, QStringLiteral("Average :"));
    l.lblPersMax = captioned(*hr, 0, 2, 100, 140, QStringLiteral("Personal max. :"));
    // Limits and zones: caption, time (hh:mm), then the bound.
    const auto bounded = [&hr](double x, int row, const QString& caption, RLabel*& time, RLabel** bound) {
        // The time label goes straight into the member passed by reference.
        time = captioned(*hr, x, row, 60, 45, caption);
        // The bound begins at 105, where the caption of 60 and the time of 45 end. The rows for
        // the time inside the limits and below the zones pass null and print a time alone.
        if (bound)
            *bound = label(*hr, x + 105, PAD + row * ROW, 140);
    };
    bounded(COLUMN_2, 0, QStringLiteral("Above :"), l.lblAboveLimTime, &l.lblAboveLimit);
    bounded(COLUMN_2, 1, QStringLiteral("Inside :"), l.lblInLimTime, nullptr);
    bounded(COLUMN_2, 2, QStringLiteral("Below :"), l.lblBelowLimTime, &l.lblBelowLim);
    bounded(COLUMN_3, 0, QStringLiteral("Above :"), l.lblZAboveTime, &l.lblZAboveLimit);
    bounded(COLUMN_3, 1, QStringLiteral("Zone 3 :"), l.lblZ3Time, &l.lblZ3Limit);
    bounded(COLUMN_3, 2, QStringLiteral("Zone 2 :"), l.lblZ2Time, &l.lblZ2Limit);
    bounded(COLUMN_3, 3, QStringLiteral("Zone 1 :"), l.lblZ1Time, &l.lblZ1Limit);
    bounded(COLUMN_3, 4, QStringLiteral("Below :"), l.lblZBelowTime, nullptr);
    hr->beforePrint = [this](ReportBand&, bool& print) { heartRateBeforePrint(print); };
    return *hr;
}

void TfrmPrintLogDetails::buildNotesBlock(ReportBand& hr, double width) {
    Parts& l = *m_parts;
    // The notes title and the notes are the end of the chain: skipping the
    // title skips both.
    ReportBand* notesTitle = hr.addChild(TITLE_ROW);
    sectionTitle(*notesTitle, QStringLiteral("NOTES"), width);
    // This height is a start value; the hook replaces it once the length of the notes is known.
    l.notesBand = notesTitle->addChild(ROW + 20);
    l.memNotes = l.notesBand->add<Platform::RMemo>(QRectF(0, 4, width, ROW), QString(), detailsPrintFont());
    // The hook sits on the title and not on the notes band, because the text and height of that
    // band must be settled before its turn comes.
    notesTitle->beforePrint = [this](ReportBand& band, bool& print) { notesBeforePrint(band, print); };
}

void TfrmPrintLogDetails::buildLapsHeader(double width) {
    Parts& l = *m_parts;
    ReportBand& lapsTitle = m_report.subDetailHeader();
    // One title row, three caption lines of 14 and two pads make 74.
    lapsTitle.setHeight(TITLE_ROW + 3 * CAPTION_ROW + 2 * PAD);
    sectionTitle(lapsTitle, QStringLiteral("LAPS"), width);
    const auto caption = [&lapsTitle, width](int column, int line, const QString& shown) {
        const double x = lapX(column);
        // The notes take what is left of the page width; the other columns have fixed widths. Each
        // caption is set in by 2 on both sides, so DISTANCE runs from 266 over a width of 66.
        const double w = column == NOTES ? width - x : LAP_WIDTHS[static_cast<std::size_t>(column)];
        auto* added =
            lapsTitle.add<RLabel>(QRectF(x + 2, TITLE_ROW + PAD + line * CAPTION_ROW, w - 4, CAPTION_ROW),
                                  shown, detailsPrintFont(true, 10));
        added->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return added;
    };
    caption(NBR, 0, QStringLiteral("Nbr."));
    caption(SPLIT, 0, QStringLiteral("Split time"));
    caption(LAP, 0, QStringLiteral("Lap time"));
    caption(AVG_HR, 0, QStringLiteral("Avg. HR"));
    caption(AVG_HR, 1, QStringLiteral("for this lap"));
    caption(AVG_HR, 2, QStringLiteral("(bpm)"));
    caption(DISTANCE, 0, QStringLiteral("Distance"));
    // Unit captions are made empty and kept, since the unit in use is looked up when the header
    // prints.
    l.unitCaptions[0] = caption(DISTANCE, 1, QString());
    caption(SPEED, 0, QStringLiteral("Speed"));
    l.unitCaptions[2] = caption(SPEED, 1, QString());
    caption(DISTANCE_FROM_START, 0, QStringLiteral("Distance"));
    caption(DISTANCE_FROM_START, 1, QStringLiteral("from the start"));
    l.unitCaptions[1] = caption(DISTANCE_FROM_START, 2, QString());
    caption(SPEED_FROM_START, 0, QStringLiteral("Speed"));
    l.unitCaptions[3] = caption(SPEED_FROM_START, 1, QString());
    caption(NOTES, 0, QStringLiteral("Notes"));
    lapsTitle.beforePrint = [this](ReportBand&, bool& print) { lapsTitleBeforePrint(print); };
}

void TfrmPrintLogDetails::buildLapRows(double width) {
    Parts& l = *m_parts;
    ReportBand& laps = m_report.subDetail();
    laps.setHeight(ROW);
    laps.setColour(Platform::fromWinColour(clDetailsSilver));
    for (int c = 0; c < LAP_COLUMNS; ++c) {
        // The same x and width as for the captions, so that values stand under their heads; a
        // change to one place needs the same change in the other.
        const double x = lapX(c);
        const double w = c == NOTES ? width - x : LAP_WIDTHS[static_cast<std::size_t>(c)];
        l.lap[static_cast<std::size_t>(c)] =
            laps.add<RLabel>(QRectF(x + 2, 0, w - 4, ROW), QString(), detailsPrintFont());
    }
    // A long lap note wraps and its row grows, rather than being cut.
    l.lap[NOTES]->setStretch(true);
    // Kept before printing starts, as the row hook paints every second row white.
    m_lapColor = laps.colour();
    laps.beforePrint = [this](ReportBand& band, bool& print) { lapDetailsBeforePrint(band, print); };
}

bool TfrmPrintLogDetails::SetLog(int logId) {
    m_logId = logId;
    LogManager* cache = TSingleton<LogManager>::instance();
    m_log = cache ? cache->getLog(logId) : nullptr;
    // A log that is found but not loaded counts as missing.
    if (!m_log || !m_log->isLoaded()) {
        DebugTrace() << "Print: log " << logId << " could not be loaded, nothing to print\n";
        // From here on the hooks find no log. The lap count and the job title are reset with it,
        // so nothing of an earlier log is left in them, and the caller learns from the result that
        // there is nothing to print.
        m_log.reset();
        m_report.setSubDetailCount(0);
        m_report.setJobTitle(QString());
        return false;
    }
    // The number of rows is fixed here, while the laps themselves are read again when their header
    // prints; the row hook allows for a difference.
    m_report.setSubDetailCount(static_cast<int>(m_log->laps()->get().size()));
    // The job is listed by the log's name; a log without one by the program's.
    m_report.setJobTitle(limited(textOf(m_log->descriptiveLogName()), NAME_CHARACTERS));
    return true;
}

void TfrmPrintLogDetails::personalsBeforePrint(bool&) {
    if (!m_log)
        return;
    Parts& l = *m_parts;
    TrainingLog& log = *m_log;
    QString user;
    // Printing never builds a manager that the program has not built.
    AppManager* users = m_users ? m_users : existing<AppManager>();
    if (users) {
        const AppManager::Users list = users->getUsers()->get();
        // With three entries in the list, 0 and 1 name a user, while 2 fails the test below and
        // leaves the name empty.
        const int current = users->getCurrentUser()->get();
        // The list ends with the "New User" entry, which names nobody.
        if (current >= 0 && current + 1 < static_cast<int>(list.size()))
            user = QString::fromStdString(list[static_cast<std::size_t>(current)].nameText());
    }
    l.lblUser->setText(user);
    l.lblLogName->setText(limited(textOf(log.descriptiveLogName()), NAME_CHARACTERS));
    UserManager* userManager = m_userManager ? m_userManager : existing<UserManager>();
    l.lblActivity->setText(userManager
                               ? QString::fromStdString(userManager->getActivityName(log.activityId()->get()))
                               : QString());
    const int feeling = log.feeling()->get();
    // A rating outside 1 to 5 prints empty and is not used as an index.
    l.lblFeeling->setText(feeling >= 1 && feeling <= 5 ? m_feelingTexts[static_cast<std::size_t>(feeling)]
                                                       : QString());
    const bool pounds = Units::WeightUnit::currentUnit() == Units::WeightUnit::unit_type::lb;
    // The stored weight is in kilograms. It is converted first and rounded afterwards, so 70 kg
    // prints as about 154.32 Lbs.
    const double weight =
        roundTo2(log.logWeight()->get() * (pounds ? Units::WeightUnit::POUNDS_PER_KILOGRAM : 1.0));
    // Tested after rounding, so a weight of 0.004 prints empty just as 0 does.
    l.lblWeight->setText(weight == 0.0
                             ? QString()
                             : number(weight) + (pounds ? QStringLiteral(" Lbs") : QStringLiteral(" Kg")));
    l.lblTestLog->setText(text(log.isTestLog()->get() ? TEXT_YES : TEXT_NO));
}

void TfrmPrintLogDetails::detailsBeforePrint(bool&) {
    if (!m_log)
        return;
    Parts& l = *m_parts;
    TrainingLog& log = *m_log;
    const SwToolkit::TDateTime start = SwToolkit::TimeTypeToDateTime(log.startTime()->get());
    const double duration = log.duration()->get();
    const SwToolkit::time_type begin = SwToolkit::DateTimeToTimeType(start);
    // A TDateTime counts in days, so seconds are divided by 86400: a log of 5400 seconds that
    // starts at 10:00 adds 0.0625 and ends at 11:30.
    const SwToolkit::time_type end = SwToolkit::DateTimeToTimeType(start + duration / 86400.0);
    // The date is that of the start. For a log that runs past midnight the end time therefore
    // belongs to the next day, which the print does not say.
    l.lblDate->setText(QLocale().toString(QDate(begin.year, begin.month, begin.day), QLocale::ShortFormat));
    l.lblStartTime->setText(timeOfDay(begin));
    l.lblEndTime->setText(timeOfDay(end));
    l.lblDuration->setText(timeText(duration));
    l.lblDistance->setText(distanceText(log.distance()->get()) + QStringLiteral(" ") +
                           QString::fromLatin1(Units::DistanceUnitLabel()));
    const QString speedUnit = QStringLiteral(" ") + QString::fromLatin1(Units::SpeedUnitLabel());
    l.lblSpeed->setText(speedText(log.avgSpeed()->get()) + speedUnit);
    l.lblMaxSpeed->setText(speedText(log.maxSpeed()->get()) + speedUnit);
    const double te = log.trainingEffect()->get();
    l.lblTE->setText(number(te));
    // A stored value beyond the five steps (or below them) names the nearest.
    const double step = te > 0.0 ? std::clamp(std::trunc(te - 1.0), 0.0, 4.0) : 0.0;
    // An effect of 3.4 gives step 2 and the third text, 7 is held at step 4, and 0 takes the first
    // text. The clamp keeps the index inside the five texts.
    l.lblTEDescription->setText(m_teTexts[static_cast<std::size_t>(step)]);
    l.lblEnergy->setText(number(log.totalEnergyConsumption()->get()) + QStringLiteral(" kcal"));
}

void TfrmPrintLogDetails::heartRateBeforePrint(bool&) {
    if (!m_log)
        return;
    Parts& l = *m_parts;
    TrainingLog& log = *m_log;
    // This one maximum from the log is the base of all percentages in the block. When it is 0, the
    // limits print without their share and the zones without their beats.
    const int personalMax = log.logFbMaxHr()->get();
    const auto bpm = [](int value) { return number(value) + QStringLiteral(" bpm"); };
    l.lblHRAvg->setText(bpm(log.avgHr()->get()));
    l.lblHRPeak->setText(bpm(log.maxHr()->get()));
    l.lblPersMax->setText(bpm(personalMax));
    l.lblAboveLimTime->setText(detailsHhmm(log.hrLimitAboveTime()->get()));
    l.lblInLimTime->setText(detailsHhmm(log.hrLimitInTime()->get()));
    l.lblBelowLimTime->setText(detailsHhmm(log.hrLimitBelowTime()->get()));
    // The limits are stored in beats and the zone bounds in percent, hence the two different
    // helpers.
    l.lblAboveLimit->setText(limitText(log.hrLimitAbove()->get(), personalMax));
    l.lblBelowLim->setText(limitText(log.hrLimitBelow()->get(), personalMax));
    l.lblZAboveTime->setText(detailsHhmm(log.logHrZoneAboveTime()->get()));
    l.lblZ3Time->setText(detailsHhmm(log.logHrZone3Time()->get()));
    l.lblZ2Time->setText(detailsHhmm(log.logHrZone2Time()->get()));
    l.lblZ1Time->setText(detailsHhmm(log.logHrZone1Time()->get()));
    l.lblZBelowTime->setText(detailsHhmm(log.logHrZoneBelowTime()->get()));
    l.lblZAboveLimit->setText(zoneText(log.hrZoneAbove()->get(), personalMax));
    l.lblZ3Limit->setText(zoneText(log.hrZone3()->get(), personalMax));
    l.lblZ2Limit->setText(zoneText(log.hrZone2()->get(), personalMax));
    l.lblZ1Limit->setText(zoneText(log.hrZone1()->get(), personalMax));
}

void TfrmPrintLogDetails::notesBeforePrint(ReportBand&, bool& print) {
    if (!m_log)
        return;
    Parts& l = *m_parts;
    const QString notes = limited(textOf(m_log->logNotes()), NOTES_CHARACTERS);
    if (notes.isEmpty()) {
        print = false;
        return;
    }
    l.memNotes->setText(notes);
    // The memo takes the height its wrapped lines need; the band keeps its
    // margin around it.
    QRectF rect = l.memNotes->rect();
    // Set back to one row before measuring, so that the height left by an earlier log's notes
    // plays no part.
    rect.setHeight(ROW);
    l.memNotes->setRect(rect);
    const double needed = l.memNotes->neededHeight();
    rect.setHeight(needed);
    l.memNotes->setRect(rect);
    // Of the 20 extra pixels 4 lie above the memo and 16 below it: notes that need 51 make a band
    // of 71.
    l.notesBand->setHeight(needed + 20);
}

void TfrmPrintLogDetails::lapsTitleBeforePrint(bool& print) {
    if (!m_log)
        return;
    Parts& l = *m_parts;
    // The rows read this copy and not the log, so all of them show the same state even if the log
    // changes during printing. It is replaced before the test, so no laps of an earlier log
    // remain.
    l.laps = m_log->laps()->get();
    // Without laps the header is left out, title and captions included.
    if (l.laps.empty()) {
        print = false;
        return;
    }
    const QString distance = QStringLiteral("(") + QString::fromLatin1(Units::DistanceUnitLabel()) + ")";
    const QString speed = QStringLiteral("(") + QString::fromLatin1(Units::SpeedUnitLabel()) + ")";
    // The first two captions carry the distance unit and the last two the speed unit, as
    // buildLapsHeader stored them.
    l.unitCaptions[0]->setText(distance);
    l.unitCaptions[1]->setText(distance);
    l.unitCaptions[2]->setText(speed);
    l.unitCaptions[3]->setText(speed);
}

void TfrmPrintLogDetails::lapDetailsBeforePrint(ReportBand& band, bool& print) {
    const int k = m_report.subRecordNumber();
    // Rows count from 1. A number of 0 means there is no current row and would lead to index -1
    // below.
    if (k == 0) {
        print = false;
        return;
    }
    if (!m_log)
        return;
    const std::vector<TrainingLapData>& laps = m_parts->laps;
    const int count = static_cast<int>(laps.size());
    // SetLog fixed the row count earlier, so there can be more rows than laps in the copy; the
    // surplus rows are left out.
    if (k > count) {
        print = false;
        return;
    }
    // Odd rows take the designed colour, beginning with the first lap, and even rows are white.
    band.setColour(k % 2 == 1 ? m_lapColor : QColor(Qt::white));
    // The band is reused, so the line has to be switched off as well as on; it closes the table
    // under the last lap.
    band.setBottomLine(k == count ? LAP_LINE_WIDTH : 0.0);
    const TrainingLapData& lap = laps[static_cast<std::size_t>(k - 1)];
    // Summed from the first lap for every row, so the result does not depend on which rows were
    // printed before. Laps of 1000, 1000 and 500 metres give 2500 in row 3.
    double fromStart = 0.0;
    for (int i = 0; i < k; ++i)
        fromStart += laps[static_cast<std::size_t>(i)].distance;
    auto& cells = m_parts->lap;
    cells[NBR]->setText(QString::number(k) + QStringLiteral("."));
    cells[SPLIT]->setText(timeText(lap.splitTime));
    cells[LAP]->setText(timeText(lap.lapTime));
    cells[AVG_HR]->setText(QString::number(lap.avgHr));
    cells[DISTANCE]->setText(distanceText(lap.distance));
    cells[SPEED]->setText(speedText(lap.avgSpeed));
    cells[DISTANCE_FROM_START]->setText(distanceText(fromStart));
    // The split time is taken as the time since the start: 2500 metres in 1000 seconds give 2.5
    // metres per second. A split time of 0 shows speed 0 instead of dividing by it.
    cells[SPEED_FROM_START]->setText(speedText(lap.splitTime != 0.0 ? fromStart / lap.splitTime : 0.0));
    // The lap note is not cut to a number of characters as the log's notes are; its label
    // stretches instead.
    cells[NOTES]->setText(QString::fromStdString(lap.notesText()));
}

} // namespace Norvak::Training
