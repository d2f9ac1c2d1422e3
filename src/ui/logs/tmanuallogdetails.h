#pragma once
#include "ui/logs/logframestack.h"
#include "ui/logs/logwindowbase.h"

#include <memory>
#include <string>

namespace Norvak::Training {

class TLogValActions;
class TLogValNotes;
class TLogMiniGraph;
class TManualLogValGeneral;
class TManualLogValHR;
class TrainingLog;

// The values of a log typed in by hand: actions and the heart-rate graph
// (neither for a log being created), general values, heart rate and notes.
class TManualLogDetails : public LogFrameStack {
public:
    TManualLogDetails(QWidget* owner, bool newLog, int scope,
                      ModelToolkit::ISelectionModel* activitySelection, std::shared_ptr<TrainingLog> log);
    ~TManualLogDetails() override;

    // Expands the general values and the notes.
    void ShowDefaultDetails();
    // Average and rest heart rate, energy, weight, training effect.
    bool checkRanges(QWidget** firstFailed);
    void btnExportClick();
    void EmailLogClick();

    // Null for a log being created: it can't be printed or sent before it was saved.
    TLogValActions* m_actions = nullptr;
    TManualLogValGeneral* m_general;
    TManualLogValHR* m_hr;
    // Null for a log being created.
    TLogMiniGraph* m_graph = nullptr;
    TLogValNotes* m_notes;

private:
    std::shared_ptr<TrainingLog> m_log;
};

// The window of a log typed in by hand. A log created for it is deleted
// again when the window closes without a save.
class TfrmManualLogDetails : public LogWindowBase {
public:
    TfrmManualLogDetails(bool newLog, std::shared_ptr<TrainingLog> log);
    ~TfrmManualLogDetails() override;

    TManualLogDetails* m_details;

protected:
    bool checkRanges(QWidget** firstFailed) override;
    void writeAfterCommit() override;

private:
    bool m_newLog;
    // Whose log it is: ids repeat from user to user.
    std::string m_userFolder;
};

} // namespace Norvak::Training
