// The reports view's XML through the real report writer: "As Data" and the
// e-mail's attachment carry the totals of the period shown.
#include "common/filedialogs.h"
#include "common/filesizelimit.h"
#include "common/localclock.h"
#include "common/tempfolder.h"
#include "exchange/xmlfilemanager.h"
#include "fakepresenter.h"
#include "managers/applicationpath.h"
#include "managers/eventspy.h"
#include "managers/reportmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "storage/secretprotector.h"
#include "storage/traininglog.h"
#include "ui/reports/ttfrareports.h"
#include "uitestapp.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::at;
using Norvak::Test::EventSpy;
using Norvak::Test::readFile;

// Builds a real user with one saved training log on disk, then drives the reports frame as a user
// would and reads back what it wrote. A click on the frame leads to an event that the XML file
// manager answers by writing the report from the report manager's data. Both tests depend on the
// order in which SetUp creates these objects, and TearDown takes them down in reverse.
class ReportsXmlTest : public Norvak::Test::TempFolderTest {
protected:
    static void SetUpTestSuite() { Norvak::Test::uiTestApp(); }

    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir / "config");
        Storage::SecretProtector::setKeyFolder((dir / "config").string());
        clock.set(at(2007, 3, 15, 12));
        SwToolkit::setClock(&clock);
        m_oldPath = Storage::ApplicationPath::get();
        Storage::ApplicationPath::set(dir.string() + "/");
        users = std::make_unique<UserManager>();
        // Constructing the event is what sends it, so the user manager must already exist; the
        // folder opened next is the one for Anna under this path.
        SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Anna", dir.string() + "/"});
        users->openUser((dir / "Anna").string() + "/", true);
        ASSERT_TRUE(users->isUserOpen());
        NewLogHeader header;
        // Five days before the fixed clock, so the log falls in the period the frame shows and the
        // totals count it.
        header.startTime = at(2007, 3, 10, 9);
        log = users->createLog(header);
        ASSERT_NE(log, nullptr);
        log->duration()->set(3600);
        log->trainingEffect()->set(3.2);
        ASSERT_TRUE(log->save());
        reports = std::make_unique<ReportManager>(users.get());
        xml = std::make_unique<XMLFileManager>(reports.get());
        frame = std::make_unique<TTfraReports>(nullptr, reports.get());
    }
    void TearDown() override {
        // The frame and the writer hold raw pointers to the report manager, which holds one to the
        // user manager, so the users go last.
        frame.reset();
        xml.reset();
        reports.reset();
        log.reset();
        users.reset();
        Storage::ApplicationPath::set(m_oldPath);
        SwToolkit::setClock(nullptr);
        Storage::SecretProtector::setKeyFolder("");
        TempFolderTest::TearDown();
    }

    static void checkTotals(const std::string& report) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix check.
        EXPECT_EQ(report.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-15\" ?>\n<NORVAK><REPORTDATA>", 0),
                  0u)
            << report;
        EXPECT_NE(report.find("<TOTALNBROFLOGS>1</TOTALNBROFLOGS>\n<TOTALDURATION>3600</TOTALDURATION>\n"),
                  std::string::npos)
            << report;
        // The log's effect of 3.2 lands in zone 3, which therefore carries its whole duration of
        // 3600.
        EXPECT_NE(report.find("<TEZone3>3600</TEZone3>\n"), std::string::npos) << report;
    }

    Norvak::Test::LocalClock clock;
    std::unique_ptr<UserManager> users;
    std::shared_ptr<TrainingLog> log;
    std::unique_ptr<ReportManager> reports;
    std::unique_ptr<XMLFileManager> xml;
    std::unique_ptr<TTfraReports> frame;

private:
    std::string m_oldPath;
};

// Answers the next save dialog with the file and "As Data".
void saveAsData(const std::string& target) {
    // Queued before the click, this runs inside the modal dialog's own event loop. The target is
    // captured by value because saveAsData has returned by then.
    QTimer::singleShot(0, [target] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectNameFilter(dialog->nameFilters().at(1));
        Norvak::Test::chooseInFileDialog(dialog, QString::fromStdString(target));
    });
}

TEST_F(ReportsXmlTest, ExportAsDataAndTheEmailCarryTheReportOfThePeriodShown) {
    const std::string target = (dir / "march.xml").string();
    saveAsData(target);
    frame->btnExportClick();
    checkTotals(readFile(target));

    std::string attached;
    EventSpy<SendEmailData> mail([&](const SendEmailData& d) {
        ASSERT_FALSE(d.attachments.empty());
        // Read while the event is being delivered, so the check does not rely on the file
        // outliving it.
        attached = readFile(d.attachments[0]);
    });
    frame->btnEmailClick();
    ASSERT_EQ(mail.count, 1);
    checkTotals(attached);
}

TEST_F(ReportsXmlTest, ExportAsDataThatCannotBeWrittenNamesTheFileAndTheReason) {
    std::filesystem::create_directories(dir / "out");
    const std::string kept = (dir / "out" / "march.xml").string();
    std::ofstream(kept) << "old report";
    // Observers run oldest first: the disk is full just while the writer runs.
    std::optional<Norvak::Test::FileSizeLimit> full;
    // The writer from SetUp would observe ahead of the spy below, so it is dropped and made again
    // between the two spies.
    xml.reset();
    // The opening that checkTotals expects is already 66 characters, so no report fits within 64.
    EventSpy<CreateReportXMLData> fills([&](const CreateReportXMLData&) { full.emplace(64); });
    xml = std::make_unique<XMLFileManager>(reports.get());
    EventSpy<CreateReportXMLData> frees([&](const CreateReportXMLData&) { full.reset(); });
    // The kept file exists: its replace question is answered Yes.
    QTimer yes;
    // The timer repeats because the question appears only after the file dialog closes, within the
    // same click. Ticks that find another modal widget, or none, do nothing.
    QObject::connect(&yes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    yes.start(10);
    // A new file and one that is replaced.
    for (const std::string& target : {(dir / "out" / "april.xml").string(), kept}) {
        SCOPED_TRACE(target);
        Norvak::Test::FakePresenter popups;
        saveAsData(target);
        frame->btnExportClick();
        EXPECT_EQ(popups.shown, std::vector<std::string>{"The file " + target + " could not be written: " +
                                                         std::strerror(EFBIG) + "."});
    }
    EXPECT_EQ(frees.count, 2);
    EXPECT_EQ(readFile(kept), "old report");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
        left.push_back(e.path().filename().string());
    // Neither a partial april.xml nor any temporary file may stay behind.
    EXPECT_EQ(left, std::vector<std::string>{"march.xml"});
}

} // namespace
