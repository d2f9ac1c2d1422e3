#pragma once
// What the tests of the desktop hand-overs (xdg-open, xdg-email) share: a
// stand-in program that takes its time, as the real ones do while they look
// for a browser or a mail program that is not there, and a window that
// counts its paints, to see that the program keeps drawing meanwhile.
#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>

namespace Norvak::Test {

// Writes an executable script that waits until the file `release` exists,
// then ends with the exit code given.
inline void writeWaitingProgram(const std::filesystem::path& script, const std::filesystem::path& release,
                                int exitCode) {
    std::ofstream(script) << "#!/bin/sh\n"
                          << "while [ ! -e '" << release.string() << "' ]; do sleep 0.02; done\n"
                          << "exit " << exitCode << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

// The shape of the cursor the program shows over all its windows; the
// ordinary arrow when nothing overrides it.
inline Qt::CursorShape overridingCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

class PaintCountingWindow final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace Norvak::Test
