#pragma once
// Catches the messages Qt writes (warnings such as a painter that could not
// begin) while it lives; they still reach the handler before it.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Norvak::Test {

class QtMessageSpy {
public:
    QtMessageSpy() : m_previous(qInstallMessageHandler(&QtMessageSpy::handle)) { current() = this; }
    ~QtMessageSpy() {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QtMessageSpy(const QtMessageSpy&) = delete;
    QtMessageSpy& operator=(const QtMessageSpy&) = delete;

    const QStringList& messages() const { return m_messages; }
    // The messages that hold `part`.
    QStringList containing(const QString& part) const { return m_messages.filter(part); }

private:
    static QtMessageSpy*& current() {
        static QtMessageSpy* spy = nullptr;
        return spy;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (QtMessageSpy* spy = current()) {
            spy->m_messages << text;
            if (spy->m_previous)
                spy->m_previous(type, context, text);
        }
    }

    QtMessageHandler m_previous;
    QStringList m_messages;
};

// What a chart says when it paints into a buffer of no size.
inline QStringList paintIntoNothing(const QtMessageSpy& spy) {
    return spy.containing(QStringLiteral("QPainter::begin")) +
           spy.containing(QStringLiteral("inactive painter"));
}

} // namespace Norvak::Test
