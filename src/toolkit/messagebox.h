#pragma once
#include <functional>
#include <string>

namespace Norvak::SwToolkit {

// A few utilities report a failure to the person at the screen in a modal
// message box. The toolkit knows no widgets: the user interface installs the
// handler that shows the box; without one the text goes to the error log.
using MessageHandler = std::function<void(const std::string& text)>;

void setMessageHandler(MessageHandler handler);
void showMessage(const std::string& text);

} // namespace Norvak::SwToolkit
