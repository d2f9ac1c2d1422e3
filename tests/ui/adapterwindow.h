#pragma once
#include "toolkit/observer.h"
#include "uitestapp.h"

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace Norvak::Test {

// Counts the notifications of a model.
template <class Event> struct CountingObserver : SwToolkit::IObserver<const Event&> {
    void notify(const Event&) override { ++count; }
    int count = 0;
};

// A window whose controls stand in one column, for the adapter tests.
class ControlColumn {
protected:
    void buildWindow() {
        window = std::make_unique<QWidget>();
        layout = new QVBoxLayout(window.get());
    }

    template <class W> W* addWidget(const char* name) {
        auto* w = new W(window.get());
        w->setObjectName(name);
        layout->addWidget(w);
        return w;
    }

    void showWindow() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), Norvak::Test::WAIT_LIMIT_MS));
    }

    // Replaces the edit's text by typing, as a user would.
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    std::unique_ptr<QWidget> window;
    QVBoxLayout* layout = nullptr;
};

// Fixture base of the adapter tests: the column built afresh by SetUp.
class AdapterWindowTest : public UiTest, protected ControlColumn {
protected:
    void SetUp() override { buildWindow(); }
};

} // namespace Norvak::Test
