/*
 * Tests the dialog that sends a training log to a web service, from its layout to a post received
 * by a local server. A test hands a script to runDialog, which opens the modal dialog and runs the
 * script inside its event loop. Clicking Send publishes an event; a spy or the real upload manager
 * answers it with status events, and each of these adds text to the dialog and sets the Send
 * button. Credentials are stored by Send and by the Close button, but not by closing the frame.
 * Closing during an upload asks for an abort and waits until the upload has returned.
 */
#include "common/replycontainer.h"
#include "exchange/webvomanager.h"
#include "exchange/xmlfilemanager.h"
#include "logwindowfixture.h"
#include "managers/exchangeevents.h"
#include "platform/curlhttpclient.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "sim/webvoserver.h"
#include "ui/logs/tlogdetails.h"
#include "ui/logs/tlogdetailsform.h"
#include "ui/logs/tlogvalactions.h"
#include "ui/logs/tsendtowebvo.h"
#include "ui/toolkit/controltext.h"

#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <cstdio>
#include <fstream>

using namespace Norvak;
using namespace Norvak::Training;
using Test::EventSpy;

namespace {

// The dialog as the window manager runs it: opened by OpenWebvoWindowData,
// modal, and gone when the publish returns. The script runs inside the
// dialog's modal loop; a dialog the script leaves open is closed by its frame.
class SendToWebvoTest : public Test::LogWindowTest {
protected:
    void SetUp() override {
        LogWindowTest::SetUp();
        log = makeLog(0);
        // Without a log there is no id to open the dialog with, so the set-up stops here.
        ASSERT_NE(log, nullptr);
    }

    void TearDown() override {
        // The credentials typed reach the user's file now, while its folder
        // is there, not when the user manager goes at exit.
        log.reset();
        users->openUser(folder, true);
        LogWindowTest::TearDown();
    }

    // Opens the dialog for the fixture's log through the event. Constructing the event object is
    // what publishes it, and the construction lasts as long as the dialog is open.
    void runDialog(const std::function<void(TSendToWebvo&)>& script) {
        runDialog(script, [this] {
            SwToolkit::TValueEvent<OpenWebvoWindowData> asked(OpenWebvoWindowData{log->logId()->get()});
        });
    }

    // Runs the script in a dialog opened by any means. The timer is set before open() because
    // open() does not return until the dialog has closed; the timer fires in the dialog's own
    // loop, finds the visible dialog among the top-level widgets and calls the script.
    void runDialog(const std::function<void(TSendToWebvo&)>& script, const std::function<void()>& open) {
        // Turns null when the dialog is destroyed, which makes it possible to test after a script
        // that closed the dialog, and to see at the end that it is gone.
        QPointer<TSendToWebvo> seen;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<TSendToWebvo*>(w); d && d->isVisible())
                    seen = d;
            if (!seen)
                return;
            EXPECT_EQ(QApplication::activeModalWidget(), seen.data());
            ran = true;
            script(*seen);
            // A dialog left open would keep open() from returning, so the test would hang.
            if (seen && seen->isVisible())
                seen->close();
        });
        open();
        // Stays false when open() brought up no visible dialog; without this check the
        // expectations in the script would be skipped unnoticed.
        EXPECT_TRUE(ran) << "no dialog ran";
        // Destroyed when its modal loop ended.
        EXPECT_TRUE(seen.isNull());
    }

    // These two read what the user manager holds at the moment, not the text in the dialog, so
    // they tell whether a dialog has stored its edits.
    std::string storedName() const { return BuilderToolkit::readWholeText(*users->getWebvoUserName()); }
    std::string storedPassword() const { return BuilderToolkit::readWholeText(*users->getWebvoPassword()); }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Plays the part of the upload: an open dialog has taken in the text and the state for Send by
    // the time this returns.
    static void publishStatus(const std::string& text, bool enableSend) {
        SwToolkit::TValueEvent<ConnectionStatusData> status(ConnectionStatusData{text, enableSend});
    }
    // Splits at each line break and keeps empty parts, so a status with an empty text shows up as
    // an empty string in the list.
    static QStringList lines(const TSendToWebvo& d) {
        return d.mInfo->toPlainText().split(QLatin1Char('\n'));
    }

    Log log;
};

