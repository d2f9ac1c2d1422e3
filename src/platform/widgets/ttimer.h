#pragma once
#include <QTimer>

namespace Norvak::Platform {

// A repeating timer switched by its Enabled property, so a model can drive it
// like any other control. Enabling a running timer leaves its interval alone.
class TTimer : public QTimer {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)

public:
    explicit TTimer(QObject* parent = nullptr);
    bool isEnabled() const { return isActive(); }
    void setEnabled(bool on);
};

} // namespace Norvak::Platform
