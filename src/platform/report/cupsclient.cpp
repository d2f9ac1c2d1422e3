#include "platform/report/cupsclient.h"

#include "platform/report/cupsexchange.h"
#include "platform/report/cupslibrary.h"
#include "platform/report/cupslocalchoices.h"
#include "platform/report/printingnotes.h"
#include "toolkit/debugtrace.h"

#include <QLatin1Char>
#include <QString>
#include <chrono>
#include <cstring>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Platform {

namespace {

// printer-state: the printer is paused (stopped); it keeps what it is sent.
constexpr const char* PRINTER_STOPPED = "5";

// What the error log calls the answer a request asked for.
struct Asked {
    // "a printer list", "the attributes of the printer \"x\"", ...
    std::string answer;
    // The request, where the error log names it.
    std::string request;
};

// Says in the error log what the server did instead of answering soundly,
// and marks the printing system unusable where that is why; true when the
// answer came.
bool tellAnswer(const Cups& c, const CupsOutcome& out, const CupsDeadline& deadline, const Asked& asked,
                PrinterList& list) {
    using Kind = CupsOutcome::Kind;
    if (out.kind == Kind::Answered)
        return true;
    if (deadline.stop.stop_requested())
        return false;
    const std::string request = asked.request.empty() ? std::string() : asked.request + ": ";
    const std::string http = httpStatusForLog(c, out.status);
    switch (out.kind) {
    case Kind::Unreachable:
        DebugTrace() << "Print: the printing system cannot be reached: " << out.what << "\n";
        break;
    case Kind::Late: {
        const std::string notes = printingNotesForLog();
        DebugTrace() << "Print: the printing system did not answer within "
                     << static_cast<long long>(deadline.wait.count()) << " ms"
                     << (notes.empty() ? std::string() : "; " + notes) << "\n";
        break;
    }
    case Kind::Broken:
        DebugTrace() << "Print: " << out.what << "\n";
        break;
    case Kind::NotHttp:
        list.unusable = true;
        DebugTrace() << "Print: the printing system answered with something that is not an HTTP answer\n";
        break;
    case Kind::HeadLineTooLong:
        list.unusable = true;
        DebugTrace()
            << "Print: the printing system answered with a head line longer than any HTTP head line ("
            << (out.status == HTTP_STATUS_CONTINUE ? std::string("before its status line was whole")
                                                   : "after " + http)
            << ")\n";
        break;
    case Kind::Refused: {
        list.unusable = true;
        if (!out.what.empty()) {
            DebugTrace() << "Print: the printing system cannot be used: " << out.what << " (" << request
                         << (out.status == HTTP_STATUS_CONTINUE ? std::string("no answer") : http) << ")\n";
            break;
        }
        const std::string name = httpStatusName(c, out.status);
        DebugTrace() << "Print: the printing system answered with an error" << (name.empty() ? "" : ": ")
                     << name << " (" << request << http << ")\n";
        break;
    }
    case Kind::NotTheAnswer: {
        list.unusable = true;
        std::string what = request + http;
        if (!out.location.empty())
            what += ", Location " + out.location;
        if (out.status == HTTP_STATUS_OK || !out.contentType.empty())
            what += ", Content-Type " + (out.contentType.empty() ? std::string("none") : out.contentType);
        if (out.tooLong)
            what += ", more than " + std::to_string(MOST_CUPS_ANSWER_BYTES >> 20) + " MiB";
        DebugTrace() << "Print: the printing system answered with something that is not " << asked.answer
                     << " (" << what << ")\n";
        break;
    }
    case Kind::Answered:
        break;
    }
    return false;
}

// Says in the error log why an IPP answer carries an error status; true
// where it does not.
bool tellIppStatus(const Cups& c, ipp_t* answer, const std::string& request, PrinterList& list) {
    const ipp_status_t status = c.ippGetStatusCode(answer);
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return true;
    list.unusable = true;
    ipp_attribute_t* message = c.ippFindAttribute(answer, "status-message", IPP_TAG_TEXT);
    const char* text = message ? c.ippGetString(message, 0, nullptr) : nullptr;
    DebugTrace() << "Print: the printing system answered with an error: "
                 << quotedForLog(text ? text : c.ippErrorString(status)) << " ("
                 << (request.empty() ? std::string() : request + ": ") << "HTTP 200 OK, "
                 << c.ippErrorString(status) << ")\n";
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

// A request for printers, or for the default printer, with the attributes
// the program reads of its answer. A print server elsewhere lists the
// printers it has of its own, not those it found on its network, as libcups
// asks it.
IppMessage listRequest(const Cups& c, ipp_op_t operation, bool local) {
    IppMessage request(c.ippNewRequest(operation), IppFree{c.ippDelete});
    static const char* const NAMES[] = {"printer-name", "printer-state"};
    c.ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    operation == IPP_OP_CUPS_GET_PRINTERS ? 2 : 1, nullptr, NAMES);
    c.ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   c.cupsUser());
    if (operation == IPP_OP_CUPS_GET_PRINTERS && !local) {
        c.ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type", 0);
        c.ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type-mask",
                        CUPS_PRINTER_DISCOVERED);
    }
    return request;
}

