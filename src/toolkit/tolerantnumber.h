#pragma once
#include <string>

namespace Norvak::SwToolkit {

// The number in a text such as a shown cell ("12,5 km") or a typed value,
// read with the user's decimal separator. With replacePoint every '.' is
// first taken for that separator. When the whole text is no number, its
// digits, its first decimal separator and a '-' before them are read
// instead; 0 when even that is no number. It never fails.
double StrToDoubleTolerant(const std::string& text, bool replacePoint);

} // namespace Norvak::SwToolkit
