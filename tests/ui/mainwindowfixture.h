#pragma once
// The real main window on a data folder and a program settings file of the
// test's own. The program's managers it wires go after the test, with those
// of every other test of the binary.
#include "common/eventloop.h"
#include "managers/presentationmanager.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "uitestapp.h"

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <string>

namespace Norvak::Test {

// The presentation manager the main window takes its views from.
inline Training::PresentationManager* mainPresentation() {
    return SwToolkit::TSingleton<Training::PresentationManager>::instance();
}

// The splash picks the first view a second after start; on a slow run that
// tick would land in the middle of a test and move the view.
inline bool splashHasPickedItsView() {
    return processUntil(
        [] { return mainPresentation()->getMainView()->get() != Training::PresentationManager::Splash; });
}

class MainWindowTest : public UiTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_data.isValid());
        // The program's settings file of this test, never the user's.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_data.path() + QStringLiteral("/config"));
    }
    // The splash view hands the device link to the download side, whose
    // worker must stop before the managers go; closing the window would give
    // it back, destroying it does not.
    void TearDown() override { SwToolkit::TValueEvent<int> giveBack(-1); }

    std::string dataFolder() const { return m_data.path().toStdString(); }

private:
    QTemporaryDir m_data;
};

} // namespace Norvak::Test
