#pragma once
// The printing system asked as the program asks it: on a thread of its own
// (which reads the printing system's address afresh, as libcups reads it once
// on each thread) that is given up, and left behind, when the wait runs out,
// while the test's thread turns its event loop for servers of the test's.
#include "common/eventloop.h"
#include "common/waitlimit.h"
#include "platform/report/printercall.h"
#include "platform/report/printerservice.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace Norvak::Test {

// What `work` answers within `wait` (the printing system's wait, as the
// program waits); nothing where the call was given up.
template <class Result>
std::optional<Result> askedAsTheProgramAsks(std::function<Result(std::stop_token)> work,
                                            std::chrono::milliseconds wait = Platform::printerAnswerWait()) {
    bool answered = false;
    std::optional<Result> answer;
    Platform::PrinterCall<Result> call(
        std::move(work),
        [&answered, &answer](std::optional<Result> result) {
            answered = true;
            answer = std::move(result);
        },
        wait);
    processUntil([&answered] { return answered; });
    return answer;
}

// The printers; an unanswered list where the call was given up.
inline Platform::PrinterList listedAsTheProgramAsks() {
    return askedAsTheProgramAsks<Platform::PrinterList>(
               [](std::stop_token stop) { return Platform::printerService().printers(stop); })
        .value_or(Platform::PrinterList());
}

// A printer object for `name`, as the preview asks for one.
inline std::optional<Platform::ChosenPrinter> chosenAsTheProgramAsks(const QString& name) {
    return askedAsTheProgramAsks<Platform::ChosenPrinter>(
        [name](std::stop_token stop) { return Platform::printerService().choose(name, stop); });
}

// A print of `report` on `printer`, waited for beyond the printing system's
// own wait: the service's own answer, also where that wait runs out inside
// it.
inline std::optional<Platform::PrintAnswer> printedAsTheProgramAsks(const Training::PreviewReport& report,
                                                                    const QString& printer) {
    return askedAsTheProgramAsks<Platform::PrintAnswer>(
        [&report, printer](std::stop_token stop) {
            return Platform::printerService().print(report, printer, 1, 0, Platform::PrintControl{stop});
        },
        Platform::printerAnswerWait() + WAIT_LIMIT);
}

} // namespace Norvak::Test
