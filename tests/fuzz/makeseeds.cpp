// Writes the seed corpora of the fuzz targets: fuzz_seeds OUTPUT_DIR makes
// OUTPUT_DIR/<target>/<seed> for every target that has no hand-made corpus.
//
// A unit-memory seed is a whole unit, built here as a memory image and read
// once by the real driver: the bytes it asked for, in that order, are what the
// fuzz target plays back, so every seed reaches the end of a full download.
#include "devices/protocol/antcodec.h"
#include "fuzz/unitread.h"

// The encoder lives in the simulation library, which fuzz builds leave out.
#include "sim/sampleencoder.cpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using Bytes = std::vector<std::uint8_t>;
using Norvak::Sim::ImageSource;
using Norvak::Sim::InstantUnit;

// Main sets this directory once, before it calls a seed function, and writeSeed reads it. The
// memory seeds go from an ImageSource through recordSeed, which runs the driver over the image and
// keeps the bytes it fetched. The beat filter, sample decoder and ANT seeds skip the driver and
// hand their bytes straight to writeSeed. The seed functions share nothing else, so their order in
// main is free, but names within one target must differ or the later file replaces the earlier.
std::filesystem::path g_out;

// Existing directories are accepted and an existing seed is truncated, so a second run into the
// same directory overwrites the files instead of adding to them.
void writeSeed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::filesystem::path dir = g_out / target;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)};
}

// Low byte first, the order of the Q5/Q7 blocks and of the W9 history: 7250 is 0x1C52 and becomes
// 0x52, 0x1C. The Q9 and belt blocks use be16, so the two must not be swapped.
Bytes le16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
}

// `a` and `b` must be different vectors, because insert may not take a range from the vector it
// grows.
Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads the image with the driver and writes what it asked for as a seed: the
// option byte 0 (every frame answered), then the bytes without the zeros at
// the end, which the target gives anyway.
void recordSeed(const std::string& target, const std::string& name, ImageSource& image,
                const InstantUnit::Config& line, Fuzz::ReadSummary (*read)(InstantUnit&)) {
    InstantUnit unit(image, line);
    // The read has to come before image.record() below: the record is the trace of what this read
    // asked for, not a copy of the image.
    const Fuzz::ReadSummary s = read(unit);
    std::cout << target << "/" << name << ": opened " << s.opened << ", settings " << s.settings << ", logs "
              << s.logsRead << " of " << s.logs << ", laps " << s.laps << ", beats " << s.beats
              << ", samples " << s.samples << "\n";
    Bytes seed{0};
    seed += image.record();
    // The size test protects the option byte, which is itself 0. A record of 9, 0, 0 gives the
    // seed 0, 9, and an all-zero record still leaves one byte, so the target does not return early
    // on empty input.
    while (seed.size() > 1 && seed.back() == 0)
        seed.pop_back();
    writeSeed(target, name, seed);
}

// ---- paged memory of the Q9 and the belt ----

// Chains of 512-byte pages, handed out in order from page 1; each page ends in
// a link of `linkSize` bytes to the next (0: the end).
class Pages {
public:
    // `linkSize` is 1 for the Q9 and 2 for the belts. It sets the width of the link at the page
    // end as well as the bytes skipped at the page start.
    Pages(ImageSource& image, unsigned linkSize) : m_image(image), m_link(linkSize) {}