TEST_F(SendToWebvoTest, TheFormAsDesignedOpensModalAndGoesWhenClosed) {
    runDialog([](TSendToWebvo& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Send Log To Webvo"));
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.size(), QSize(381, 339));
        EXPECT_EQ(d.Panel1->geometry(), QRect(0, 0, 381, 200));
        EXPECT_EQ(d.Panel1->fillColour(), QColor(241, 242, 243));
        EXPECT_EQ(d.Label1->text(), QStringLiteral("Username"));
        EXPECT_EQ(d.Label2->text(), QStringLiteral("Password"));
        EXPECT_EQ(d.edtWebvoUserName->geometry(), QRect(96, 48, 249, 21));
        EXPECT_EQ(d.edtWebvoPassword->geometry(), QRect(96, 96, 249, 21));
        EXPECT_EQ(d.edtWebvoPassword->echoMode(), QLineEdit::Password);
        // The style draws the password character, and its default differs between styles, so the
        // asterisk is asked of the style in use for this edit.
        EXPECT_EQ(d.edtWebvoPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                         d.edtWebvoPassword),
                  '*');
        EXPECT_EQ(d.btnSend->text(), QStringLiteral("Send"));
        EXPECT_EQ(d.btnSend->geometry(), QRect(128, 151, 97, 26));
        EXPECT_EQ(d.btnClose->text(), QStringLiteral("Close"));
        EXPECT_EQ(d.btnClose->geometry(), QRect(248, 151, 97, 26));
        EXPECT_TRUE(d.mInfo->isReadOnly());
        EXPECT_EQ(d.mInfo->focusPolicy(), Qt::NoFocus);
        // The panel's height of 200 and these 139 add up to the dialog's 339, so the two fill it
        // with no gap.
        EXPECT_EQ(d.mInfo->geometry(), QRect(0, 200, 381, 139));
        EXPECT_EQ(d.mInfo->toPlainText(), QString());
    });
}

TEST_F(SendToWebvoTest, TheLogWindowsHiddenButtonSendsItsOwnLog) {
    users->getWebvoUserName()->setText("anna.k");
    TLogDetailsForm* window = open<TLogDetailsForm>(log->logId()->get());
    ASSERT_NE(window, nullptr);
    EventSpy<SendLogToWebvoData> sent;
    // Uses the overload with its own opener, because the dialog has to come from the button of the
    // log window. click() works on a hidden button, while a simulated mouse click is meant for a
    // visible one.
    runDialog([](TSendToWebvo& d) { click(d.btnSend); },
              [window] { window->m_details->m_actions->btnWebvo->click(); });
    ASSERT_EQ(sent.count, 1);
    EXPECT_EQ(sent.values[0].log, log);
    EXPECT_EQ(sent.values[0].userName, "anna.k");
    EXPECT_TRUE(window->m_details->m_actions->btnWebvo->isHidden());
}

TEST_F(SendToWebvoTest, SendIsEnabledExactlyWhileTheNameEditHoldsText) {
    // A stored name and the state Send must have as soon as the dialog shows it.
    struct Case {
        const char* stored;
        bool enabledAtOpen;
    };
    for (const Case c : {Case{"anna.k", true}, Case{"", false}}) {
        SCOPED_TRACE(c.stored);
        users->getWebvoUserName()->setText(c.stored);
        runDialog([&](TSendToWebvo& d) {
            EXPECT_EQ(d.edtWebvoUserName->text(), QString::fromUtf8(c.stored));
            EXPECT_EQ(d.btnSend->isEnabled(), c.enabledAtOpen);
            // From here on both cases run alike: an emptied edit disables Send, one character
            // enables it, and taking that character away disables it again.
            typeInto(d.edtWebvoUserName, QString());
            EXPECT_FALSE(d.btnSend->isEnabled());
            QTest::keyClick(d.edtWebvoUserName, Qt::Key_B);
            EXPECT_TRUE(d.btnSend->isEnabled());
            QTest::keyClick(d.edtWebvoUserName, Qt::Key_Backspace);
            EXPECT_FALSE(d.btnSend->isEnabled());
        });
    }
}

