#pragma once
#include "devices/protocol/cspprotocol.h"
#include "devices/sdk/itrdevice.h"
#include "devices/sdk/q9variants.h"
#include "devices/serial/commport.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Norvak {

// The driver of the Q9 wrist unit and the Pulvan memory belt, which hang on
// a USB serial adapter. It finds the unit by the adapter's name among the
// serial ports, identifies it, and reads logs from the paged log memory: each
// log is a header page with its laps and chains of pages for the beat stream
// and two extra streams. What differs between the models lives in a variant
// chosen when the unit is identified.
class Q9Device : public ITrDeviceEx {
public:
    // Stages told with the progress.
    enum Stage : std::uint8_t {
        STAGE_LAPS = 1,
        STAGE_BEATS = 3,
        STAGE_SECOND_STREAM = 4,
        STAGE_THIRD_STREAM = 5,
        STAGE_READ_SETTINGS = 6,
        STAGE_WRITE_SETTINGS = 7,
    };

    // One log on the unit.
    struct Q9log {
        std::uint16_t firstPage = 0;
        bool headerRead = false;
        q9_logheader header{};
        bool decoded = false;
        std::shared_ptr<TrLog> trLog;
        std::shared_ptr<TrLogImp> imp;
    };

    // Looks for the unit; without one the last error stays 1 or 2 (3 for a
    // unit of a model no variant serves).
    explicit Q9Device(const Q9DeviceSettings& settings = {});
    ~Q9Device() override;

    bool getSettings(TrDeviceSettings& settings) override;
    bool setSettings(const TrDeviceSettings& settings) override;
    bool getStatus(std::uint16_t& status) override;
    bool getHistory(TrDeviceHistory& history) override;
    bool resetHistory() override;
    unsigned getLogCount() override;
    bool deleteLog(unsigned index) override;
    TrLog* getLog(unsigned index) override;
    bool getLogHeader(TrDeviceLogHeader& header, unsigned index) override;
    bool getWeatherLog(TrDeviceWeatherLog& weatherLog) override;
    bool getDevice(TrDeviceInfo& device) override;
    bool writePersonalData(const std::uint8_t* buffer, unsigned length, unsigned offset) override;
    bool readPersonalData(std::uint8_t* buffer, unsigned length, unsigned offset) override;
    unsigned getPersonalDataMaxLength() override;
    bool checkDevice() override;
    bool getTime(TrDeviceTime& t) override;
    bool setTime(const TrDeviceTime& t) override;
    unsigned getVrexCount() override;
    bool getVrex(TrDeviceVrex& vrex, unsigned index) override;
    Communication::TCspProtocol<unsigned char>* protocol() override;

    // Beat intervals from the words of a beat stream. Word 0 is the stream's
    // kind; a word one below its predecessor marks a lap, and the mark that
    // uses up `lapMarks` (or the first, when there are none) ends the stream.
    static std::vector<std::uint16_t> beatIntervals(const std::vector<std::uint16_t>& words, int lapMarks);
    // A stream whose word 0 is 1 is compressed: its other words become the
    // decoded values. False for a stream the decoder refuses.
    static bool expandBeatStream(std::vector<std::uint16_t>& words);

private:
    void open();
    bool findUnit(std::array<std::uint8_t, 4>& devInfo);
    bool chooseVariant(const std::array<std::uint8_t, 4>& devInfo);
    bool readMemory(std::uint8_t* data, std::uint32_t address, std::uint32_t size);
    std::uint32_t readSerialNumber();
    // The chain of pages from `firstPage` (0: none); the first page from
    // `startOffset`, the others past their link-sized first bytes. False, with
    // the error set, when the chain cannot be read.
    bool readLogPages(unsigned firstPage, std::vector<std::uint8_t>& destination, unsigned startOffset);
    unsigned readLink(const std::uint8_t* bytes, unsigned linkSize) const;
    // Tells the progress callback the pages read of those expected in this stage.
    void reportProgress();
    bool validIndex(unsigned index);
    bool haveUnit();
    // Reads the laps of the log, answering how many are lap marks.
    bool readLaps(Q9log& log, TrLogImp& imp, int& lapMarks);
    bool readWordStream(unsigned firstPage, std::vector<std::uint16_t>& words);

    const Q9DeviceSettings m_settings;
    Communication::CommPort m_port;
    std::int32_t m_retryCount = 0;
    Communication::TCspProtocol<unsigned char> m_protocol;
    struct Memory {
        std::vector<std::shared_ptr<Q9log>> logs;
        bool weatherRead = false;
        TrDeviceWeatherLog weather{};
        TrDeviceInfo info{};
        std::array<std::uint8_t, 2> status{};
    } Q9memory;
    std::uint8_t m_stage = 0;
    std::uint32_t m_pagesRead = 0;
    std::uint32_t m_pagesExpected = 0;
    std::unique_ptr<DevAbs> m_imp;
};

} // namespace Norvak
