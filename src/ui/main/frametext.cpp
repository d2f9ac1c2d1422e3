#include "ui/main/frametext.h"

#include "managers/appmanager.h"
#include "managers/userfolder.h"
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolTip>
#include <QValidator>
#include <cstddef>
#include <string>

namespace Norvak::Training {

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                   std::uint32_t colour) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, Platform::fromWinColour(colour));
    l->setPalette(palette);
    return l;
}

Platform::FilledPanel* namedPanel(QWidget* parent, const char* name, std::uint32_t colour) {
    auto* p = new Platform::FilledPanel(parent);
    p->setObjectName(QLatin1String(name));
    p->setFillColour(Platform::fromWinColour(colour));
    return p;
}

namespace {

// Refuses a text whose UTF-8 form is longer than a user name may be.
class UserNameByteLimit final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return static_cast<std::size_t>(input.toUtf8().size()) > UserFolder::MAX_NAME_BYTES ? Invalid
                                                                                            : Acceptable;
    }
};

} // namespace

UserNameCheck checkUserName(AppManager& users, const QString& trimmed) {
    if (trimmed.isEmpty())
        return UserNameCheck::Empty;
    const std::string name = trimmed.toStdString();
    if (name.size() > UserFolder::MAX_NAME_BYTES)
        return UserNameCheck::TooLong;
    // The name becomes the user's folder: what the folder rule refuses would
    // be refused by the application manager after the view had moved on.
    if (!UserFolder::isValidName(name))
        return UserNameCheck::NotAllowed;
    // The entry for a new user is no name, also before it is listed.
    if (trimmed.compare(tableText(TEXT_NEW_USER), Qt::CaseInsensitive) == 0)
        return UserNameCheck::Taken;
    // Entry texts are read into a buffer of this size.
    constexpr int ENTRY_TEXT_SIZE = 256;
    ModelToolkit::ISelectionModel* choice = users.getUserSelection();
    for (int i = 0; i < choice->count(); ++i) {
        char text[ENTRY_TEXT_SIZE] = {};
        choice->getText(i, text, ENTRY_TEXT_SIZE);
        if (trimmed.compare(QString::fromUtf8(text), Qt::CaseInsensitive) == 0)
            return UserNameCheck::Taken;
    }
    return UserNameCheck::Free;
}

QString userNameHint(UserNameCheck check) {
    switch (check) {
    case UserNameCheck::TooLong:
        return tableText(TEXT_NAME_TOO_LONG);
    case UserNameCheck::NotAllowed:
        return tableText(TEXT_NAME_NOT_ALLOWED);
    case UserNameCheck::Taken:
        return tableText(TEXT_NAME_TAKEN);
    case UserNameCheck::Free:
    case UserNameCheck::Empty:
        break;
    }
    return tableText(TEXT_NAME_HINT);
}

void limitUserNameField(QLineEdit* edit) {
    edit->setValidator(new UserNameByteLimit(edit));
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit] {
        const QString hint = userNameHint(UserNameCheck::TooLong);
        edit->setToolTip(hint);
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), hint, edit);
    });
}

} // namespace Norvak::Training