    // `head` at the first page's start, then `payload` from `startOffset`
    // (0: past the link-sized first bytes), the other pages past their first
    // link-sized bytes. Answers the first page.
    unsigned chain(const Bytes& head, unsigned startOffset, const Bytes& payload) {
        const unsigned first = m_next;
        unsigned page = m_next++;
        unsigned at = startOffset != 0 ? startOffset : m_link;
        m_image.put(Q9Memory::pageAddress(page), head);
        std::size_t done = 0;
        while (true) {
            // Leaves space for the link at the end: a page of 512 bytes filled from its normal
            // start holds 510 payload bytes with one-byte links and 508 with two-byte links.
            // `startOffset` must not lie beyond the link's position, or this unsigned subtraction
            // wraps round.
            const std::size_t room = Q9Memory::LOG_PAGE_SIZE - m_link - at;
            const std::size_t n = std::min(room, payload.size() - done);
            m_image.put(Q9Memory::pageAddress(page) + at,
                        Bytes(payload.begin() + done, payload.begin() + done + n));
            done += n;
            // A new page is taken only while payload remains, so 510 bytes fill one Q9 page
            // exactly and end with link 0, while 511 bytes take a second page. An empty payload
            // still writes one page with an end link. A one-byte link needs page numbers below
            // 256.
            const unsigned next = done < payload.size() ? m_next++ : 0;
            const Bytes link = m_link == 1 ? Bytes{static_cast<std::uint8_t>(next)} : be16(next);
            m_image.put(Q9Memory::pageAddress(page) + Q9Memory::LOG_PAGE_SIZE - m_link, link);
            if (next == 0)
                return first;
            page = next;
            // The special start offset counts for the first page alone; following pages begin
            // right after their link-sized first bytes.
            at = m_link;
        }
    }

    // A stream of words, its last page filled up with `fill`.
    unsigned stream(const std::vector<std::uint16_t>& words, std::uint16_t fill) {
        if (words.empty())
            return 0;
        Bytes bytes;
        for (std::uint16_t w : words)
            bytes += be16(w);
        // The payload of a whole page is an even number of bytes for both link sizes, so adding
        // two-byte fill words always reaches a multiple, and no word is split between pages. Three
        // words on a Q9 page are followed by 252 fill words, making 255.
        const std::size_t perPage = Q9Memory::LOG_PAGE_SIZE - 2 * m_link;
        while (bytes.size() % perPage != 0)
            bytes += be16(fill);
        return chain({}, 0, bytes);
    }

private:
    ImageSource& m_image;
    unsigned m_link;
    // Starts at 1 because page number 0 stands for the end of a chain.
    unsigned m_next = 1;
};

// The beat counter words of stretches of intervals (milliseconds modulo
// 65535, skipping 0xFFFF), a lap mark between stretches and one at the end.
std::vector<std::uint16_t> beatWords(const std::vector<std::vector<std::uint16_t>>& stretches,
                                     std::uint16_t kind) {
    // The kind word stays first and is not part of the counter: q9Log passes 1 for a compressed
    // stream and 0 for a plain one.
    std::vector<std::uint16_t> words{kind};
    std::uint32_t count = 1000;
    for (const auto& stretch : stretches) {
        words.push_back(static_cast<std::uint16_t>(count));
        for (std::uint16_t ms : stretch) {
            // The remainder lies in 0..65534, so a counter value can never be mistaken for the
            // 0xFFFF that fills up the last page.
            count = (count + ms) % 65535;
            words.push_back(static_cast<std::uint16_t>(count));
        }
        // The lap mark is a counter one step behind the last beat, with 0 stepping back to 65534.
        // Intervals 600 and 610 give 1000, 1600, 2210 and the mark 2209; the next stretch then
        // starts 700 later, at 2910.
        words.push_back(static_cast<std::uint16_t>(count == 0 ? 65534 : count - 1));
        count = (count + 700) % 65535;
    }
    return words;
}

// Repeatable variation without a random source: values stay within base..base + swing, both
// included. With base 580 and swing 40 the series starts 580, 617, 613, 609. A swing of 0 gives
// constant intervals, since the divisor is then 1.
std::vector<std::uint16_t> steadyBeats(std::size_t n, std::uint16_t base, std::uint16_t swing) {
    std::vector<std::uint16_t> v;
    for (std::size_t i = 0; i < n; ++i)
        v.push_back(static_cast<std::uint16_t>(base + (i * 37) % (swing + 1)));
    return v;
}

// The blocks at fixed addresses that the Q9 and both belts share.
void putIdentity(ImageSource& image, std::uint8_t model, Bytes version) {
    Bytes devInfo{model};
    devInfo += version;
    image.putReply(Communication::CspProtocol::GET_DEVICEVERSION, devInfo);
    image.putReply(Communication::CSP_GET_CSP_VERSION, {3});
    image.put(Q9Memory::IDENTIFICATION_DATA, Bytes{12, 34, 56, 78});
    image.put(Q9Memory::TEXAS_VERSION, Bytes{1, 4, 2});
}

