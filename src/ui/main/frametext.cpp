#include "ui/main/frametext.h"

#include "managers/appmanager.h"
#include "managers/userfolder.h"
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"
#include "toolkit/stringmanager.h"

#include <QLabel>
#include <QPalette>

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

bool isFreeUserName(AppManager& users, const QString& trimmed) {
    // The name becomes the user's folder: what the folder rule refuses would
    // be refused by the application manager after the view had moved on.
    if (trimmed.isEmpty() || !UserFolder::isValidName(trimmed.toStdString()))
        return false;
    // The entry for a new user is no name, also before it is listed.
    if (trimmed.compare(tableText(AppManager::NEW_USER_TEXT), Qt::CaseInsensitive) == 0)
        return false;
    // Entry texts are read into a buffer of this size.
    constexpr int ENTRY_TEXT_SIZE = 256;
    ModelToolkit::ISelectionModel* choice = users.getUserSelection();
    for (int i = 0; i < choice->count(); ++i) {
        char text[ENTRY_TEXT_SIZE] = {};
        choice->getText(i, text, ENTRY_TEXT_SIZE);
        if (trimmed.compare(QString::fromUtf8(text), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

} // namespace Norvak::Training