TEST_F(SendToWebvoTest, AnyLengthOfNameIsShownSentAndStoredWhole) {
    // Longer than any fixed buffer of 64 bytes, with characters of several bytes.
    std::string name = "anna.k";
    // Each round adds six bytes but five characters, as the two escapes form one character.
    // Starting from 6 bytes, 14 rounds reach exactly 90 bytes and 76 characters, so a length
    // counted in the wrong unit would show.
    while (name.size() < 90)
        name += "-\xCE\xA9xyz";
    users->getWebvoUserName()->setText(name.c_str());
    EventSpy<SendLogToWebvoData> sent;
    runDialog([&](TSendToWebvo& d) {
        EXPECT_EQ(d.edtWebvoUserName->text(), QString::fromStdString(name));
        // Both buttons store the name, so it passes from the model to the edit and back in full
        // twice.
        click(d.btnSend);
        click(d.btnClose);
    });
    ASSERT_EQ(sent.count, 1);
    EXPECT_EQ(sent.values[0].userName, name);
    EXPECT_EQ(storedName(), name);

    // Typed, it is stored whole as well.
    const std::string typed = name + "-typed";
    runDialog([&](TSendToWebvo& d) {
        d.edtWebvoUserName->setFocus();
        // Moves the cursor to the end without selecting, so the typed keys are appended and do not
        // replace the name.
        d.edtWebvoUserName->end(false);
        QTest::keyClicks(d.edtWebvoUserName, QStringLiteral("-typed"));
        click(d.btnClose);
    });
    EXPECT_EQ(storedName(), typed);
}

TEST_F(SendToWebvoTest, SendStoresTheTypedCredentialsBeforeTheUploadStarts) {
    users->getWebvoUserName()->setText("anna.k");
    users->getWebvoPassword()->setText("old pass");
    std::string nameAtUpload;
    std::string passwordAtUpload;
    // The spy's function runs while the event is being published, which is inside the click on
    // Send. What it reads from the user manager at that point must therefore have been stored
    // before the upload began.
    EventSpy<SendLogToWebvoData> sent([&](const SendLogToWebvoData&) {
        nameAtUpload = storedName();
        passwordAtUpload = storedPassword();
        // The upload fails; the typed credentials are kept all the same.
        publishStatus("Connecting to Webvo", false);
        publishStatus("7: Connection Failed, check your network connection", true);
    });
    runDialog([&](TSendToWebvo& d) {
        EXPECT_EQ(d.edtWebvoPassword->text(), QStringLiteral("old pass"));
        typeInto(d.edtWebvoUserName, QStringLiteral("bo.l"));
        typeInto(d.edtWebvoPassword, QStringLiteral("n3w s3cret"));
        click(d.btnSend);
        // The last status of the failed upload allowed sending, so the user can try again at once.
        EXPECT_TRUE(d.btnSend->isEnabled());
    });
    ASSERT_EQ(sent.count, 1);
    EXPECT_EQ(sent.values[0].userName, "bo.l");
    EXPECT_EQ(sent.values[0].password, "n3w s3cret");
    EXPECT_EQ(nameAtUpload, "bo.l");
    EXPECT_EQ(passwordAtUpload, "n3w s3cret");

    // Another user opens: the first one's record reaches its file, the
    // password protected, and reads back as typed.
    const std::string file = folder + UserData::FILE_NAME;
    // The recorded events hold the log as well, so they are dropped together with the fixture's
    // own reference before the user is changed.
    sent.values.clear();
    log.reset();
    // Opening a second user makes the manager write the first one's record, which can then be read
    // from disk.
    openUser({activity(1, "Running", 255)});
    const std::string bytes = readBytes(file);
    // The marker directly after the key shows that the password was written in its protected form.
    // Neither the new nor the old password may occur anywhere in the file as plain text.
    EXPECT_NE(bytes.find(std::string("WEBVOUSERPASSWORD ") + Storage::SecretProtector::MARKER),
              std::string::npos);
    EXPECT_EQ(bytes.find("n3w s3cret"), std::string::npos);
    EXPECT_EQ(bytes.find("old pass"), std::string::npos);
    // Reads the file into a fresh object, so the values come from the disk and not from memory.
    UserData back(file);
    EXPECT_EQ(BuilderToolkit::readWholeText(*back.webvoUserName()), "bo.l");
    EXPECT_EQ(BuilderToolkit::readWholeText(*back.webvoUserPassword()), "n3w s3cret");
}