// A lap of kind 1 gets its own stretch of beats in q9Log; one of another kind appears only in the
// lap table.
struct Q9Lap {
    std::uint8_t kind;
    std::uint8_t minute;
    std::uint8_t second;
};

// Builds 46 bytes in either form. `minutes` lands at offset 11 and `laps` at offset 14, and the
// driver reads by position, so inserting a byte moves everything after it.
Bytes q9Header(unsigned beatPage, unsigned secondPage, unsigned thirdPage, std::uint8_t every,
               std::uint8_t minutes, std::uint8_t laps, bool belt) {
    Bytes h{9, 4, 12, 7, 45, 10, every};
    h.push_back(static_cast<std::uint8_t>(thirdPage));
    // Two bytes are written in both branches, which keeps the later fields at the same offsets.
    // The belt has a two-byte beat page and no place for `secondPage`, which is ignored there.
    if (belt) {
        h += be16(static_cast<std::uint16_t>(beatPage));
    } else {
        h.push_back(static_cast<std::uint8_t>(beatPage));
        h.push_back(static_cast<std::uint8_t>(secondPage));
    }
    h += Bytes{0, minutes, 30, 4, laps};
    for (std::uint16_t v : {101, 202, 303, 404, 1234})
        h += be16(v);
    h += Bytes{0, 11, 22};
    h += be16(321);
    h += Bytes{0, 3, 4, 92, 171, 133, 160, 110};
    for (std::uint16_t v : {300, 700, 230, 512})
        h += be16(v);
    return h;
}

// Writes the three streams before the header, because the header must name their first pages. In
// the first uncompressed log the streams take pages 1, 2 and 3 and the header page 4, so 4 is
// appended to `list`.
void q9Log(Pages& pages, Bytes& list, std::uint8_t minutes, const std::vector<Q9Lap>& laps, bool compressed) {
    std::vector<std::vector<std::uint16_t>> stretches;
    // A stretch of beats per marked lap; the mark after the last one ends the stream.
    const std::size_t marked =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::count_if(
                                     laps.begin(), laps.end(), [](const Q9Lap& l) { return l.kind == 1; })));
    for (std::size_t k = 0; k < marked; ++k)
        stretches.push_back(steadyBeats(40 + 10 * k, static_cast<std::uint16_t>(520 + 30 * k), 60));
    std::vector<std::uint16_t> words = beatWords(stretches, compressed ? 1 : 0);
    if (compressed) {
        // The kind word stays outside the encoding, since it tells how to read the rest. The
        // counters are copied out before resize drops them from `words`.
        const std::vector<std::uint16_t> counts(words.begin() + 1, words.end());
        words.resize(1);
        const auto stream = Sim::SampleStreamEncoder::encode(counts);
        words.insert(words.end(), stream.begin(), stream.end());
    }
    const unsigned beat = pages.stream(words, 0xFFFF);
    std::vector<std::uint16_t> second;
    std::vector<std::uint16_t> third;
    // Six entries per minute go with the 10 passed to q9Header as `every`, and ten more follow: 5
    // minutes give 40 entries. The extra ten also keep the vectors from being empty, which the
    // back() calls below rely on.
    for (unsigned k = 0; k < minutes * 6u + 10; ++k) {
        second.push_back(static_cast<std::uint16_t>(1500 + k * 3));
        third.push_back(static_cast<std::uint16_t>(900 - k));
    }
    // The fill repeats the last value, so the padded tail carries on as a level series instead of
    // jumping to 0xFFFF as in the beat stream.
    const unsigned secondPage = pages.stream(second, second.back());
    const unsigned thirdPage = pages.stream(third, third.back());
    Bytes lapBytes;
    for (const Q9Lap& lap : laps) {
        // Each lap record is 15 bytes long, and the records follow each other without gaps; their
        // number is in the header.
        lapBytes += Bytes{lap.kind, 0, lap.minute, lap.second, 5};
        lapBytes += be16(0x0C80);
        lapBytes += be16(250);
        lapBytes += be16(150);
        lapBytes += Bytes{150, 140};
        lapBytes += be16(static_cast<std::uint16_t>(100 + lap.minute));
    }
    const Bytes header =
        q9Header(beat, secondPage, thirdPage, 10, minutes, static_cast<std::uint8_t>(laps.size()), false);
    // The laps share the header's page from LAP_OFFSET on and run into further pages if they need
    // to. Each list entry is a single byte, unlike the belts' two-byte entries.
    list.push_back(static_cast<std::uint8_t>(pages.chain(header, Q9Memory::LAP_OFFSET, lapBytes)));
}

