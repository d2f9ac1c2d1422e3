#include "ui/logs/tlogdetailsform.h"

#include "platform/widgets/shapebutton.h"
#include "ui/logs/tlogdetails.h"
#include "ui/logs/tlogvalactions.h"
#include "ui/logs/tlogvallaps.h"
#include "ui/main/btndecorator.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace Norvak::Training {

TLogDetailsForm::TLogDetailsForm(std::shared_ptr<TrainingLog> log)
    : LogWindowBase(std::move(log), QStringLiteral("Log Details")) {
    setObjectName(QStringLiteral("TLogDetailsForm"));
    m_details = new TLogDetails(this, sharedLog(), activitySelection(), scope());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's height is the frames' total and its margin, set at each switch.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(m_details);
    m_details->m_onHeight = [this](int total) { OnDetailsHeight(total); };
    connect(m_details->btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(m_details->btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(m_details->m_actions->btnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    m_details->ShowDefaultDetails();
    BtnDecorator::decorateAll(this, true);
    // Wide enough for the lap values whole and some of the notes beside
    // them, also while the frames scroll.
    const int sides =
        2 * LogFrameStack::MARGIN + m_details->scrFrames->verticalScrollBar()->sizeHint().width();
    resize(std::max(width(), m_details->m_laps->wantedWidth() + sides), height());
}

TLogDetailsForm::~TLogDetailsForm() {
    // The frames' adapters observe the activity choice, which goes with the base.
    m_details->m_onHeight = nullptr;
    delete m_details;
}

bool TLogDetailsForm::checkRanges(QWidget** firstFailed) {
    return m_details->checkRanges(firstFailed);
}

} // namespace Norvak::Training
