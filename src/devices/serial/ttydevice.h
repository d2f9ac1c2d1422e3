#pragma once
#include <cstdint>
#include <termios.h>

namespace Norvak::Communication::TtyDevice {

// The errors a terminal gives once its device is gone (unplugged adapter,
// closed far side of a pseudo-terminal).
bool isVanishError(int err);

// Modem-line requests that a pseudo-terminal does not know.
bool isUnsupportedError(int err);

// The termios speed of a line speed in bit/s; B0 for one the system lacks.
speed_t speedFor(std::int32_t baudRate);

// Puts raw mode and the line settings into `t`. Answers 0, or 16 for a
// speed, character size, parity or stop-bit setting a terminal does not have
// (1.5 stop bits among them).
int applyLineSettings(termios& t, std::int32_t baudRate, std::uint8_t dataBits, std::uint8_t parity,
                      std::uint8_t stopBits);

// Opens a terminal for this process alone: non-blocking, not as controlling
// terminal, locked against every other opener. Answers 0 and the descriptor,
// or the port's error code: 3 no such device, 5 held by somebody else, 2 any
// other failure (also a path that is no terminal).
int openExclusive(const char* fileName, int& fd);

// Gives up the exclusive use and closes; false when close failed.
bool closeExclusive(int fd);

// Asks a USB adapter to hand over received bytes at once; quietly ignored
// where the driver has no such setting.
void setLowLatency(int fd);

// One trace line with the error and the calling thread.
void traceError(int err);

} // namespace Norvak::Communication::TtyDevice
