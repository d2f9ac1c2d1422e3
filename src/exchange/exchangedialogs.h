#pragma once
#include <atomic>
#include <functional>
#include <string>

namespace Norvak::Training {

// The state of one long archive job, shared between the worker that runs it
// and the dialog that shows it: the worker sets the fraction done and the end,
// the dialog reads them and may ask to cancel.
class ExchangeProgress {
public:
    void setFraction(double fraction) { m_fraction.store(fraction, std::memory_order_relaxed); }
    double fraction() const { return m_fraction.load(std::memory_order_relaxed); }
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void finish() { m_finished.store(true, std::memory_order_release); }
    bool finished() const { return m_finished.load(std::memory_order_acquire); }

private:
    std::atomic<double> m_fraction{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
};

// What the data exchange asks of the person at the screen. The user
// interface supplies it; tests answer with their own.
class IExchangeDialogs {
public:
    virtual ~IExchangeDialogs() = default;

    // "Save file as..." in the remembered export folder, with the cleaned name
    // proposed; the chosen path, or empty when cancelled. The folder of a
    // chosen path is remembered.
    virtual std::string askExportFile(const std::string& proposedName, bool zipped) = 0;
    // The data file to import; empty when cancelled.
    virtual std::string askImportFile() = 0;
    // Where a backup goes, "<user name>.zip" proposed; empty when cancelled.
    virtual std::string askBackupFile(const std::string& proposedName) = 0;
    // The backup to restore; empty when cancelled.
    virtual std::string askRestoreFile() = 0;
    // A question with Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    // Shows the progress of a job that runs on another thread, modally, until
    // progress.finished(). `start` starts the job; it is called once, when
    // the dialog is up. Cancel calls progress.cancel() and keeps waiting for
    // the end.
    virtual void showProgress(const std::string& title, ExchangeProgress& progress,
                              const std::function<void()>& start) = 0;
};

} // namespace Norvak::Training
