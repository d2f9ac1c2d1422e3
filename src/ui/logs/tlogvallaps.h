#pragma once
#include "ui/logs/tlogvalues.h"

#include <memory>

class QTreeWidget;

namespace Norvak::Training {

class GALogLapList;
class LogDistanceUnitModel;
class TrainingLog;

// The laps of a log in a list; only the notes column is edited, and the notes
// reach the log on a commit of the window's scope.
class TLogValLaps : public TLogValues {
public:
    static constexpr int EXPANDED_HEIGHT = 233;
    static constexpr int TREE_HEIGHT = 190;
    static constexpr int NOTE_LENGTH = 30;
    // The least of the notes column that shows beside the values; more
    // where the hint of an empty note needs it.
    static constexpr int NOTES_MIN_WIDTH = 120;

    TLogValLaps(QWidget* owner, int scope, std::shared_ptr<TrainingLog> log);
    ~TLogValLaps() override;

    // The list's width with every value whole and the least of the notes.
    int wantedWidth() const;

    QTreeWidget* tree = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void fitValueColumns();
    // The least the notes column takes: the hint of an empty note whole.
    int notesWidth() const;
    void fitNotesColumn();

    std::shared_ptr<TrainingLog> m_log;
    std::unique_ptr<LogDistanceUnitModel> m_distanceUnit;
    std::unique_ptr<GALogLapList> m_lapList;
};

} // namespace Norvak::Training
