#pragma once
// The buttons of a log window: bold Tahoma, the hint shown as a tip and in
// the status bar.
#include <QRect>
#include <QString>

class QWidget;

namespace Norvak::Platform {
class ShapeButton;
} // namespace Norvak::Platform

namespace Norvak::Training {

Platform::ShapeButton* logButton(QWidget* parent, const char* name, const QRect& geometry,
                                 const QString& caption, const QString& hint);

} // namespace Norvak::Training
