/*
 * Carries text from models into Qt controls. Reading goes through char buffers, either grown until
 * the whole text fits or cut to a label's limit on a character boundary; writing compares with the
 * control first and leaves it alone when it already shows the text.
 */
#include "ui/toolkit/controltext.h"

#include "toolkit/stringmanager.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <climits>
#include <cstring>
#include <vector>

namespace Norvak::BuilderToolkit {

std::string readWholeText(const ModelToolkit::IText& model) {
    // The interface only fills buffers; grow until the text leaves room.
    std::vector<char> buffer(4096);
    for (;;) {
        buffer[0] = '\0';
        model.getText(buffer.data(), static_cast<int>(buffer.size()));
        const std::size_t length = std::strlen(buffer.data());
        // A completely full buffer may hold a cut text: 4095 bytes in 4096 are read again with
        // 8192, while 4094 are accepted. Growth stops at 1073741824 bytes, since the next doubling
        // would not fit the int size.
        if (length + 1 < buffer.size() || buffer.size() > INT_MAX / 2)
            return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::string readLabelText(const ModelToolkit::IText& model) {
    char buffer[LABEL_TEXT_SIZE] = {};
    model.getText(buffer, LABEL_TEXT_SIZE);
    std::string text(buffer);
    if (text.size() < static_cast<std::size_t>(LABEL_TEXT_SIZE - 1))
        return text;
    // Cut at the limit: drop a UTF-8 sequence that lost its tail.
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return text;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // If the 127 bytes end in E2 82, the first two of a three-byte character, start is 126, need
    // is 3 and only 2 are there, so 125 bytes remain.
    if (text.size() - (start - 1) < need)
        text.resize(start - 1);
    return text;
}

void showLabelText(QLabel* label, const QString& text) {
    if (label && label->text() != text)
        label->setText(text);
}

void showEditText(QLineEdit* edit, const QString& text) {
    if (!edit || edit->text() == text)
        return;
    edit->setText(text);
    // The length is read back from the edit, which may have shortened the text to its maxLength.
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
}

void showMemoText(QPlainTextEdit* memo, const QString& text) {
    if (!memo || memo->toPlainText() == text)
        return;
    memo->setPlainText(text);
    memo->moveCursor(QTextCursor::End);
}

bool canTakeFocus(const QWidget* widget) {
    // isVisible is also false while a parent is hidden, for example on a tab page that is not
    // shown.
    return widget && widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus;
}

QString tableText(int id) {
    return QString::fromStdString(SwToolkit::StringManager::getString(id));
}

} // namespace Norvak::BuilderToolkit