void q9Seeds() {
    for (const bool compressed : {false, true}) {
        ImageSource image;
        putIdentity(image, Q9Memory::MODEL_Q9, {2, 5, 1});
        image.putReply(Communication::CSP_GET_SETTINGS, {1, 0, 2, 0x9B, 1, 2, 1, 3, 0, 1, 0x5A, 0, 1, 2});
        image.put(Q9Memory::SETTINGS_EXTENSION, Bytes{120, 160, 50, 190, 60, 110, 170});
        image.put(Q9Memory::HISTORY, Bytes{0x01, 0x2C, 8,    3,    14,   9,    30,   0x00, 0x2A, 9,
                                           7,    21,   17,   45,   0x00, 0x01, 0x86, 0xA0, 0x00, 0x00,
                                           0x30, 0x39, 0x00, 0x64, 0x01, 0x00, 0x00, 0x10, 0x02, 0x00});
        image.put(Q9Memory::PAIRED_VREX,
                  Bytes{0x12, 0x34, 0x05, 2, 0xAB, 0xCD, 0x01, 1, 0x0F, 0x0E, 0x07, 2});
        // One leading index byte, then records of three bytes: a big-endian value and the record's
        // own number, which makes a shifted or swapped record easy to spot.
        Bytes weather{5};
        for (unsigned i = 0; i < Q9Memory::WEATHER_RECORDS; ++i) {
            weather += be16(static_cast<std::uint16_t>(1000 + 7 * i));
            weather.push_back(static_cast<std::uint8_t>(i));
        }
        image.put(Q9Memory::WEATHER_LOG_INDEX, weather);
        image.put(Q9Memory::LOG_PAGE_ALLOC_TABLE, Bytes{0xFF, 0x0F, 0x01});
        // A new allocator for each image, so page numbers start again at 1 and match the empty
        // memory.
        Pages pages(image, 1);
        Bytes list;
        q9Log(pages, list, 5, {{1, 1, 10}, {0, 1, 40}, {1, 2, 20}}, compressed);
        q9Log(pages, list, 3, {}, compressed);
        image.put(Q9Memory::LOG_LIST, list);
        recordSeed("q9memory", compressed ? "q9-compressed" : "q9-two-logs", image, Fuzz::q9Line(),
                   Fuzz::readQ9);
    }
}

void beltSeeds() {
    for (const bool newer : {false, true}) {
        ImageSource image;
        // The version goes together with the list address chosen below: the newer belt's log list
        // is put at NEW_LOG_LIST and the first one's at LOG_LIST. Changing one without the other
        // would put the list where this driver version does not expect it.
        putIdentity(image, Q9Memory::MODEL_PULVAN, newer ? Bytes{1, 2, 0} : Bytes{0, 5, 3});
        image.putReply(Communication::CSP_GET_SETTINGS, {1, 1, 1, 0, 0, 0, 80, 7, 0, 0, 0, 0, 0, 0});
        image.putReply(Communication::CSP_GET_TIME, {9, 4, 12, 7, 45, 10});
        image.put(Q9Memory::BELT_NAME, Bytes{'B', 'e', 'l', 't', ' ', '1'});
        image.put(Q9Memory::BELT_STATUS, Bytes{0, 42, 3});
        image.put(Q9Memory::PERSONAL_DATA, Bytes{'p', 'e', 'r', 's', 'o', 'n', 'a', 'l'});
        Pages pages(image, 2);
        Bytes list;
        for (unsigned k = 0; k < (newer ? 2u : 1u); ++k) {
            // Long enough to cross a page: 300 beats make 303 words or 606 bytes, more than the
            // 508 a belt page holds. The first log's stream takes pages 1 and 2 and its header
            // page 3, so the list begins 0, 3.
            const std::vector<std::uint16_t> words =
                beatWords({steadyBeats(300 + 50 * k, static_cast<std::uint16_t>(600 + 50 * k), 80)}, 0);
            const unsigned beat = pages.stream(words, 0xFFFF);
            list += be16(static_cast<std::uint16_t>(pages.chain(q9Header(beat, 0, 0, 0, 4, 0, true), 0, {})));
        }
        image.put(newer ? Q9Memory::NEW_LOG_LIST : Q9Memory::LOG_LIST, list);
        recordSeed("q9memory", newer ? "belt-newer" : "belt-first", image, Fuzz::q9Line(), Fuzz::readQ9);
    }
}

