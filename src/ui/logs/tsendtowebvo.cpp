/*
 * Runs a dialog that sends one log to a web service with the user's name and password. The
 * constructor builds the controls, fetches the log from the cache and binds the two edits to the
 * stored credentials. Send commits the edits and publishes a request; the upload runs inside that
 * publish, while its statuses arrive through OnConnectionStatus. Because events are handled
 * meanwhile, Close and reject can be called in the middle of btnSendClick. They then only note the
 * wish and ask for an abort, and btnSendClick closes the dialog after the publish has returned.
 */
#include "ui/logs/tsendtowebvo.h"

#include "managers/usermanager/usermanager.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/formbutton.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "storage/logmanager.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"
#include "ui/toolkit/controltext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace Norvak::Training {

namespace {

constexpr int FORM_WIDTH = 381;
constexpr int FORM_HEIGHT = 339;
constexpr int PANEL_HEIGHT = 200;
constexpr std::uint32_t PANEL_COLOUR = 15987441; // red 241, green 242, blue 243

QLabel* captionLabel(QWidget* parent, const char* name, const QString& text, int editTop) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ends at x = 88, which leaves 8 pixels before the edits at 96.
    label->setGeometry(8, editTop, 80, 21);
    return label;
}

QLineEdit* credentialEdit(QWidget* parent, const char* name, int top) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // Ends at x = 345, in line with the right edge of the Close button (248 + 97).
    edit->setGeometry(96, top, 249, 21);
    return edit;
}

} // namespace

TSendToWebvo::TSendToWebvo(QWidget* owner, int logId) : QDialog(owner) {
    // The adapters below need the edits, so the controls come first.
    build();
    // Without a cache or a log m_log stays null, and Send is never enabled by
    // edtWebvoUserNameChange.
    if (auto* cache = SwToolkit::TSingleton<LogManager>::instance())
        m_log = cache->getLog(logId);
    VERIFY(m_log != nullptr);
    auto* users = SwToolkit::TSingleton<UserManager>::instance();
    ModelToolkit::ITextModel* name = users ? users->getWebvoUserName() : nullptr;
    ModelToolkit::ITextModel* password = users ? users->getWebvoPassword() : nullptr;
    if (VERIFY(name && password)) {
        m_userNameAdapter =
            std::make_unique<GAWebvoUserNameAdapter<QLineEdit>>(edtWebvoUserName, name, COMMIT_SCOPE);
        m_passwordAdapter = std::make_unique<BuilderToolkit::TCommittingEditAdapter<QLineEdit>>(
            edtWebvoPassword, password, COMMIT_SCOPE, true);
    } else {
        // Nobody to store the typing for: nothing can be sent.
        edtWebvoUserName->setEnabled(false);
        edtWebvoPassword->setEnabled(false);
    }
    // Connected only after the adapters are built, so a stored name they put into the edit is not
    // reported here. The direct call that follows sets the first state of Send.
    connect(edtWebvoUserName, &QLineEdit::textChanged, this, [this] { edtWebvoUserNameChange(); });
    edtWebvoUserNameChange();
}

TSendToWebvo::~TSendToWebvo() = default;

void TSendToWebvo::build() {
    setObjectName(QStringLiteral("SendToWebvo"));
    setWindowTitle(QStringLiteral("Send Log To Webvo"));
    setFixedSize(FORM_WIDTH, FORM_HEIGHT);
    setFont(Platform::designFont(QStringLiteral("Trebuchet MS"), 13, false));

    Panel1 = new Platform::FilledPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFillColour(Platform::fromWinColour(PANEL_COLOUR));
    Panel1->setGeometry(0, 0, FORM_WIDTH, PANEL_HEIGHT);

    Label1 = captionLabel(Panel1, "Label1", QStringLiteral("Username"), 48);
    Label2 = captionLabel(Panel1, "Label2", QStringLiteral("Password"), 96);
    edtWebvoUserName = credentialEdit(Panel1, "edtWebvoUserName", 48);
    edtWebvoPassword = credentialEdit(Panel1, "edtWebvoPassword", 96);
    edtWebvoPassword->setEchoMode(QLineEdit::Password);
    // Each typed character shows as "*", whatever the style draws by default.
    edtWebvoPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // Enter in an edit sends nothing: neither button is the dialog's default.
    btnSend = Platform::formButton(Panel1, "btnSend", QStringLiteral("Send"),
                                   {.geometry = QRect(128, 151, 97, 26), .neverDefault = true});
    btnClose = Platform::formButton(Panel1, "btnClose", QStringLiteral("Close"),
                                    {.geometry = QRect(248, 151, 97, 26), .neverDefault = true});
    connect(btnSend, &QAbstractButton::clicked, this, [this] { btnSendClick(); });
    connect(btnClose, &QAbstractButton::clicked, this, [this] { btnCloseClick(); });

    mInfo = new QPlainTextEdit(this);
    mInfo->setObjectName(QStringLiteral("mInfo"));
    mInfo->setReadOnly(true);
    // Keeps the list of statuses out of the tab order, which stays with the edits and buttons.
    mInfo->setFocusPolicy(Qt::NoFocus);
    mInfo->setFrameShape(QFrame::NoFrame);
    mInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mInfo->setGeometry(0, PANEL_HEIGHT, FORM_WIDTH, FORM_HEIGHT - PANEL_HEIGHT);
}

