// libFuzzer target: any memory a unit holds must download without a crash or
// undefined behaviour, and a log the facade hands out must answer for all it
// counts. The unit answers the driver from fuzzed memory: the Q5 and Q7 wrist units: identity, pairing table,
// logbook index, settings, and every log's header and laps.
//
// Input: [answered frames / 4, 0: all] then the unit's bytes in the order the
// driver first asks for them (0 past the end).
#include "fuzz/unitread.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Damaged memory fails checks on every run; the log would only fill the disk.
    Norvak::ErrorLog::setTraceEnabled(false);
    if (size == 0)
        return 0;
    Norvak::Sim::StreamSource source(data + 1, size - 1);
    Norvak::Sim::InstantUnit unit(source, Norvak::Fuzz::q5q7Line());
    if (data[0] != 0)
        unit.setAnswerLimit(std::size_t{data[0]} * 4);
    Norvak::Fuzz::readQ5Q7(unit);
    return 0;
}
