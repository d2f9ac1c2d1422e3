#pragma once
// What a call to the printing system last saw of it, kept for the error log
// where the wait for the call runs out: the call is given up then, and what
// it saw so far is all that can tell why (a print server that answered at
// once, every time, is not one that does not answer).
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace Norvak::Platform {

class PrintingNotes {
public:
    // The printing system answered: `what` it answered to what.
    void answered(std::string what);
    // `what` went out, and waits for the printing system.
    void waiting(std::string what);
    // For the error log: what it last answered and when, and what it has
    // not answered since; empty where nothing was noted.
    std::string forLog() const;

private:
    mutable std::mutex m_mutex;
    std::string m_answered;
    std::chrono::steady_clock::time_point m_when;
    std::string m_waiting;
};

// The notes that the calls on this thread keep, for as long as it lives.
class PrintingNotesOnThisThread {
public:
    explicit PrintingNotesOnThisThread(std::shared_ptr<PrintingNotes> notes);
    ~PrintingNotesOnThisThread();
    PrintingNotesOnThisThread(const PrintingNotesOnThisThread&) = delete;
    PrintingNotesOnThisThread& operator=(const PrintingNotesOnThisThread&) = delete;

private:
    std::shared_ptr<PrintingNotes> m_notes;
    PrintingNotes* m_before;
};

// Notes for the call on this thread, where it keeps notes.
void notePrintingAnswered(std::string what);
void notePrintingWaiting(std::string what);
// The notes of the call on this thread, for the error log; empty without.
std::string printingNotesForLog();

} // namespace Norvak::Platform
