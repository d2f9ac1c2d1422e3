/*
 * Works out which printer and which options were chosen on this computer, from the environment and
 * the lpoptions files. The constructor reads the system's file and then the user's into one list,
 * so that later lines override earlier ones, and a default named in the environment overrides both
 * files. That list then supplies the default printer and is merged with a list of printers given
 * by the caller. The options of a single printer can also be had without the list, by reading the
 * files afresh.
 */
#include "platform/report/cupslocalchoices.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Norvak::Platform {

namespace {

// Where libcups looks for the system's lpoptions unless CUPS_SERVERROOT
// names another folder (Debian builds it so).
constexpr const char* SYSTEM_CUPS_FOLDER = "/etc/cups";

// The default printer that LPDEST or PRINTER names (PRINTER=lp, which login
// scripts set, names none); none when neither names one. Set to nothing, a
// variable still names one, which is none, as libcups has it.
std::optional<std::string> userDefault() {
    // PRINTER counts only while LPDEST is unset, and "lp" is passed over only in PRINTER:
    // LPDEST=lp does name a printer.
    const char* chosen = std::getenv("LPDEST");
    if (!chosen) {
        chosen = std::getenv("PRINTER");
        if (chosen && std::strcmp(chosen, "lp") == 0)
            chosen = nullptr;
    }
    return chosen ? std::optional<std::string>(chosen) : std::nullopt;
}

// The user's home folder as libcups finds it.
std::optional<std::string> homeFolder() {
    if (const char* home = std::getenv("HOME"))
        return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // With no entry for the user the call still returns 0 but leaves `found` null. The strings of
    // the entry lie in `buffer`, so the folder is copied out before that goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::nullopt;
}

// The lines of an lpoptions file that name a printer (Dest or Default), read
// as libcups reads them: `line` gets whether the line makes the default, the
// printer's name, its instance (null for none) and the text of its options.
template <class Line> void readLpoptions(const Cups& c, const std::string& file, Line line) {
    cups_file_t* in = c.cupsFileOpen(file.c_str(), "r");
    if (!in)
        return;
    const auto blank = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
    };
    char text[8192];
    char* value = nullptr;
    int number = 0;
    while (c.cupsFileGetConf(in, text, sizeof text, &value, &number)) {
        const bool isDefault = equalsIgnoringCase(text, "default");
        if ((!isDefault && !equalsIgnoringCase(text, "dest")) || !value)
            continue;
        // The line is cut up in place: "Dest Office/draft sides=one-sided" gives the name
        // "Office", the instance "draft" and the options "sides=one-sided". The pointers handed to
        // `line` lead into `text` and hold only until the next line is read.
        char* name = value;
        char* at = value;
        while (*at && !blank(*at) && *at != '/')
            ++at;
        char* instance = nullptr;
        if (*at == '/') {
            *at++ = '\0';
            instance = at;
            while (*at && !blank(*at))
                ++at;
        }
        // At the end of the line there is nothing to step over, and `at` stays on the closing null
        // as an empty list of options.
        if (*at)
            *at++ = '\0';
        // False from `line` ends the reading of this file only; the file is still closed below.
        if (!line(isDefault, name, instance, at))
            break;
    }
    c.cupsFileClose(in);
}

// The system's lpoptions, then the user's own.
std::vector<std::string> lpoptionsFiles() {
    std::vector<std::string> files;
    const char* folder = std::getenv("CUPS_SERVERROOT");
    files.push_back(std::string(folder ? folder : SYSTEM_CUPS_FOLDER) + "/lpoptions");
    if (const std::optional<std::string> home = homeFolder())
        files.push_back(*home + "/.cups/lpoptions");
    return files;
}

} // namespace

// Cuts at the first slash: "Office/draft" gives "Office" and "draft". Without a slash the whole
// text is the name and there is no instance, while "Office/" has one that is empty.
DestName::DestName(const std::string& text) : name(text.substr(0, text.find('/'))) {
    if (const std::size_t slash = text.find('/'); slash != std::string::npos)
        instance = text.substr(slash + 1);
}

