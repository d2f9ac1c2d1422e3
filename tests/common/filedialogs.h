#pragma once
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <gtest/gtest.h>

namespace Norvak::Test {

// Chooses `path` in an open file dialog as a person does: types it into the
// dialog's name field and presses its Open or Save button. Answers whether the
// dialog closed. QFileDialog::selectFile is no answer to a dialog on screen:
// while the name field has the focus, Qt leaves the field as the person is
// typing it, and the dialog then reads back the folder and stays open.
inline bool typeIntoFileDialog(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !buttons) {
        ADD_FAILURE() << "\"" << dialog->windowTitle().toStdString()
                      << "\" is not the program's own file dialog";
        return false;
    }
    name->setFocus();
    name->setText(path);
    QPushButton* go = buttons->button(
        dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
    if (!go || !go->isEnabled()) {
        ADD_FAILURE() << "the accept button of \"" << dialog->windowTitle().toStdString()
                      << "\" cannot be pressed for " << path.toStdString();
        return false;
    }
    go->click();
    return !dialog->isVisible();
}

// Chooses `path` and checks that the dialog closed with it (or with
// `expected`, where the dialog completes the name). A dialog that stayed open
// fails the test and is cancelled, so nothing waits on it for ever.
inline void chooseInFileDialog(QFileDialog* dialog, const QString& path, const QString& expected = {}) {
    const bool closed = typeIntoFileDialog(dialog, path);
    if (!closed) {
        ADD_FAILURE() << "the file dialog \"" << dialog->windowTitle().toStdString()
                      << "\" stayed open after choosing " << path.toStdString();
        dialog->reject();
        return;
    }
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->selectedFiles().value(0).toStdString(),
              (expected.isEmpty() ? path : expected).toStdString());
}

} // namespace Norvak::Test