// ---- Q5/Q7 ----

void q5q7Seeds() {
    // `count` is the number of logs and `newest` the slot of the latest one. The three units cover
    // a partly filled logbook, one whose slots run round the ring, and an empty one that has only
    // identity, pairing and settings.
    struct Unit {
        const char* name;
        std::uint8_t model;
        std::uint8_t generation;
        std::uint8_t count;
        std::uint8_t newest;
    };
    for (const Unit& u : {Unit{"q5-new-three-logs", 23, 2, 3, 4}, Unit{"q7-old-ring-wraps", 24, 1, 4, 1},
                          Unit{"q7-empty", 24, 2, 0, 0}}) {
        ImageSource image;
        image.putReply(Communication::CspProtocol::GET_DEVICEVERSION, {u.model, u.generation, 3, 7});
        image.put(Q5Q7Device::MLogbookIndex, Bytes{u.count, u.newest});
        image.put(Q5Q7Device::MPairingData, Bytes{0x12, 0x34, 5, 2, 0xAB, 0xCD, 1, 1, 0x0F, 0x0E, 7, 2});
        Bytes settings = le16(7250);
        settings += Bytes{0};
        settings += le16(17800);
        settings += Bytes{0};
        settings += le16(55);
        settings += Bytes{3, 188, 0, 0, 0, 0, 0, 2};
        settings += le16(1975);
        settings += Bytes{6, 21, 0};
        image.put(Q5Q7Device::MSettings, settings);
        image.put(Q5Q7Device::MHrLimits, Bytes{110, 165});
        image.put(Q5Q7Device::MHrZones, Bytes{60, 70, 80, 90});
        for (unsigned i = 0; i < u.count; ++i) {
            // The driver's own slot calculation places the logs, so the image and the reader agree
            // even where the ring wraps.
            const unsigned slot = Q5Q7Device::slotOf(u.newest, i);
            // Gives 3, 1, 2, 3 laps for logs 0 to 3, so neighbouring logs differ in length.
            const std::uint8_t laps = static_cast<std::uint8_t>(i % 3 == 0 ? 3 : i);
            Bytes h = le16(static_cast<std::uint16_t>(2010 + i));
            h += Bytes{static_cast<std::uint8_t>(1 + i), 14, 6, 30, 0, 1, 2, 3, 4, laps, 55, 1, 140, 181, 31};
            h += le16(640);
            // The second log alone carries 0xFFFF in this field, to take the reader through the
            // largest value as well as the ordinary 120.
            h += le16(i == 1 ? 0xFFFF : 120);
            h += Bytes{1, 120, 160, 0, 5, 1, 2, 0, 7, 100, 130, 150, 170, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5};
            h += le16(1234);
            h += le16(0x0C80);
            h += le16(0x1000);
            // Zero padding brings the first lap record to exactly HEADER_SIZE. The 50 bytes built
            // above must fit in that size, because resize would cut off a longer header.
            h.resize(Q5Q7Device::HEADER_SIZE, 0);
            for (unsigned k = 0; k < laps; ++k) {
                h += Bytes{0, static_cast<std::uint8_t>(10 + k), 5, 2};
                h += le16(0x0B00);
                h += le16(static_cast<std::uint16_t>(100 * (k + 1)));
                h += Bytes{static_cast<std::uint8_t>(130 + k)};
            }
            // Header and laps are written as one block, which has to fit in SLOT_SIZE or it would
            // run into the next slot.
            image.put(Q5Q7Device::FIRST_SLOT + Q5Q7Device::SLOT_SIZE * slot, h);
        }
        recordSeed("q5q7memory", u.name, image, Fuzz::q5q7Line(), Fuzz::readQ5Q7);
    }
}

