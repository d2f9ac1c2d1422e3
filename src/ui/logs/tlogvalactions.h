#pragma once
#include "ui/logs/tlogvalues.h"

namespace Norvak::Platform {
class ShapeButton;
}

namespace Norvak::Training {

// What can be done with the whole log: print it, export it, mail it, and the
// upload to the web service, whose button never shows. The owner binds the
// clicks.
class TLogValActions : public TLogValues {
public:
    static constexpr int EXPANDED_HEIGHT = 157;

    explicit TLogValActions(QWidget* owner = nullptr);

    Platform::ShapeButton* btnPrint;
    Platform::ShapeButton* btnExport;
    Platform::ShapeButton* btnEmail;
    Platform::ShapeButton* btnWebvo;
};

} // namespace Norvak::Training
