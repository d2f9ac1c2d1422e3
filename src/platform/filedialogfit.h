#pragma once

class QFileDialog;

namespace Norvak::Platform {

// Lets the file dialog's detail view show every column whole when it opens:
// each column at least as wide as its header, the date column as wide as a
// date and time, and the dialog wide enough for them side by side within
// its screen (where the screen is too narrow, the name column, which
// shortens long names, gives way). Columns the person widened stay so. Call
// before the dialog shows; a desktop's own dialog is left as it is.
void fitFileDialogColumns(QFileDialog& dialog);

} // namespace Norvak::Platform
