#pragma once
// The choices made on this computer that libcups lays over the scheduler's
// printers: the default printer that LPDEST or PRINTER name, and the
// instances, options and default printer of the lpoptions files (the
// system's, then the user's own). Read from the files and the environment
// alone: nothing here asks the print server.
#include "platform/report/cupslibrary.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Platform {

// A destination as the program names it, "name" or "name/instance", in its
// two parts.
struct DestName {
    std::string name;
    std::optional<std::string> instance;

    explicit DestName(const std::string& text);
    // The instance as libcups takes it: null for the printer itself.
    const char* instanceOrNull() const { return instance ? instance->c_str() : nullptr; }
};

class CupsLocalChoices {
public:
    explicit CupsLocalChoices(const Cups& c);
    CupsLocalChoices(const CupsLocalChoices&) = delete;
    CupsLocalChoices& operator=(const CupsLocalChoices&) = delete;

    // The default printer chosen here ("name" or "name/instance"): the
    // environment's, else the lpoptions files'. Nothing where neither names
    // one, and the scheduler's default counts; an empty text where a
    // variable set to nothing names none, as libcups has it.
    std::optional<std::string> defaultPrinter() const;

    // Makes `chosen` ("name" or "name/instance") the default one of `printers`.
    void markDefault(const std::string& chosen, CupsDests& printers) const;

    // Each of `printers` in `merged`, in their order, in its place the
    // instances the lpoptions files give it where they do, which take the
    // printer's options (its state) where they do not set their own.
    void addWithInstances(const CupsDests& printers, CupsDests& merged);

private:
    const Cups& c;
    std::optional<std::string> m_environment;
    CupsDests m_local;
};

// The options the lpoptions files give `printer` ("name" or "name/instance"),
// the system's first, the user's over them, as libcups lays them over the
// printer's own for a print-out (lp sends them so).
std::vector<std::pair<std::string, std::string>> cupsOptionsChosenFor(const Cups& c,
                                                                      const std::string& printer);

} // namespace Norvak::Platform