// ---- W9 ----

void w9Seeds() {
    for (const std::uint8_t model : {1, 6}) {
        ImageSource image;
        image.put(W9Device::DEVICE_MODEL_OFFSET, Bytes{model, 3, 2, 12, 34, 56, 78, 0, 0, 0});
        image.put(W9Device::OFFSET_SETTINGS, Bytes{1, 0, 1, 1, 2, 0, 1, 0, 1, 0});
        Bytes history{9, 7, 21};
        history += le16(4321);
        history += Bytes{0x10, 0x27, 0, 0, 0x20, 0x4E, 0, 0, 0, 0, 8, 3, 14};
        image.put(W9Device::OFFSET_HISTORY_DATA, history);
        Bytes weather{17};
        for (unsigned i = 0; i < W9Device::WEATHER_ENTRIES; ++i) {
            // Big-endian, although the history block of the same unit is little-endian. The values
            // fall from 1013 to 974 and then start over, so the subtraction stays positive for any
            // number of entries.
            weather += be16(static_cast<std::uint16_t>(1013 - i % 40));
            weather.push_back(static_cast<std::uint8_t>(i));
        }
        image.put(W9Device::OFFSET_WEATHER_LOG, weather);
        recordSeed("w9memory", model == 1 ? "w9-first-generation" : "v9-second-generation", image,
                   Fuzz::w9Line(), Fuzz::readW9);
    }
}

// ---- beat filter ----

void beatFilterSeeds() {
    const auto seed = [](const std::string& name, std::uint8_t every, const std::vector<std::uint16_t>& ms) {
        Bytes bytes{every};
        for (std::uint16_t v : ms)
            bytes += be16(v);
        writeSeed("hrintervalfilter", name, bytes);
    };
    seed("steady", 5, steadyBeats(60, 580, 40));
    std::vector<std::uint16_t> missed = steadyBeats(40, 600, 20);
    // Two intervals of about twice the usual 600 stand for missed beats, while 310 and 290
    // together make one normal interval split by an extra beat.
    missed[12] = 1200;
    missed[25] = 1190;
    missed[30] = 310;
    missed[31] = 290;
    seed("missed-and-extra-beats", 2, missed);
    // Mixes both ends of the 16-bit range, 0 and 65535, with very short and very long intervals
    // and a few ordinary ones between them.
    seed("implausible", 1, {100, 120, 5000, 65535, 0, 250, 250, 3000, 400, 400, 400, 20});
    seed("no-samples", 0, steadyBeats(12, 800, 0));
}

// ---- sample decoder ----

void sampleDecoderSeeds() {
    // The target takes `options` apart for its own encoding pass: bit 0x80 means raw first, and
    // the widest code is 6 plus the low seven bits modulo 11. So 0x0A gives 16 bits and 0x7F gives
    // 12.
    const auto seed = [](const std::string& name, std::uint8_t options,
                         const std::vector<std::uint16_t>& words) {
        Bytes bytes{options};
        for (std::uint16_t w : words)
            bytes += be16(w);
        writeSeed("sampledecoder", name, bytes);
    };
    std::vector<std::uint16_t> counts;
    std::uint16_t c = 1000;
    for (std::uint16_t ms : steadyBeats(50, 560, 90)) {
        c = static_cast<std::uint16_t>(c + ms);
        counts.push_back(c);
    }
    seed("steady-beats", 0x0A, Sim::SampleStreamEncoder::encode(counts));
    Sim::SampleStreamEncoder::Options raw;
    raw.rawFirst = true;
    raw.widest = 8;
    // 0x82 decodes in the target to raw first and a widest code of 6 + 2 = 8, the same options
    // that were used to encode this stream.
    seed("raw-first-narrow", 0x82, Sim::SampleStreamEncoder::encode(counts, raw));
    Sim::SampleStreamEncoder steps;
    for (int i = 0; i < 7; ++i)
        steps.difference(i % 3 - 1);
    // The code is widened before the difference of 40 is written, as that does not fit a signed
    // code of the minimum 4 bits. The small steps before it are -1, 0 and 1 in turn.
    while (steps.width() < 8)
        steps.grow();
    steps.difference(40);
    steps.raw(0xFFFE);
    steps.reset();
    steps.difference(-3);
    seed("grow-raw-reset", 0x10, steps.finish());
    // Plain words, not encoder output: the decoder may refuse them, but the target also encodes
    // them as values, where the jumps between 0, 0x7FFF, 0x8000 and 0xFFFF ask for large
    // differences.
    seed("values", 0x7F, {0, 1, 0xFFFF, 0x8000, 0x7FFF, 12345});
}

