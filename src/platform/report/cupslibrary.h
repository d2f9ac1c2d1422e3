#pragma once
// libcups, as the program calls it itself: looked up when the printing
// system is first asked, never at the start (most runs of the program never
// print), by the name Qt's print support links it by.
#include <cups/cups.h>
#include <cups/file.h>
#include <cups/http.h>
#include <cups/ipp.h>

#include <memory>
#include <string>

namespace Norvak::Platform {

// The calls of libcups the program makes itself.
// clang-format off
#define NORVAK_CUPS_CALLS(X)                                                                             \
    X(cupsServer) X(ippPort) X(cupsEncryption) X(cupsUser) X(cupsSetPasswordCB2) X(cupsDoAuthentication) \
    X(httpAddrGetList) X(httpAddrFreeList) X(httpConnect2) X(httpReconnect2) X(httpEncryption)           \
    X(httpSetTimeout) X(httpClose) X(httpGetFd) X(httpGetAddress) X(httpAddrLocalhost) X(httpAddrPort)   \
    X(httpGetHostname) X(httpGetAuthString) X(httpSetAuthString) X(httpSeparateURI) X(httpAssembleURIf)  \
    X(httpClearFields) X(httpSetField) X(httpSetLength) X(httpPost) X(httpGet) X(httpWait)               \
    X(httpGetReady) X(httpUpdate) X(httpGetStatus) X(httpRead2) X(httpError) X(httpGetField)             \
    X(httpStatus)                                                                                        \
    X(ippNewRequest) X(ippAddString) X(ippAddStrings) X(ippAddInteger) X(ippLength) X(ippWrite)          \
    X(ippNew) X(ippReadIO) X(ippDelete) X(ippGetStatusCode) X(ippFindAttribute) X(ippFirstAttribute)     \
    X(ippNextAttribute) X(ippGetGroupTag) X(ippGetName) X(ippGetValueTag) X(ippGetCount) X(ippGetString) \
    X(ippGetInteger) X(ippErrorString) X(ippOpString) X(ippSetState) X(ippGetOperation)                  \
    X(cupsFileOpen) X(cupsFileGetConf) X(cupsFileClose) X(cupsAddDest) X(cupsGetDest) X(cupsCopyDest)    \
    X(cupsFreeDests) X(cupsParseOptions) X(cupsFreeOptions) X(cupsAddOption) X(cupsGetOption) X(cupsLastError)              \
    X(cupsLastErrorString)
// clang-format on

struct Cups {
#define NORVAK_CUPS_SLOT(name) decltype(&::name) name = nullptr;
    NORVAK_CUPS_CALLS(NORVAK_CUPS_SLOT)
#undef NORVAK_CUPS_SLOT
    // libcups' own start of TLS on a connection already made, which its
    // public calls make only together with the connection itself (and then
    // beyond any watch of the program's); null where this libcups has none.
    int (*startTls)(http_t*) = nullptr;
    // Why libcups cannot be used; empty when it can.
    std::string missing;
};

// libcups, loaded once and kept: never closed or freed, as a call left
// behind may still be inside it when the program ends.
const Cups& cups();

// An IPP message, freed through the library it came from.
struct IppFree {
    decltype(&::ippDelete) free;
    void operator()(ipp_t* ipp) const { free(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppFree>;

// A list of destinations as libcups keeps them, freed with it.
struct CupsDests {
    explicit CupsDests(const Cups& c) : c(c) {}
    ~CupsDests() { c.cupsFreeDests(count, dests); }
    CupsDests(const CupsDests&) = delete;
    CupsDests& operator=(const CupsDests&) = delete;

    const Cups& c;
    int count = 0;
    cups_dest_t* dests = nullptr;
};

// Whether two names are the same, as libcups compares printers' names and
// the words of its files: ASCII letters in either case.
bool equalsIgnoringCase(const char* a, const char* b);

} // namespace Norvak::Platform
