#pragma once

class QFileDialog;

namespace Norvak::Platform {

// Lets the file dialog's detail view show every column whole: each column
// at least as wide as its header and the values it lists (a file's size
// with its unit, a type's name), the date column as wide as a date and
// time. The name column, which shortens long names, gives way to them;
// where that is not enough the dialog widens within its screen. Columns the
// person widened stay so. Call before the dialog shows; a desktop's own
// dialog is left as it is.
void fitFileDialogColumns(QFileDialog& dialog);

} // namespace Norvak::Platform