// ---- ANT frames ----

Bytes antFrame(std::uint8_t id, const Bytes& data) {
    Bytes f{Communication::MESG_TX_SYNC, static_cast<std::uint8_t>(data.size()), id};
    f += data;
    // The checksum is the XOR of all bytes before it, sync byte included, so the XOR over a
    // complete frame is 0. The length byte counts `data` alone, which must therefore stay within
    // 255 bytes.
    std::uint8_t x = 0;
    for (std::uint8_t b : f)
        x ^= b;
    f.push_back(x);
    return f;
}

void antSeeds() {
    using namespace Communication;
    const auto seed = [](const std::string& name, std::uint8_t cut, const std::vector<Bytes>& frames) {
        Bytes bytes{cut};
        for (const Bytes& f : frames)
            bytes += f;
        writeSeed("antframe", name, bytes);
    };
    seed("version", 16, {antFrame(MESG_VERSION_ID, {'A', 'J', 'K', '2', '.', '0', '1', 'B', 0})});
    seed("channel-traffic", 3,
         {antFrame(MESG_RESPONSE_EVENT_ID, {0, MESG_ASSIGN_CHANNEL_ID, 0}),
          antFrame(MESG_BROADCAST_DATA_ID, {0, 1, 2, 3, 4, 5, 6, 7, 8}),
          antFrame(MESG_ACKNOWLEDGED_DATA_ID, {0, 9, 8, 7, 6, 5, 4, 3, 2}),
          antFrame(MESG_RESPONSE_EVENT_ID, {0, MESG_EVENT_ID, 3})});
    // The first data byte holds the channel in its low five bits and the sequence in the top
    // three. The packets count 0x00, 0x20, 0x40, and the last one adds the end flag 0x80, giving
    // 0xC0.
    seed("burst", 7,
         {antFrame(MESG_BURST_DATA_ID, {0x00, 1, 2, 3, 4, 5, 6, 7, 8}),
          antFrame(MESG_BURST_DATA_ID, {0x20, 9, 10, 11, 12, 13, 14, 15, 16}),
          antFrame(MESG_BURST_DATA_ID, {0xC0, 17, 18, 19, 20, 21, 22, 23, 24})});
    // The noise holds a sync byte followed by the length 0xFF, a false start that the parser must
    // get past to find the real frame. The bytes added after that frame begin another one that
    // announces three data bytes and breaks off.
    Bytes noisy{0x00, 0xA4, 0xFF, 0x13};
    noisy += antFrame(MESG_CHANNEL_ID_ID, {0, 0x34, 0x12, 0x78, 0x01});
    noisy += Bytes{0xA4, 0x03, 0x40};
    seed("noise-around-a-frame", 0, {noisy});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds OUTPUT_DIR\n";
        return 2;
    }
    // Tracing is switched off before the first driver read, which keeps log output out of the run.
    ErrorLog::setTraceEnabled(false);
    g_out = argv[1];
    q5q7Seeds();
    q9Seeds();
    beltSeeds();
    w9Seeds();
    beatFilterSeeds();
    sampleDecoderSeeds();
    antSeeds();
    return 0;
}
