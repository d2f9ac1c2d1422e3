#pragma once
// One training log on A4 portrait pages: the personal block, the workout, the
// heart-rate figures with limits and zones, the notes and one row per lap,
// the rows alternating silver and white. Every band fills its labels from the
// log just before it prints.
#include "platform/report/report.h"

#include <QColor>
#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace Norvak::Training {

class AppManager;
class TrainingLog;
class UserManager;

class TfrmPrintLogDetails {
public:
    // The user list and the activity names come from these; null: the
    // program's own managers. Both must outlive the form.
    explicit TfrmPrintLogDetails(AppManager* users = nullptr, UserManager* userManager = nullptr);
    ~TfrmPrintLogDetails();
    TfrmPrintLogDetails(const TfrmPrintLogDetails&) = delete;
    TfrmPrintLogDetails& operator=(const TfrmPrintLogDetails&) = delete;

    // The log to print, from the log cache; the form holds it until the next
    // call. False, with a trace line, when the cache cannot load it: then
    // there is nothing to print.
    bool SetLog(int logId);
    Platform::ReportForm& QRep() { return m_report; }
    // The designed colour of the lap rows: every other row, from the first.
    QColor lapColor() const { return m_lapColor; }

private:
    struct Parts;

    void build();
    // The steps of build, top of the page first; each block returns the band
    // its next block hangs under.
    void buildPageHeader(double width);
    Platform::ReportBand& buildPersonalBlock(double width);
    Platform::ReportBand& buildWorkoutBlock(Platform::ReportBand& personal, double width);
    Platform::ReportBand& buildHeartRateBlock(Platform::ReportBand& details, double width);
    void buildNotesBlock(Platform::ReportBand& hr, double width);
    void buildLapsHeader(double width);
    void buildLapRows(double width);
    void personalsBeforePrint(bool& print);
    void detailsBeforePrint(bool& print);
    void heartRateBeforePrint(bool& print);
    void notesBeforePrint(Platform::ReportBand& band, bool& print);
    void lapsTitleBeforePrint(bool& print);
    void lapDetailsBeforePrint(Platform::ReportBand& band, bool& print);

    AppManager* m_users;
    UserManager* m_userManager;
    Platform::ReportForm m_report;
    int m_logId = 0;
    std::shared_ptr<TrainingLog> m_log;
    std::vector<QString> m_feelingTexts;
    std::array<QString, 5> m_teTexts;
    QColor m_lapColor;
    std::unique_ptr<Parts> m_parts;
};

} // namespace Norvak::Training