// A request for a printer's attributes, with the printer's URI as libcups
// writes it at the server's root (with the port) and on the printer's own
// path (without).
IppMessage printerRequest(const Cups& c, const std::string& name, bool atRoot) {
    IppMessage request(c.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES), IppFree{c.ippDelete});
    char uri[HTTP_MAX_URI];
    c.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                       atRoot ? c.ippPort() : 0, "/printers/%s", name.c_str());
    c.ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const NAMES[] = {"member-uris", "printer-name", "printer-uri-supported"};
    c.ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                    NAMES);
    c.ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   c.cupsUser());
    return request;
}

// The URI of a printer's answer: for its description, the first printer of
// a class as libcups takes it, else the printer's own; empty without one.
std::string printerUriOf(const Cups& c, ipp_t* answer, bool membersFirst) {
    if (membersFirst)
        if (ipp_attribute_t* members = c.ippFindAttribute(answer, "member-uris", IPP_TAG_URI)) {
            for (int i = 0; i < c.ippGetCount(members); ++i) {
                const char* uri = c.ippGetString(members, i, nullptr);
                if (uri && std::strstr(uri, "/printers/"))
                    return uri;
            }
            return {};
        }
    ipp_attribute_t* own = c.ippFindAttribute(answer, "printer-uri-supported", IPP_TAG_URI);
    const char* uri = own ? c.ippGetString(own, 0, nullptr) : nullptr;
    return uri ? uri : "";
}

struct UriParts {
    std::string host;
    int port = 0;
    // Empty where the URI cannot be read.
    std::string resource;
};

