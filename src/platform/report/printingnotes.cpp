/*
 * Records a call's last answer and its open request under a mutex, and reaches the record through
 * a per-thread pointer, so code deep in a call can add notes without being handed the object.
 */
#include "platform/report/printingnotes.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace Norvak::Platform {

namespace {

thread_local PrintingNotes* notesOfThisThread = nullptr;

} // namespace

void PrintingNotes::answered(std::string what) {
    const std::lock_guard lock(m_mutex);
    m_answered = std::move(what);
    m_when = std::chrono::steady_clock::now();
    // An answer settles whatever was waiting, so forLog() names only a request made since.
    m_waiting.clear();
}

void PrintingNotes::waiting(std::string what) {
    const std::lock_guard lock(m_mutex);
    m_waiting = std::move(what);
}

std::string PrintingNotes::forLog() const {
    const std::lock_guard lock(m_mutex);
    std::string text;
    if (!m_answered.empty()) {
        // m_when is set together with m_answered, so it is read only when that has text.
        const auto ago =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_when);
        text = "it last answered " + m_answered + ", " + std::to_string(ago.count()) + " ms before";
    }
    if (!m_waiting.empty())
        text += (text.empty() ? "" : "; ") + m_waiting + " had no answer";
    return text;
}

PrintingNotesOnThisThread::PrintingNotesOnThisThread(std::shared_ptr<PrintingNotes> notes)
    : m_notes(std::move(notes)), m_before(notesOfThisThread) {
    notesOfThisThread = m_notes.get();
}

PrintingNotesOnThisThread::~PrintingNotesOnThisThread() {
    // Restores the enclosing object's notes, so nested ones must end in reverse order, on the
    // thread that made them.
    notesOfThisThread = m_before;
}

void notePrintingAnswered(std::string what) {
    // Without notes on this thread the text is dropped.
    if (notesOfThisThread)
        notesOfThisThread->answered(std::move(what));
}

void notePrintingWaiting(std::string what) {
    if (notesOfThisThread)
        notesOfThisThread->waiting(std::move(what));
}

std::string printingNotesForLog() {
    return notesOfThisThread ? notesOfThisThread->forLog() : std::string();
}

} // namespace Norvak::Platform
