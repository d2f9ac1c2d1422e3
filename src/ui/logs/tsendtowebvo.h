#pragma once
#include "managers/exchangeevents.h"
#include "toolkit/valueevent.h"
#include "ui/logs/gawebvousernameadapter.h"
#include "ui/toolkit/committingadapters.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace Norvak::Platform {
class FilledPanel;
class ShapeButton;
} // namespace Norvak::Platform

namespace Norvak::Training {

// The modal window that sends one log to the web service: it shows the
// user's stored web-service name and password, stores what is typed there
// on Send and Close, sends the log on Send and lists the statuses of the
// upload, which runs inside the Send handler. Closing by the frame stores
// nothing. A close asked for while the upload runs stops the upload and
// takes effect once the Send handler is done with it.
class TSendToWebvo : public QDialog {
public:
    // The scope of the two edits' commits.
    static constexpr int COMMIT_SCOPE = 2000;

    // The log comes from the log cache and is held while the window lives.
    TSendToWebvo(QWidget* owner, int logId);
    ~TSendToWebvo() override;
    TSendToWebvo(const TSendToWebvo&) = delete;
    TSendToWebvo& operator=(const TSendToWebvo&) = delete;

    void edtWebvoUserNameChange();
    void btnSendClick();
    void btnCloseClick();
    void OnConnectionStatus(const SwToolkit::TValueEvent<ConnectionStatusData>& e);

    // The frame's close box and Escape: closes without storing the edits.
    void reject() override;

    // True while the Send handler waits for the upload.
    bool isSending() const { return m_sending; }

    Platform::FilledPanel* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtWebvoUserName = nullptr;
    QLineEdit* edtWebvoPassword = nullptr;
    QPlainTextEdit* mInfo = nullptr;
    Platform::ShapeButton* btnSend = nullptr;
    Platform::ShapeButton* btnClose = nullptr;

private:
    enum class CloseAfterSend { No, Close, Discard };

    void build();
    // Asks the upload under way to stop, once, and closes when it has returned.
    void closeAfterSend(CloseAfterSend how);

    SwToolkit::TValueEventObserverProxy<TSendToWebvo, SwToolkit::TValueEvent<ConnectionStatusData>>
        m_statusObserver{this, &TSendToWebvo::OnConnectionStatus};
    std::shared_ptr<TrainingLog> m_log;
    // Built in this order, so the name commits before the password.
    std::unique_ptr<GAWebvoUserNameAdapter<QLineEdit>> m_userNameAdapter;
    std::unique_ptr<BuilderToolkit::TCommittingEditAdapter<QLineEdit>> m_passwordAdapter;
    bool m_sending = false;
    CloseAfterSend m_closeAfterSend = CloseAfterSend::No;
};

} // namespace Norvak::Training
