#pragma once
// Fitting a name into the room a label has: wrapped at its blanks, and
// shortened with an ellipsis where wrapping is not enough.
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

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
// alone stands for the name. A name that ends in `keptEnd` (see
// distinctEnds) keeps that end whole after the ellipsis of its last line,
// where the line has room for it.
FittedName fitName(const QString& name, const QFont& font, int width, int lines, const QString& keptEnd = {});

// Whether `name` stands as it is in at most `lines` lines none wider than
// `width` pixels: then fitName leaves it whole, whatever end it would keep.
bool nameFits(const QString& name, const QFont& font, int width, int lines);

// For each of `names`, the end that tells it apart from the others that
// share its beginning: its words from the first in which it differs from
// the name that shares most of them. Empty for a name that shares no first
// word with another, or whose words all begin another name. Names shortened
// at their ends alone ("Training intensity zone…") could not be told apart.
QStringList distinctEnds(const QStringList& names);

// The width and height a label of these lines takes in `font`, as fitName
// measures it.
QSize nameBox(const QString& text, const QFont& font);

} // namespace Norvak::Platform
