#pragma once
// Texts and captions as the main window's frames build them.
#include "ui/toolkit/controltext.h"

#include <QFont>
#include <QString>
#include <cstdint>

class QLabel;
class QWidget;

namespace Norvak::Training {

using BuilderToolkit::tableText;

// A label named for lookup, in the given font and text colour (0x00BBGGRR).
QLabel* namedLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                   std::uint32_t colour);

} // namespace Norvak::Training
