#pragma once
#include "common/waitlimit.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace Norvak::Test {

// Closes a modal dialog that has stayed open for longer than a test waits
// and fails the test, naming the dialog. A test that waits inside a dialog's
// own event loop (exec) never returns to its own ceiling checks, so without
// this a dialog nobody answers would hang the run instead of failing it.
class ModalDialogWatchdog {
public:
    explicit ModalDialogWatchdog(std::chrono::milliseconds ceiling = WAIT_LIMIT) : m_ceiling(ceiling) {
        m_timer.setInterval(std::min<std::chrono::milliseconds>(ceiling / 4, std::chrono::milliseconds(500)));
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }

private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        const auto now = std::chrono::steady_clock::now();
        if (modal != m_modal) {
            m_modal = modal;
            m_since = now;
            return;
        }
        if (!modal || now - m_since < m_ceiling)
            return;
        ADD_FAILURE() << "a modal dialog stayed open for "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(now - m_since).count()
                      << " ms with nobody answering it, closed: " << modal->metaObject()->className() << " \""
                      << modal->windowTitle().toStdString() << "\"";
        m_modal = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    std::chrono::milliseconds m_ceiling;
    QTimer m_timer;
    QPointer<QWidget> m_modal;
    std::chrono::steady_clock::time_point m_since;
};

// One watchdog for each test of a binary that shows widgets, from the test's
// start to its end, once the application object exists.
class ModalDialogWatch : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            m_dog = std::make_unique<ModalDialogWatchdog>();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_dog.reset(); }

private:
    std::unique_ptr<ModalDialogWatchdog> m_dog;
};

} // namespace Norvak::Test
