#pragma once
#include "exchange/webvosettings.h"

#include <QString>

namespace Norvak::Platform {

// Reads the [Webvo] group (Host, ContainerPassword, TimeoutSeconds) of the
// program's INI file; a missing or unusable value keeps its default, and a
// time-out beyond its bounds is brought within them.
Training::WebvoSettings readWebvoSettings(const QString& settingsFile);

} // namespace Norvak::Platform