TEST_F(SendToWebvoTest, TheFrameClosesWithoutStoringTheCloseButtonStores) {
    users->getWebvoUserName()->setText("anna.k");
    users->getWebvoPassword()->setText("pass");
    runDialog([](TSendToWebvo& d) {
        typeInto(d.edtWebvoUserName, QStringLiteral("bo.l"));
        typeInto(d.edtWebvoPassword, QStringLiteral("other"));
        // The same edits are made in both dialogs; the first is closed as by its frame and must
        // leave the stored values alone.
        d.close();
    });
    EXPECT_EQ(storedName(), "anna.k");
    EXPECT_EQ(storedPassword(), "pass");
    runDialog([](TSendToWebvo& d) {
        typeInto(d.edtWebvoUserName, QStringLiteral("bo.l"));
        typeInto(d.edtWebvoPassword, QStringLiteral("other"));
        click(d.btnClose);
        // The Close button has closed the dialog by the time the click returns, so runDialog has
        // nothing left to close.
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(storedName(), "bo.l");
    EXPECT_EQ(storedPassword(), "other");
}

TEST_F(SendToWebvoTest, EachStatusAddsALineAndSetsSend) {
    users->getWebvoUserName()->setText("anna.k");
    // The statuses an upload publishes, each with the state it asks for Send, and the lines the
    // dialog must show after the last one.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> statuses;
        QStringList shown;
    };
    // Lines and statuses need not match one to one: a text with a line break gives two lines, and
    // an empty text still adds a line of its own.
    const Case cases[] = {
        {"transferred",
         {{"Connecting to Webvo", false},
          {"Connected to Webvo", false},
          {"Sending Log to Webvo", false},
          {"Log Transferred!", false}},
         {"Connecting to Webvo", "Connected to Webvo", "Sending Log to Webvo", "Log Transferred!"}},
        {"refused",
         {{"Connecting to Webvo", false}, {"Webvo username or password invalid!", true}},
         {"Connecting to Webvo", "Webvo username or password invalid!"}},
        {"failed with a reason",
         {{"Sending log to Webvo failed\nbusy", true}},
         {"Sending log to Webvo failed", "busy"}},
        {"unknown code", {{"Connecting to Webvo", false}, {"", true}}, {"Connecting to Webvo", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> enabledDuring;
        runDialog([&](TSendToWebvo& d) {
            // Lives as long as the script, so it answers both sends of this dialog and is gone
            // before the next case brings its own.
            EventSpy<SendLogToWebvoData> upload([&](const SendLogToWebvoData&) {
                for (const auto& [text, enable] : c.statuses) {
                    publishStatus(text, enable);
                    // Read after each status, since a check at the end would see the last state
                    // and miss a wrong one in between.
                    enabledDuring.push_back(d.btnSend->isEnabled());
                }
            });
            click(d.btnSend);
            EXPECT_EQ(lines(d), c.shown);
            EXPECT_EQ(d.btnSend->isEnabled(), c.statuses.back().second);
            // Compared before the second send, which appends its own states to the same vector.
            for (std::size_t i = 0; i < enabledDuring.size(); ++i)
                EXPECT_EQ(enabledDuring[i], c.statuses[i].second) << i;
            // A second send adds to the lines, never clears them.
            if (d.btnSend->isEnabled()) {
                click(d.btnSend);
                // The second send publishes the same statuses again, so the expected list is
                // simply doubled.
                EXPECT_EQ(lines(d), c.shown + c.shown);
            }
        });
    }
}

TEST_F(SendToWebvoTest, AfterATransferSendWaitsForAChangeOfTheName) {
    users->getWebvoUserName()->setText("anna.k");
    // Stands in for an upload that succeeds at once: a single status, which leaves Send disabled.
    EventSpy<SendLogToWebvoData> upload(
        [](const SendLogToWebvoData&) { publishStatus("Log Transferred!", false); });
    runDialog([](TSendToWebvo& d) {
        click(d.btnSend);
        EXPECT_FALSE(d.btnSend->isEnabled());
        // Clicking a disabled button sends nothing.
        click(d.btnSend);
        // Changing the password must not enable Send again; a key typed into the name edit does.
        typeInto(d.edtWebvoPassword, QStringLiteral("other"));
        EXPECT_FALSE(d.btnSend->isEnabled());
        d.edtWebvoUserName->setFocus();
        QTest::keyClick(d.edtWebvoUserName, Qt::Key_X);
        EXPECT_TRUE(d.btnSend->isEnabled());
    });
    // One upload for the two clicks: the second met a disabled button. The key typed later enabled
    // the button but sent nothing by itself.
    EXPECT_EQ(upload.count, 1);
    // A new dialog for the same log sends it again.
    runDialog([](TSendToWebvo& d) {
        EXPECT_TRUE(d.btnSend->isEnabled());
        click(d.btnSend);
    });
    EXPECT_EQ(upload.count, 2);
}

// An upload that runs until it is told to stop, pumping the events as the
// real one does while it waits for the network.
class EndlessUpload {
public:
    // Takes what is to happen while the upload runs. The spies' functions capture this object, so
    // it must stay where it was built.
    explicit EndlessUpload(std::function<void()> whileRunning) : m_whileRunning(std::move(whileRunning)) {}

    // Ends the upload as a stop request does: quitting the loop lets the send below carry on.
    // Whether the dialog is still visible is noted first, as it must not close before the upload
    // has returned.
    EventSpy<AbortWebvoUploadData> aborts{[this](const AbortWebvoUploadData&) {
        dialogVisibleAtAbort = m_dialog && m_dialog->isVisible();
        m_loop.quit();
    }};
    // Runs inside the dialog's Send handler and blocks it in a loop of its own. It announces the
    // connection, queues the caller's action so that it runs in that loop, and waits for the abort
    // or the time limit.
    EventSpy<SendLogToWebvoData> sends{[this](const SendLogToWebvoData&) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TSendToWebvo*>(w); d && d->isVisible())
                m_dialog = d;
        publishStatus("Connecting to Webvo", false);
        QTimer::singleShot(0, m_whileRunning);
        // A bound, so a fault stops the test instead of hanging it.
        QTimer::singleShot(Norvak::Test::WAIT_LIMIT, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        // The loop has ended but the Send handler has not returned yet, so the dialog must still
        // be open. The failure status published next still reaches it.
        dialogVisibleAfterAbort = m_dialog && m_dialog->isVisible();
        publishStatus("5: Connection Failed, check your network connection", true);
    }};
    bool dialogVisibleAtAbort = false;
    bool dialogVisibleAfterAbort = false;

private:
    static void publishStatus(const std::string& text, bool enableSend) {
        SwToolkit::TValueEvent<ConnectionStatusData> status(ConnectionStatusData{text, enableSend});
    }

    std::function<void()> m_whileRunning;
    // The dialog may be destroyed while this object lives on, so each use tests the pointer first.
    QPointer<TSendToWebvo> m_dialog;
    QEventLoop m_loop;
};

TEST_F(SendToWebvoTest, CloseDuringAnUploadStopsItAndClosesWhenItHasReturned) {
    users->getWebvoUserName()->setText("anna.k");
    // The way the dialog is closed during the upload, and the name that must be stored afterwards.
    // Send has already stored the first name, so closing by the frame leaves that one.
    struct Case {
        const char* name;
        bool byButton;
        const char* storedAfter;
    };
    for (const Case c : {Case{"Close button", true, "bo.l"}, Case{"frame", false, "anna.k"}}) {
        SCOPED_TRACE(c.name);
        // The round before may have stored another name, so each one starts from the same.
        users->getWebvoUserName()->setText("anna.k");
        QPointer<TSendToWebvo> dialog;
        bool sendingWhenClosed = false;
        // Runs while the upload waits, when the click on Send has not returned yet. That click can
        // end only because this asks the dialog to close and so brings about the abort.
        EndlessUpload upload([&] {
            ASSERT_TRUE(dialog);
            sendingWhenClosed = dialog->isSending();
            // Typed while the upload runs: only Close stores it.
            typeInto(dialog->edtWebvoUserName, QStringLiteral("bo.l"));
            if (c.byButton)
                click(dialog->btnClose);
            else
                dialog->close();
            // A second request to close does not stop it twice.
            dialog->close();
        });
        runDialog([&](TSendToWebvo& d) {
            // Set before the click, because the function above uses it while the click is still
            // running.
            dialog = &d;
            click(d.btnSend);
            // Closed once the Send handler was back.
            EXPECT_FALSE(d.isVisible());
        });
        // Together these show the order: the dialog was sending when asked to close, one abort was
        // published, and the dialog stayed visible through the abort and until the loop had ended.
        EXPECT_TRUE(sendingWhenClosed);
        EXPECT_EQ(upload.sends.count, 1);
        EXPECT_EQ(upload.aborts.count, 1);
        EXPECT_TRUE(upload.dialogVisibleAtAbort);
        EXPECT_TRUE(upload.dialogVisibleAfterAbort);
        EXPECT_EQ(storedName(), c.storedAfter);
    }
}

// The dialog against the real upload and XML messages, and a stand-in web
// service on the loopback.
class SendToWebvoUploadTest : public SendToWebvoTest {
protected:
    void SetUp() override {
        SendToWebvoTest::SetUp();
        // The server has to listen before its address is asked for below.
        ASSERT_TRUE(server.listen());
        workFolder = (dir / "data").string() + "/";
        // Created empty; the tests look at the end whether the uploads have left anything in it.
        std::filesystem::create_directories(workFolder);
        WebvoSettings settings;
        settings.host = server.baseUrl().toStdString();
        // Far beyond any test: only the abort can end a silent post early.
        settings.timeoutSeconds = 120;
        manager.setUp(std::make_unique<Platform::CurlHttpClient>(), settings, workFolder);
        users->getWebvoUserName()->setText("anna.k");
        users->getWebvoPassword()->setText("pa55");
    }

    // Builds the body of a reply that carries the given result number. In the cases below 0 leads
    // to the transferred status and 4 to the refused sign-in.
    QByteArray reply(const std::string& number) {
        return QByteArray::fromStdString(Norvak::Test::makeReply((dir / "reply.zip").string(), number));
    }

    XMLFileManager messages;
    // Members are destroyed in reverse order, so the manager goes before the server it talks to
    // and before the XML messages.
    Sim::WebvoServer server;
    WebvoManager manager;
    std::string workFolder;
};

TEST_F(SendToWebvoUploadTest, SendShowsTheStatusesOfTheUploadAndSetsSendByTheReply) {
    // What the server answers, the lines the dialog must then show, and whether Send is enabled
    // afterwards.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QStringList shown;
        bool sendAfter;
    };
    const Case cases[] = {
        {"transferred",
         200,
         reply("0"),
         {"Connecting to Webvo", "Connected to Webvo", "Sending Log to Webvo", "Log Transferred!"},
         false},
        {"sign-in refused",
         200,
         reply("4"),
         {"Connecting to Webvo", "Connected to Webvo", "Sending Log to Webvo",
          "Webvo username or password invalid!"},
         true},
        // The reason follows the failure on a line of its own, with no blank line.
        {"an error page",
         500,
         "<html>Server error</html>",
         {"Connecting to Webvo", "Connected to Webvo", "Sending Log to Webvo", "Sending log to Webvo failed",
          "The web service answered with an error (HTTP 500) and no reply of its own."},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the cases, so its list is emptied to let the check for exactly
        // one request hold in each of them.
        server.clearRequests();
        server.setReply(c.status, c.body);
        runDialog([&](TSendToWebvo& d) {
            typeInto(d.edtWebvoUserName, QStringLiteral("bo.l"));
            click(d.btnSend);
            EXPECT_EQ(lines(d), c.shown);
            EXPECT_EQ(d.btnSend->isEnabled(), c.sendAfter);
        });
        ASSERT_EQ(server.requests().size(), 1u);
        const Sim::WebvoServer::Request& request = server.requests()[0];
        EXPECT_EQ(request.requestLine,
                  QByteArray("POST /msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1"));
        // The posted container holds the message with the typed user name.
        const std::string posted = (dir / "posted.zip").string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when the archive is opened next.
        std::ofstream(posted, std::ios::binary) << request.body.toStdString();
        int error = 0;
        zip_t* archive = zip_open(posted.c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(archive, nullptr);
        // Has to be set before the entry is opened, since libzip uses it to decrypt the entry.
        zip_set_default_password(archive, Norvak::Test::CONTAINER_PASSWORD);
        zip_file_t* entry = zip_fopen(archive, "RequestData.xml", 0);
        ASSERT_NE(entry, nullptr);
        // Room for 65536 bytes; the string is then cut to the number of bytes read.
        std::string xml(64 * 1024, '\0');
        // zip_fread returns -1 on failure. The lower bound of 0 turns that into an empty text, so
        // the search below fails plainly; converted without it, -1 would become a huge size.
        xml.resize(
            static_cast<std::size_t>(std::max<zip_int64_t>(0, zip_fread(entry, xml.data(), xml.size()))));
        zip_fclose(entry);
        zip_close(archive);
        EXPECT_NE(xml.find("<USERNAME>bo.l</USERNAME>"), std::string::npos) << xml;
        // The request's private work folder is gone.
        EXPECT_TRUE(std::filesystem::is_empty(workFolder));
        // Once the upload is over the manager must not keep the name and password it was given.
        EXPECT_FALSE(manager.holdsCredentials());
    }
}

TEST_F(SendToWebvoUploadTest, CloseDuringAPostStopsItAndThenCloses) {
    // The server takes the request but sends no answer, so the post stays open until the abort.
    server.setAnswer(Sim::WebvoServer::Answer::Silent);
    // Listens beside the dialog and keeps the statuses, since the last one comes while the dialog
    // is closing and its lines can no longer be read after that.
    EventSpy<ConnectionStatusData> statuses;
    QPointer<TSendToWebvo> dialog;
    bool openWhenStopped = false;
    EventSpy<AbortWebvoUploadData> aborts(
        [&](const AbortWebvoUploadData&) { openWhenStopped = dialog && dialog->isVisible(); });
    // Close as soon as the whole request has reached the silent service;
    // the lines of the post so far are shown while it waits.
    QStringList shownWhileWaiting;
    // Declared after what its function uses, so it is destroyed first and cannot fire on variables
    // that are gone.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (server.requests().empty() || !dialog)
            return;
        // Stopped first, so that events handled during the rest of this function cannot start it a
        // second time.
        closer.stop();
        EXPECT_TRUE(dialog->isSending());
        shownWhileWaiting = lines(*dialog);
        click(dialog->btnClose);
    });
    runDialog([&](TSendToWebvo& d) {
        dialog = &d;
        // Started before the click, which blocks until the upload has ended; the timer fires
        // because the upload handles events while it waits.
        closer.start(10);
        click(d.btnSend);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(aborts.count, 1);
    EXPECT_TRUE(openWhenStopped);
    EXPECT_EQ(shownWhileWaiting,
              QStringList({"Connecting to Webvo", "Connected to Webvo", "Sending Log to Webvo"}));
    ASSERT_FALSE(statuses.values.empty());
    // A stopped upload ends with one status made of two texts joined by a line break, so the
    // dialog would show them on separate lines.
    EXPECT_EQ(statuses.values.back().text,
              SwToolkit::StringManager::getString(1813) + "\n" + SwToolkit::StringManager::getString(4193));
    // Looks through every status, not just the last, to be sure this text was published at no
    // point of a stopped upload.
    for (const ConnectionStatusData& s : statuses.values)
        EXPECT_EQ(s.text.find(SwToolkit::StringManager::getString(1809)), std::string::npos) << s.text;
    // An abort must clear the work folder just as a finished upload does.
    EXPECT_TRUE(std::filesystem::is_empty(workFolder));
}

} // namespace