CupsLocalChoices::CupsLocalChoices(const Cups& c) : c(c), m_environment(userDefault()), m_local(c) {
    const bool defaultChosen = m_environment.has_value();
    for (const std::string& file : lpoptionsFiles())
        readLpoptions(c, file,
                      [&](bool isDefault, const char* name, const char* instance, const char* options) {
                          // Adding may move the array, so the entry is looked up only afterwards,
                          // and the pointer from an earlier line must not be kept.
                          m_local.count = c.cupsAddDest(name, instance, m_local.count, &m_local.dests);
                          cups_dest_t* dest = c.cupsGetDest(name, instance, m_local.count, m_local.dests);
                          if (!dest)
                              return false;
                          // Parsed on top of what the entry already holds: sides=one-sided from
                          // the system's file gives way to sides=two-sided-long-edge from the
                          // user's.
                          dest->num_options = c.cupsParseOptions(options, dest->num_options, &dest->options);
                          if (isDefault && !defaultChosen) {
                              // Clearing the other marks first keeps one default at most, the one
                              // from the last Default line read.
                              for (int i = 0; i < m_local.count; ++i)
                                  m_local.dests[i].is_default = 0;
                              dest->is_default = 1;
                          }
                          return true;
                      });
}

std::optional<std::string> CupsLocalChoices::defaultPrinter() const {
    if (m_environment)
        return m_environment;
    // Asked for no name, cupsGetDest gives the entry marked as default.
    if (const cups_dest_t* dest = c.cupsGetDest(nullptr, nullptr, m_local.count, m_local.dests))
        return std::string(dest->name) + (dest->instance ? "/" + std::string(dest->instance) : "");
    return std::nullopt;
}

void CupsLocalChoices::markDefault(const std::string& chosen, CupsDests& printers) const {
    if (chosen.empty())
        return;
    const DestName dest(chosen);
    if (cups_dest_t* found =
            c.cupsGetDest(dest.name.c_str(), dest.instanceOrNull(), printers.count, printers.dests))
        found->is_default = 1;
}

// Changes m_local too: a printer's own options are filled into the local entries before these are
// copied to `merged`.
void CupsLocalChoices::addWithInstances(const CupsDests& printers, CupsDests& merged) {
    for (int i = 0; i < printers.count; ++i) {
        cups_dest_t& dest = printers.dests[i];
        cups_dest_t* own = c.cupsGetDest(dest.name, nullptr, m_local.count, m_local.dests);
        if (!own) {
            merged.count = c.cupsCopyDest(&dest, merged.count, &merged.dests);
            continue;
        }
        // The list is kept sorted by name, with the plain printer ahead of its instances, so the
        // entries for one printer stand side by side and the walk ends at the next name.
        for (; own < m_local.dests + m_local.count && equalsIgnoringCase(own->name, dest.name); ++own) {
            for (int k = 0; k < dest.num_options; ++k)
                if (!c.cupsGetOption(dest.options[k].name, own->num_options, own->options))
                    own->num_options = c.cupsAddOption(dest.options[k].name, dest.options[k].value,
                                                       own->num_options, &own->options);
            merged.count = c.cupsCopyDest(own, merged.count, &merged.dests);
        }
    }
}

std::vector<std::pair<std::string, std::string>> cupsOptionsChosenFor(const Cups& c,
                                                                      const std::string& printer) {
    const DestName dest(printer);
    int count = 0;
    cups_option_t* options = nullptr;
    for (const std::string& file : lpoptionsFiles())
        readLpoptions(c, file, [&](bool, const char* lineName, const char* lineInstance, const char* text) {
            // An instance must match exactly, and nothing is inherited: "Office/draft" takes no
            // options from a line for plain "Office", nor the other way round.
            if (equalsIgnoringCase(lineName, dest.name.c_str()) &&
                (lineInstance != nullptr) == dest.instance.has_value() &&
                (!dest.instance || equalsIgnoringCase(lineInstance, dest.instance->c_str())))
                count = c.cupsParseOptions(text, count, &options);
            return true;
        });
    std::vector<std::pair<std::string, std::string>> chosen;
    // Copied into strings, because the list that libcups allocated is freed before the return.
    for (int i = 0; i < count; ++i)
        chosen.emplace_back(options[i].name, options[i].value ? options[i].value : "");
    c.cupsFreeOptions(count, options);
    return chosen;
}

} // namespace Norvak::Platform
