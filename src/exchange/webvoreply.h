#pragma once
// The web service's reply message: a result code and a text.
#include "managers/exchangeevents.h"

#include <string>
#include <string_view>

namespace Norvak::Training::WebvoReply {

// The code and text of the reply's header ("ERRNUMBER", "ERRDESC" and
// "ERRDESC2" under the root's first "HEADER"). Text declared ISO-8859-1 or
// ISO-8859-15 is read as such, anything else as UTF-8. A reply that is no
// XML or lacks the number gives -100.
WebvoErrMsg read(std::string_view xml);

// -100 unless the trimmed text is a whole decimal integer (an optional sign
// and digits) within the int range.
int errorCode(const std::string& text);

// ISO-8859-1 (latin9 false) or ISO-8859-15 bytes as UTF-8.
std::string latinToUtf8(std::string_view bytes, bool latin9);

} // namespace Norvak::Training::WebvoReply