// Send needs a log, a bound name and some text in the name edit; an empty password does not
// disable it. Typing a name during an upload can enable Send again, which is why btnSendClick
// tests m_sending itself.
void TSendToWebvo::edtWebvoUserNameChange() {
    btnSend->setEnabled(m_log && m_userNameAdapter && !edtWebvoUserName->text().isEmpty());
}

void TSendToWebvo::btnSendClick() {
    // The statuses disable Send while the upload runs; a second send from
    // inside the first would start a request the service never sees.
    if (m_sending || !m_log || !m_userNameAdapter || edtWebvoUserName->text().isEmpty())
        return;
    // The credentials are kept for the next time, also when the upload fails.
    BuilderToolkit::publishCommit(COMMIT_SCOPE);
    // Takes copies of the texts, so typing during the upload does not change the request.
    SendLogToWebvoData request{m_log, BuilderToolkit::toStdString(edtWebvoUserName->text()),
                               BuilderToolkit::toStdString(edtWebvoPassword->text())};
    // Set before the publish, because a close handled during the upload decides by this flag
    // whether it may close at once.
    m_sending = true;
    {
        // The upload runs within the publish and pumps the events meanwhile.
        SwToolkit::TValueEvent<SendLogToWebvoData> send(request);
    }
    m_sending = false;
    // The wish is copied and reset before the dialog closes, so it cannot carry over to another
    // send.
    const CloseAfterSend how = m_closeAfterSend;
    m_closeAfterSend = CloseAfterSend::No;
    if (how == CloseAfterSend::Close)
        done(QDialog::Accepted);
    else if (how == CloseAfterSend::Discard)
        QDialog::reject();
}

// The edits are stored right away, even during an upload; only the closing waits.
void TSendToWebvo::btnCloseClick() {
    BuilderToolkit::publishCommit(COMMIT_SCOPE);
    if (m_sending)
        closeAfterSend(CloseAfterSend::Close);
    else
        done(QDialog::Accepted);
}

// Also reached when the frame's box is used during an upload. Closing at once would end the dialog
// while btnSendClick is still running.
void TSendToWebvo::reject() {
    if (m_sending)
        closeAfterSend(CloseAfterSend::Discard);
    else
        QDialog::reject();
}

// The first wish publishes the abort, later ones do not. Close outranks Discard: Discard followed
// by Close ends as Close, and Close followed by Discard stays Close.
void TSendToWebvo::closeAfterSend(CloseAfterSend how) {
    // A Close pressed after the frame's box still stores the edits, but the
    // dialog closes once either way.
    if (m_closeAfterSend == CloseAfterSend::No) {
        m_closeAfterSend = how;
        SwToolkit::TValueEvent<AbortWebvoUploadData> abort(AbortWebvoUploadData{});
    } else if (how == CloseAfterSend::Close) {
        m_closeAfterSend = how;
    }
}

// Called from within the publish in btnSendClick, once per status. The texts are appended, so
// earlier statuses remain readable.
void TSendToWebvo::OnConnectionStatus(const SwToolkit::TValueEvent<ConnectionStatusData>& e) {
    btnSend->setEnabled(e.value.enableSend);
    mInfo->appendPlainText(BuilderToolkit::toQString(e.value.text));
}

} // namespace Norvak::Training
