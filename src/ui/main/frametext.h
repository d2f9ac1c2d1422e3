#pragma once
// Texts and captions as the main window's frames build them.
#include "ui/toolkit/controltext.h"

#include <QFont>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QWidget;

namespace Norvak::Platform {
class FilledPanel;
}

namespace Norvak::Training {

class AppManager;

using BuilderToolkit::tableText;

// A label named for lookup, in the given font and text colour (0x00BBGGRR).
QLabel* namedLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                   std::uint32_t colour);

// A filled panel named for lookup, in the given colour (0x00BBGGRR).
Platform::FilledPanel* namedPanel(QWidget* parent, const char* name, std::uint32_t colour);

// Whether a trimmed name may become a new user's name (Free): not empty, at
// most UserFolder::MAX_NAME_BYTES bytes, a valid folder name, and none of the
// listed users nor "New User", case ignored. Otherwise the first reason.
enum class UserNameCheck { Free, Empty, TooLong, NotAllowed, Taken };
UserNameCheck checkUserName(AppManager& users, const QString& trimmed);

// The hint of a user-name field that tells the outcome of the check.
QString userNameHint(UserNameCheck check);

// A user-name field stops taking keys at the byte limit of a user name, as it
// does at its character limit; a refused key shows the too-long hint at once.
void limitUserNameField(QLineEdit* edit);

} // namespace Norvak::Training
