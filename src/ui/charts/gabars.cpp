/*
 * Maintains a set of chart bar elements, each identified by a key, and fills them with samples
 * taken from training logs. Arriving logs go through onLogs to the derived class's rebuild, which
 * can use skipLog, getElement and addSample in that order. The sample map remembers which logs
 * were taken until clear empties it. Changes of the duration view decide whether the bars are
 * visible and how they are arranged.
 */
#include "ui/charts/gabars.h"
#include "ui/toolkit/controltext.h"

#include "storage/traininglog.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"

#include <algorithm>

namespace Norvak::Training {

using BuilderToolkit::tableText;

namespace {

PresentationManager* presentation() {
    return SwToolkit::TSingleton<PresentationManager>::instance();
}

} // namespace

GABars::GABars(Platform::TChart& chart)
    : m_chart(&chart), m_axis(&chart.leftAxis()),
      m_heldLogs(chart, [this](const Logs& logs) { onLogs(logs); }), m_clearObserver(this, &GABars::onClear),
      m_logsObserver(this, &GABars::onLogsEvent) {
    if (PresentationManager* p = presentation(); VERIFY(p)) {
        m_durationView = p->getDurationView();
        m_durationView->attach(this);
    }
    // Bars start hidden: a derived constructor such as GAActivityBar's sets m_viewId after this
    // one, so the current view cannot be matched yet.
    setVisible(false);
}

GABars::~GABars() {
    // The presentation manager may already be gone at the end of the program.
    if (m_durationView && SwToolkit::TSingleton<PresentationManager>::exists())
        m_durationView->detach(this);
}

void GABars::notify(const DurationModel::Event& e) {
    onDurationViewChanged(e.source->get());
}

void GABars::setPeriod(int level) {
    // Level 0 stands for one bar per log. The result is kept in the member so that elements made
    // later by getElement start with the same period.
    m_periodType = static_cast<std::uint8_t>(level == 0 ? LogBook::EachLog : level);
    for (auto& element : m_elements)
        element->SetPeriodType(m_periodType);
}

void GABars::setVisible(bool visible) {
    m_visible = visible;
    for (auto& element : m_elements)
        element->SetVisible(visible);
}

TLogBookBarElement* GABars::findElement(int key) const {
    for (auto& element : m_elements)
        if (element->m_key == key)
            return element.get();
    return nullptr;
}

// Title and colours count only when the element is created; a known key returns the existing
// element unchanged. To show a changed name or colour, the elements must be deleted first, as
// GAActivityBar does on clearing. The set keeps ownership, so the returned pointer is valid until
// deleteElements.
TLogBookBarElement* GABars::getElement(int key, const QString& title, std::uint32_t colour,
                                       std::uint32_t outline) {
    if (TLogBookBarElement* found = findElement(key))
        return found;
    if (!VERIFY(m_chart))
        return nullptr;
    auto element = std::make_unique<TLogBookBarElement>(*m_chart, m_axis);
    element->SetColor(colour);
    element->SetBarPenColor(outline);
    element->SetTitle(title);
    element->m_countText = tableText(TEXT_LOGS);
    element->m_periodTexts = {tableText(TEXT_IN_DAY), tableText(TEXT_IN_WEEK), tableText(TEXT_IN_MONTH),
                              tableText(TEXT_IN_YEAR)};
    element->m_key = key;
    element->m_calcs.push_back(LogBook::Sum);
    // The callbacks look up the handler at click time, so it may be set or replaced after the
    // element exists. They capture this, so an element must not outlive its GABars.
    element->OnPeriodDblClick = [this](TDateTime start, TDateTime end) {
        if (m_onPeriodDblClick)
            m_onPeriodDblClick(start, end);
    };
    element->OnPeriodClick = [this](TDateTime start, TDateTime end) {
        if (m_onPeriodClick)
            m_onPeriodClick(start, end);
    };
    element->OnItemClick = [this](int logId, double x) {
        if (m_onLogClick)
            m_onLogClick(logId, x);
    };
    element->SetVisible(m_visible);
    element->SetPeriodType(m_periodType);
    m_elements.push_back(std::move(element));
    // The local pointer is empty after the move, so the result is taken from the set.
    return m_elements.back().get();
}

void GABars::addSample(int logId, const Sample& sample, int key) {
    LogBookItem item;
    item.date = sample.date;
    item.values = {sample.value};
    item.logId = logId;
    // The element must exist before this call: with a key that matches none, nothing is drawn, yet
    // the log is recorded below. Repeated ids are not checked here either; skipLog does that
    // beforehand.
    for (auto& element : m_elements)
        if (key == EVERY_ELEMENT || element->m_key == key)
            element->AddItem(item);
    m_samples[logId] = sample;
}

void GABars::clear() {
    for (auto& element : m_elements)
        element->ClearAll();
    m_samples.clear();
    // Runs last because the hook may delete the elements that were just emptied.
    if (m_onCleared)
        m_onCleared();
}

void GABars::deleteElements() {
    m_elements.clear();
}

void GABars::onLogs(const Logs& logs) {
    rebuild(logs);
}

bool GABars::skipLog(TrainingLog& log) const {
    const int id = log.logId()->get();
    // Log id 0 is not charted, and an id already in m_samples is left out, so a second rebuild
    // with the same logs adds no duplicate items.
    if (id == 0 || m_samples.count(id) != 0)
        return true;
    PresentationManager* p = presentation();
    // With the filter on, only test logs pass; without a presentation manager the filter does not
    // apply.
    if (p && p->getTestLogFilter()->get() && !log.isTestLog()->get())
        return true;
    return log.recycledState()->get() == 1;
}

void GABars::onDurationViewChanged(PresentationManager::DurVStat view) {
    // Must come first, since the check below reads the visibility it sets; bars of another view
    // leave the chart's arrangement alone.
    setVisible(view == m_viewId);
    if (!m_visible || m_elements.empty())
        return;
    // The arrangement is the chart's, so it holds for every visible bar.
    int mode = 2; // the heart-rate categories stack up to the whole duration
    if (view == PresentationManager::ByActivity)
        mode = m_periodType == LogBook::EachLog ? 0 : 1;
    m_elements.front()->SetMultiBar(mode);
}

} // namespace Norvak::Training
