#pragma once
#include <QFont>
#include <QString>

namespace Norvak::Platform {

// A font the forms ask for by its Windows name; where that family is not
// installed, DejaVu Sans stands in for it. pixelHeight is the form's font
// height without its sign (a height of -13 is 13 pixels).
QFont designFont(const QString& family, int pixelHeight, bool bold);

} // namespace Norvak::Platform