UriParts uriParts(const Cups& c, const std::string& uri) {
    UriParts parts;
    if (uri.empty())
        return parts;
    char scheme[HTTP_MAX_URI], user[HTTP_MAX_URI], host[HTTP_MAX_URI], resource[HTTP_MAX_URI];
    if (c.httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                          sizeof host, &parts.port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return parts;
    parts.host = host;
    parts.resource = resource;
    return parts;
}

// Whether the printing library fetches a printer description at `where`
// over its connection to `server`, as it decides it: this computer's own
// name is "localhost", which on a server reached by its socket is that
// socket.
bool sameServer(const Cups& c, const CupsPlace& server, const UriParts& where) {
    const bool socket = !server.host.empty() && server.host.front() == '/';
    std::string host = where.host;
    char own[HTTP_MAX_HOST] = "";
    if (c.httpGetHostname(nullptr, own, sizeof own) && equalsIgnoringCase(own, host.c_str()))
        host = "localhost";
    if (socket)
        return equalsIgnoringCase(host.c_str(), "localhost") && where.port == c.ippPort();
    return equalsIgnoringCase(host.c_str(), server.host.c_str()) && where.port == server.port;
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
    CupsSession session(c, deadline, defaultPrintServer(c));
    const Asked asked{"a printer list", ""};
    const IppMessage request = listRequest(c, IPP_OP_CUPS_GET_PRINTERS, session.local());
    const CupsOutcome printers = session.post("/", request.get());
    if (!tellAnswer(c, printers, deadline, asked, list))
        return list;
    CupsDests server(c);
    addPrinters(c, printers.answer.get(), server);
    const ipp_status_t status = c.ippGetStatusCode(printers.answer.get());
    // No printers, as the scheduler says it.
    list.answered =
        server.count > 0 || status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND;
    if (!list.answered) {
        // An error of the scheduler's (a sign-in it refuses, a failure of
        // its own): printing cannot be used until that is mended.
        if (!stop.stop_requested())
            tellIppStatus(c, printers.answer.get(), "", list);
        return list;
    }

    // The user's own choices on this computer, as libcups merges them: the
    // instances and the default printer of the lpoptions files, the default
    // printer the environment names, and the scheduler's default where none
    // of these names one.
    CupsLocalChoices local(c);
    std::optional<std::string> chosen = local.defaultPrinter();
    if (!chosen) {
        const IppMessage ask = listRequest(c, IPP_OP_CUPS_GET_DEFAULT, session.local());
        const CupsOutcome named = session.post("/", ask.get());
        if (!tellAnswer(c, named, deadline, asked, list)) {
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

PrinterCheck cupsCheckPrinter(const std::string& printer, std::chrono::milliseconds wait,
                              std::stop_token stop) {
    const Cups& c = cups();
    if (!c.missing.empty())
        return PrinterCheck::Unusable;
    // An instance is a printer's own name and options of this computer's.
    const std::string name = DestName(printer).name;
    const CupsDeadline deadline{std::chrono::steady_clock::now() + wait, wait, stop};
    CupsSession session(c, deadline, defaultPrintServer(c));
    PrinterList verdict;
    const auto failed = [&verdict, &stop] {
        return stop.stop_requested() ? PrinterCheck::NoAnswer
               : verdict.unusable    ? PrinterCheck::Unusable
                                     : PrinterCheck::NoAnswer;
    };
    const std::string own = "/printers/" + name;
    const Asked attributes{"the attributes of the printer \"" + quotedForLog(name.c_str()) + "\"", ""};
    // The printer's attributes as the printing library asks them: at the
    // server's root, then on the printer's own path.
    std::string printerUri;
    std::string descriptionUri;
    for (const std::string& resource : {std::string("/"), own}) {
        const IppMessage request = printerRequest(c, name, resource == "/");
        const CupsOutcome out = session.post(resource.c_str(), request.get());
        const Asked asked{attributes.answer, "POST " + resource};
        if (!tellAnswer(c, out, deadline, asked, verdict))
            return failed();
        if (c.ippGetStatusCode(out.answer.get()) == IPP_STATUS_ERROR_NOT_FOUND)
            return PrinterCheck::NoPrinter;
        if (!tellIppStatus(c, out.answer.get(), asked.request, verdict))
            return failed();
        (resource == "/" ? printerUri : descriptionUri) = printerUriOf(c, out.answer.get(), resource == own);
    }
    // A print-out goes to the path the printer's URI names, where that is
    // not its own.
    const UriParts job = uriParts(c, printerUri);
    if (!job.resource.empty() && job.resource != own) {
        const IppMessage request = printerRequest(c, name, false);
        const CupsOutcome out = session.post(job.resource.c_str(), request.get());
        const Asked asked{attributes.answer, "POST " + job.resource};
        if (!tellAnswer(c, out, deadline, asked, verdict) ||
            !tellIppStatus(c, out.answer.get(), asked.request, verdict))
            return failed();
    }
    // The printer description, fetched where the printing library fetches
    // it: from the server that holds the printer, this one or another.
    const UriParts description = uriParts(c, descriptionUri);
    if (description.resource.empty())
        return PrinterCheck::Ready;
    const std::string file = description.resource + ".ppd";
    std::optional<CupsSession> elsewhere;
    if (!sameServer(c, session.place(), description))
        elsewhere.emplace(c, deadline, CupsPlace{description.host, description.port});
    CupsOutcome out = (elsewhere ? *elsewhere : session).get(file.c_str());
    // A printer without a description (a raw queue) is printed to without one.
    if (out.kind == CupsOutcome::Kind::Refused && out.status == HTTP_STATUS_NOT_FOUND && out.what.empty())
        return PrinterCheck::Ready;
    if (out.kind == CupsOutcome::Kind::Answered && !out.body.starts_with("*PPD-Adobe"))
        out.kind = CupsOutcome::Kind::NotTheAnswer;
    const Asked asked{"the description of the printer \"" + quotedForLog(name.c_str()) + "\"", "GET " + file};
    if (!tellAnswer(c, out, deadline, asked, verdict))
        return failed();
    return PrinterCheck::Ready;
}

std::vector<std::pair<std::string, std::string>> cupsChosenOptions(const std::string& name) {
    const Cups& c = cups();
    if (!c.missing.empty())
        return {};
    return cupsOptionsChosenFor(c, name);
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
