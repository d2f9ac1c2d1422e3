#pragma once
// Answers a modal message box once it is shown, as a person would, and notes
// what it looked like.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

namespace Norvak::Test {

struct Answer {
    QMessageBox::StandardButton button = QMessageBox::Cancel;
    QString caption;
    QString text;
    bool hadOwner = true;
    bool answered = false;

    // Call before the code that shows the box.
    void arm() {
        QTimer::singleShot(0, [this] { answer(); });
    }
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, [this] { answer(); });
            return;
        }
        caption = box->windowTitle();
        text = box->text();
        hadOwner = box->parentWidget() != nullptr;
        answered = true;
        box->button(button)->click();
    }
};

} // namespace Norvak::Test
