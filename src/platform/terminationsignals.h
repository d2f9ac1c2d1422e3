#pragma once
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace Norvak::Platform {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a
// desktop session ending or a Ctrl+C closes the program the ordinary way.
// The signal handler only writes one byte to a socket pair; the rest runs
// from the event loop. One object at a time; the previous handlers come back
// when it is destroyed.
class TerminationSignals final : public QObject {
public:
    // Create on the GUI thread, after the application object.
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the socket pair or a handler could not be set up.
    bool installed() const { return m_installed; }

private:
    void readSignals();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};

} // namespace Norvak::Platform
