#pragma once
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace Norvak::Platform {

class ShapeButton;

// What sets one form's shaped buttons apart; whatever is left at its default
// stays as the button has it.
struct ButtonTraits {
    QString hint{};               // the tool tip
    bool hintInStatusBar = false; // the hint is the status tip too
    QRect geometry{};             // placed there when not null
    QSize fixedSize{};            // held at that size when valid
    std::optional<QFont> font{};
    bool takesFocus = true;    // false: a click leaves the focus where it was
    bool neverDefault = false; // Enter in the form never presses it
};

// A shaped button of a form, with its name and text, made as `traits` say.
ShapeButton* formButton(QWidget* parent, const char* name, const QString& text,
                        const ButtonTraits& traits = {});

} // namespace Norvak::Platform
