#include "platform/report/cupsclient.h"

#include "platform/report/cupsexchange.h"
#include "platform/report/cupslibrary.h"
#include "platform/report/cupslocalchoices.h"
#include "toolkit/debugtrace.h"

#include <QLatin1Char>
#include <QString>
#include <chrono>
#include <cstring>
#include <optional>
#include <stop_token>
#include <string>

namespace Norvak::Platform {

namespace {

// printer-state: the printer is paused (stopped); it keeps what it is sent.
constexpr const char* PRINTER_STOPPED = "5";

// Says in the error log what the server did instead of answering with IPP,
// and marks the printing system unusable where that is why; true when it
// answered with IPP.
bool tellAnswer(const Cups& c, const CupsOutcome& out, const CupsDeadline& deadline, PrinterList& list) {
    using Kind = CupsOutcome::Kind;
    if (out.kind == Kind::Answered)
        return true;
    if (deadline.stop.stop_requested())
        return false;
    const auto http = [&c, &out] {
        return "HTTP " + std::to_string(static_cast<int>(out.status)) + " " + c.httpStatus(out.status);
    };
    switch (out.kind) {
    case Kind::Unreachable:
        DebugTrace() << "Print: the printing system cannot be reached: " << out.what << "\n";
        break;
    case Kind::Late:
        DebugTrace() << "Print: the printing system did not answer within "
                     << static_cast<long long>(deadline.wait.count()) << " ms\n";
        break;
    case Kind::Broken:
        DebugTrace() << "Print: " << out.what << "\n";
        break;
    case Kind::NotHttp:
        list.unusable = true;
        DebugTrace() << "Print: the printing system answered with something that is not an HTTP answer\n";
        break;
    case Kind::Refused:
        list.unusable = true;
        DebugTrace() << "Print: the printing system answered with an error: " << c.httpStatus(out.status)
                     << " (" << http() << ")\n";
        break;
    case Kind::NotAList: {
        list.unusable = true;
        std::string what = http();
        if (!out.location.empty())
            what += ", Location " + out.location;
        if (out.status == HTTP_STATUS_OK || !out.contentType.empty())
            what += ", Content-Type " + (out.contentType.empty() ? std::string("none") : out.contentType);
        if (out.tooLong)
            what += ", more than " + std::to_string(MOST_CUPS_ANSWER_BYTES >> 20) + " MiB";
        DebugTrace() << "Print: the printing system answered with something that is not a printer list ("
                     << what << ")\n";
        break;
    }
    case Kind::Answered:
        break;
    }
    return false;
}

// The printers of an answer to CUPS-Get-Printers, each with its state, in
// libcups' order.
void addPrinters(const Cups& c, ipp_t* answer, CupsDests& printers) {
    ipp_attribute_t* attribute = c.ippFirstAttribute(answer);
    while (attribute) {
        if (c.ippGetGroupTag(attribute) != IPP_TAG_PRINTER) {
            attribute = c.ippNextAttribute(answer);
            continue;
        }
        const char* name = nullptr;
        std::string state;
        for (; attribute && c.ippGetGroupTag(attribute) == IPP_TAG_PRINTER;
             attribute = c.ippNextAttribute(answer)) {
            const char* what = c.ippGetName(attribute);
            const ipp_tag_t tag = c.ippGetValueTag(attribute);
            if (!what)
                continue;
            if (std::strcmp(what, "printer-name") == 0 && tag == IPP_TAG_NAME) {
                name = c.ippGetString(attribute, 0, nullptr);
            } else if (std::strcmp(what, "printer-state") == 0 &&
                       (tag == IPP_TAG_ENUM || tag == IPP_TAG_INTEGER)) {
                state.clear();
                for (int i = 0; i < c.ippGetCount(attribute); ++i)
                    state += (i ? "," : "") + std::to_string(c.ippGetInteger(attribute, i));
            }
        }
        if (!name)
            continue;
        printers.count = c.cupsAddDest(name, nullptr, printers.count, &printers.dests);
        cups_dest_t* dest = c.cupsGetDest(name, nullptr, printers.count, printers.dests);
        if (dest && !state.empty())
            dest->num_options =
                c.cupsAddOption("printer-state", state.c_str(), dest->num_options, &dest->options);
    }
}

QString destName(const cups_dest_t& dest) {
    QString name = QString::fromLocal8Bit(dest.name);
    if (dest.instance)
        name += QLatin1Char('/') + QString::fromLocal8Bit(dest.instance);
    return name;
}

} // namespace

PrinterList cupsPrinters(std::chrono::milliseconds wait, std::stop_token stop) {
    PrinterList list;
    const Cups& c = cups();
    // Without libcups there is no scheduler to ask: printing cannot be used,
    // which is not the same as a system without printers.
    if (!c.missing.empty()) {
        list.unusable = true;
        return list;
    }
    const CupsDeadline deadline{std::chrono::steady_clock::now() + wait, wait, stop};
    const CupsOutcome printers = askPrintServer(c, deadline, IPP_OP_CUPS_GET_PRINTERS);
    if (!tellAnswer(c, printers, deadline, list))
        return list;
    CupsDests server(c);
    addPrinters(c, printers.answer.get(), server);
    const ipp_status_t status = c.ippGetStatusCode(printers.answer.get());
    // No printers, as the scheduler says it.
    list.answered =
        server.count > 0 || status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND;
    if (!list.answered) {
        // An error of the scheduler's (a sign-in it asks for, a failure of
        // its own): printing cannot be used until that is mended.
        list.unusable = !stop.stop_requested();
        ipp_attribute_t* message = c.ippFindAttribute(printers.answer.get(), "status-message", IPP_TAG_TEXT);
        const char* text = message ? c.ippGetString(message, 0, nullptr) : nullptr;
        if (list.unusable)
            DebugTrace() << "Print: the printing system answered with an error: "
                         << quotedForLog(text ? text : c.ippErrorString(status)) << " (HTTP 200 OK, "
                         << c.ippErrorString(status) << ")\n";
        return list;
    }

    // The user's own choices on this computer, as libcups merges them: the
    // instances and the default printer of the lpoptions files, the default
    // printer the environment names, and the scheduler's default where none
    // of these names one.
    CupsLocalChoices local(c);
    std::optional<std::string> chosen = local.defaultPrinter();
    if (!chosen) {
        const CupsOutcome named = askPrintServer(c, deadline, IPP_OP_CUPS_GET_DEFAULT);
        if (!tellAnswer(c, named, deadline, list)) {
            list.answered = false;
            return list;
        }
        ipp_attribute_t* name = c.ippFindAttribute(named.answer.get(), "printer-name", IPP_TAG_NAME);
        chosen = name ? c.ippGetString(name, 0, nullptr) : "";
    }
    local.markDefault(*chosen, server);
    CupsDests merged(c);
    local.addWithInstances(server, merged);
    for (int i = 0; i < merged.count; ++i) {
        const cups_dest_t& dest = merged.dests[i];
        const QString name = destName(dest);
        list.names << name;
        if (dest.is_default)
            list.defaultName = name;
        const char* state = c.cupsGetOption("printer-state", dest.num_options, dest.options);
        if (state && std::strcmp(state, PRINTER_STOPPED) == 0)
            list.paused << name;
    }
    if (stop.stop_requested())
        list = PrinterList();
    return list;
}

CupsAnswer lastCupsAnswer() {
    CupsAnswer answer;
    const Cups& c = cups();
    if (!c.missing.empty()) {
        answer.text = c.missing;
        return answer;
    }
    const ipp_status_t status = c.cupsLastError();
    answer.taken = status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    answer.unreachable = status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    const char* text = c.cupsLastErrorString();
    answer.text = std::string(text ? text : "") + " (" + c.ippErrorString(status) + ")";
    return answer;
}

} // namespace Norvak::Platform
