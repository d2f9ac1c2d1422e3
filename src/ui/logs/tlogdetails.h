#pragma once
#include "ui/logs/logframestack.h"

#include <memory>

namespace Norvak::ModelToolkit {
class ISelectionModel;
}

namespace Norvak::Training {

class TLogValActions;
class TLogValGeneral;
class TLogValHR;
class TLogValLaps;
class TLogValNotes;
class TLogMiniGraph;
class TrainingLog;

// The values of a log read from a device, in collapsible frames: actions,
// general values, heart rate, its graph, laps and notes.
class TLogDetails : public LogFrameStack {
public:
    TLogDetails(QWidget* owner, std::shared_ptr<TrainingLog> log,
                ModelToolkit::ISelectionModel* activitySelection, int scope);
    ~TLogDetails() override;

    // Expands the general values and the notes.
    void ShowDefaultDetails();
    bool checkRanges(QWidget** firstFailed);

    TLogValActions* m_actions;
    TLogValGeneral* m_general;
    TLogValHR* m_hr;
    TLogMiniGraph* m_graph;
    TLogValLaps* m_laps;
    TLogValNotes* m_notes;

    void btnExportClick();
    void EmailLogClick();

private:
    void WebvoClick();

    std::shared_ptr<TrainingLog> m_log;
    int m_scope;
};

} // namespace Norvak::Training
