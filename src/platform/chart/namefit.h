#pragma once
// Fitting a name into the room a label has: wrapped at its blanks, and
// shortened with an ellipsis where wrapping is not enough.
#include <QFont>
#include <QSize>
#include <QString>

namespace Norvak::Platform {

struct FittedName {
    // The lines joined by '\n'.
    QString text;
    // Part of the name was left out for an ellipsis.
    bool shortened = false;
};

// `name` in at most `lines` lines none wider than `width` pixels in `font`,
// measured as a label is drawn (its lines centred in whole pixels). The
// name's own line breaks are kept; its words fill each line in turn; what
// is left past the last line, and a word too wide for a line of its own, is
// shortened with an ellipsis. Where not even one letter fits, an ellipsis
// alone stands for the name.
FittedName fitName(const QString& name, const QFont& font, int width, int lines);

// The width and height a label of these lines takes in `font`, as fitName
// measures it.
QSize nameBox(const QString& text, const QFont& font);

} // namespace Norvak::Platform
