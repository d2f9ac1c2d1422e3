#pragma once
#include "toolkit/textmodel.h"

#include <QString>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Moving texts between the models (UTF-8 std::string) and the controls.
namespace Norvak::BuilderToolkit {

// The label buffer of the display adapters: at most LABEL_TEXT_SIZE - 1 bytes.
inline constexpr int LABEL_TEXT_SIZE = 128;

// The model's whole text, however long: a note is never cut short on its way
// through an edit or a memo.
std::string readWholeText(const ModelToolkit::IText& model);

// At most LABEL_TEXT_SIZE - 1 bytes of the model's text; a character that the
// cut would split is left out whole.
std::string readLabelText(const ModelToolkit::IText& model);

// The string table's text of `id`, in the interface language.
QString tableText(int id);

inline QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string toStdString(const QString& text) {
    return text.toStdString();
}

// Each writes the control only when it shows something else, so repeated
// notifications cause no repainting and no change signals. Edits and memos
// get the caret after the last character.
void showLabelText(QLabel* label, const QString& text);
void showEditText(QLineEdit* edit, const QString& text);
void showMemoText(QPlainTextEdit* memo, const QString& text);

// Enabled, visible and taking focus at all.
bool canTakeFocus(const QWidget* widget);

} // namespace Norvak::BuilderToolkit
