#include "devices/sdk/sampledecoder.h"

#include "common/tempfolder.h"
#include "sim/sampleencoder.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Norvak::SampleStreamDecoder;
using Norvak::Sim::SampleStreamEncoder;
using Words = std::vector<std::uint16_t>;
using Values = std::vector<std::int32_t>;

constexpr std::uint8_t INVALID_DATA = 6;

// What one decoder made of a whole stream.
struct Decoded {
    Values values;
    bool allFed = true;
    bool finished = false;
    std::uint8_t error = 0;
    unsigned peakWidth = 0;
    unsigned endWidth = 0;
    unsigned raws = 0;
};

Decoded decode(const Words& words) {
    Decoded d;
    SampleStreamDecoder decoder(d.values);
    d.peakWidth = decoder.width();
    for (const std::uint16_t w : words) {
        d.allFed = decoder.feed(w) && d.allFed;
        d.peakWidth = std::max(d.peakWidth, decoder.width());
        // A raw code ends its word, so at most one is met per word.
        if (decoder.rawPending())
            ++d.raws;
    }
    d.finished = decoder.finish();
    d.error = decoder.lastError();
    d.endWidth = decoder.width();
    return d;
}

// The values as the driver keeps them: truncated to 16 bits.
Words low16(const Values& values) {
    Words out;
    for (const std::int32_t v : values)
        out.push_back(static_cast<std::uint16_t>(v));
    return out;
}

// A series whose second differences are the given ones (modulo 2^16).
Words fromDifferences(const Values& diffs) {
    Words out;
    std::uint16_t p1 = 0;
    std::uint16_t p0 = 0;
    for (const std::int32_t d : diffs) {
        const auto v = static_cast<std::uint16_t>(2 * p0 - p1 + d);
        out.push_back(v);
        p1 = p0;
        p0 = v;
    }
    return out;
}

// A series of beat times (a wrapping 16-bit millisecond counter) from its steps.
Words fromSteps(const Values& steps, std::uint16_t start = 1000) {
    Words out{start};
    for (const std::int32_t s : steps)
        out.push_back(static_cast<std::uint16_t>(out.back() + s));
    return out;
}

Values repeated(std::int32_t step, std::size_t count) {
    return Values(count, step);
}

Values concat(std::initializer_list<Values> parts) {
    Values out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Words randomWords(std::size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<unsigned> dist(0, 0xFFFF);
    Words out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint16_t>(dist(gen)));
    return out;
}

// Codes written by hand at a fixed width, without the width rules; padding
// that could hold a code starts with a reset code of that width.
Words fields(const Values& codes, unsigned width) {
    SampleStreamEncoder e;
    for (const std::int32_t c : codes)
        e.bits(static_cast<std::uint32_t>(c), width);
    const unsigned padding = (16 - codes.size() * width % 16) % 16;
    if (padding >= width)
        e.bits(static_cast<std::uint32_t>(SampleStreamEncoder::resetCode(width)), width);
    e.bits(0, padding >= width ? padding - width : padding);
    return e.finish();
}

// Random escape codes and differences, which soon grow the code beyond 16
// bits, followed by random words.
Words randomCodes(unsigned seed) {
    std::mt19937 gen(seed);
    SampleStreamEncoder e;
    for (int i = 0; i < 60 && e.width() <= 16; ++i) {
        switch (gen() % 4) {
        case 0:
            e.grow();
            break;
        case 1:
            e.raw(static_cast<std::uint16_t>(gen()));
            break;
        case 2:
            e.reset();
            break;
        default: {
            const std::int32_t half = std::int32_t{1} << (e.width() - 1);
            std::uniform_int_distribution<std::int32_t> d(-half + 1, half - 3);
            e.difference(d(gen));
        }
        }
    }
    Words words = e.finish();
    const Words tail = randomWords(seed % 5, seed);
    words.insert(words.end(), tail.begin(), tail.end());
    return words;
}

class SampleDecoderTest : public Norvak::Test::TempFolderTest {};

// --- The format's own examples -------------------------------------------

TEST_F(SampleDecoderTest, CodeValuesAtWidthSix) {
    EXPECT_EQ(SampleStreamEncoder::growCode(6), 30);
    EXPECT_EQ(SampleStreamEncoder::rawCode(6), 31);
    EXPECT_EQ(SampleStreamEncoder::resetCode(6), -32);

    struct Case {
        const char* name;
        Words words;
        Values values;
        unsigned width;
        bool rawPending;
    };
    // Each word ends with a reset code (-32 at width 6, -64 at width 7) where
    // its padding could hold a code.
    const Case cases[] = {
        // 30 grows the code; the next field is then read 7 bits wide.
        {"grow", {30 | 64 << 6}, {}, 7, false},
        {"grow, then a 7-bit difference", {30 | 40 << 6}, {40}, 7, false},
        {"raw", {31}, {}, 6, true},
        // -32 drops the 5 written after it in the same word.
        {"reset", {32 | 5 << 6}, {}, 6, false},
        {"most negative difference", {33 | 32 << 6}, {-31}, 6, false},
        {"largest positive difference", {29 | 32 << 6}, {29}, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Values out;
        SampleStreamDecoder decoder(out);
        for (const auto w : c.words)
            EXPECT_TRUE(decoder.feed(w));
        EXPECT_EQ(out, c.values);
        EXPECT_EQ(decoder.width(), c.width);
        EXPECT_EQ(decoder.rawPending(), c.rawPending);
    }
}

TEST_F(SampleDecoderTest, RawValueAtTheStartSetsThePrediction) {
    // Raw code 0b011111, then the word 1000; then the difference 7 and a
    // reset that ends the word: 1000 is predicted, so 1007 follows.
    Values out;
    SampleStreamDecoder decoder(out);
    EXPECT_TRUE(decoder.feed(0x001F));
    EXPECT_TRUE(decoder.rawPending());
    EXPECT_TRUE(decoder.feed(1000));
    EXPECT_EQ(out, (Values{1000}));
    EXPECT_TRUE(decoder.feed(static_cast<std::uint16_t>(7 | (32 << 6))));
    EXPECT_TRUE(decoder.finish());
    EXPECT_EQ(out, (Values{1000, 1007}));
}

TEST_F(SampleDecoderTest, RawWordIsReadAsSigned) {
    EXPECT_EQ(decode({0x001F, 0x8000}).values, (Values{-32768}));
    EXPECT_EQ(decode({0x001F, 0xFFFF}).values, (Values{-1}));
}

TEST_F(SampleDecoderTest, DifferenceContinuesTheLineOfTheLastTwoValues) {
    // Raw 1000, then the differences 10 and 0 at width 6: 1010, then 1020.
    const Decoded d = decode({0x001F, 1000, 0x000A});
    EXPECT_EQ(d.values, (Values{1000, 1010, 1020}));
    EXPECT_TRUE(d.finished);
}

TEST_F(SampleDecoderTest, EscapeCodesDropTheRestOfTheirWord) {
    // Ones after the raw code and after the reset code are never read; the
    // word after each starts afresh.
    const Decoded d = decode({31 | 0x3FF << 6, 1000, 7 | 32 << 6 | 0xF << 12, 3 | 32 << 6});
    EXPECT_EQ(d.values, (Values{1000, 1007, 1017}));
    EXPECT_TRUE(d.finished);
}

TEST_F(SampleDecoderTest, ValuesBelowZeroKeepTheirSign) {
    // Raw -100, then +20 on the prediction -100.
    EXPECT_EQ(decode({0x001F, 0xFF9C, 20 | 32 << 6}).values, (Values{-100, -80}));
}

TEST_F(SampleDecoderTest, RemainderKeepsTheSignOfTheDividend) {
    // -32767 after 0 predicts -65534; adding -4466 gives -70000, kept as -4464.
    SampleStreamEncoder e;
    while (e.width() < 16)
        e.grow();
    e.difference(-32767);
    e.difference(-4466);
    const Decoded d = decode(e.finish());
    EXPECT_EQ(d.values, (Values{-32767, -4464}));
    EXPECT_EQ(d.error, 0);
}

TEST_F(SampleDecoderTest, FiveSmallDifferencesNarrowTheCode) {
    struct Case {
        std::int32_t difference;
        unsigned widthAfterFive;
    };
    // At width 6 a difference is small when it also fits 5 bits: -16 to 15.
    const Case cases[] = {{0, 5}, {-16, 5}, {15, 5}, {16, 6}, {-17, 6}, {29, 6}, {-31, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difference);
        Values out;
        SampleStreamDecoder decoder(out);
        for (const auto w : fields(Values(5, c.difference), 6))
            decoder.feed(w);
        EXPECT_EQ(out.size(), 5u);
        EXPECT_EQ(decoder.width(), c.widthAfterFive);
    }
}

TEST_F(SampleDecoderTest, LargeDifferenceRestartsTheRun) {
    // Four small, one large, four small: no narrowing; the fifth small one narrows.
    const Words words = fields({1, 2, 3, 4, 20, 1, 2, 3, 4}, 6);
    Values out;
    SampleStreamDecoder decoder(out);
    for (const auto w : words)
        decoder.feed(w);
    EXPECT_EQ(out.size(), 9u);
    EXPECT_EQ(decoder.width(), 6u);

    const Words more = fields({1, 2, 3, 4, 20, 1, 2, 3, 4, 5}, 6);
    EXPECT_EQ(decode(more).endWidth, 5u);
}

TEST_F(SampleDecoderTest, GrowCodeRestartsTheRun) {
    // Four small differences, a grow, one small 7-bit difference, a reset.
    SampleStreamEncoder e;
    for (const std::int32_t c : {1, 2, 3, 4, 30})
        e.bits(static_cast<std::uint32_t>(c), 6);
    e.bits(1, 7);
    e.bits(64, 7);
    const Decoded d = decode(e.finish());
    EXPECT_EQ(d.values.size(), 5u);
    EXPECT_EQ(d.endWidth, 7u);
}

TEST_F(SampleDecoderTest, WidthStopsNarrowingAtFour) {
    // Zero words: 5 codes at width 6 (30 bits), 5 at width 5 (25 bits), then
    // the other 585 bits as 146 codes of 4 bits.
    const Decoded d = decode(Words(40, 0));
    EXPECT_EQ(d.endWidth, 4u);
    EXPECT_EQ(d.values, Values(156, 0));
    EXPECT_TRUE(d.finished);
}

// --- Round trips ----------------------------------------------------------

enum class Raw { None, Some, Any };

TEST_F(SampleDecoderTest, DecodesEveryStreamTheEncoderWrites) {
    std::mt19937 gen(17);
    std::uniform_int_distribution<unsigned> any(0, 0xFFFF);
    Words noise;
    for (int i = 0; i < 2000; ++i)
        noise.push_back(static_cast<std::uint16_t>(any(gen)));

    const Words constantRate = fromSteps(repeated(857, 299));
    const Words drift = [] {
        Values steps;
        for (int i = 0; i < 600; ++i)
            steps.push_back(800 + (i % 200 < 100 ? i % 100 : 100 - i % 100) / 4);
        return fromSteps(steps);
    }();
    const Words jumps = fromSteps(concat({repeated(500, 60),
                                          repeated(1500, 60),
                                          {30000},
                                          repeated(700, 20),
                                          {-20000},
                                          repeated(700, 20),
                                          {-1, -1, 65535}}));
    // The extreme differences a 16-bit code holds, and the three it cannot.
    const Words widest = fromDifferences({1000, 0, 32765, -32767, 32765, -32767, -32767, 32765, 0, 0, 0, 1});
    const Words beyondWidest = fromDifferences({1000, 32766, 5, 32767, 9, -32768, 3});

    using Opt = SampleStreamEncoder::Options;
    struct Case {
        const char* name;
        Words values;
        Opt options;
        Raw raw;
        unsigned peakWidth; // 0: not checked
        unsigned endWidth;  // 0: not checked
    };
    const Case cases[] = {
        {"empty", {}, {}, Raw::None, 6, 6},
        {"empty, raw first", {}, {true, 16}, Raw::None, 6, 6},
        {"one sample", {1000}, {}, Raw::None, 11, 11},
        {"one sample, raw first", {1000}, {true, 16}, Raw::Some, 6, 6},
        {"one sample of 0xFFFF", {0xFFFF}, {}, Raw::None, 6, 6},
        {"zeros", Words(50, 0), {}, Raw::None, 6, 4},
        {"constant rate", constantRate, {}, Raw::None, 11, 4},
        {"constant rate, raw first", constantRate, {true, 16}, Raw::Some, 11, 4},
        {"slow drift", drift, {}, Raw::None, 0, 0},
        {"sudden jumps", jumps, {}, Raw::None, 16, 0},
        {"sudden jumps, raw above 10 bits", jumps, {true, 10}, Raw::Some, 10, 0},
        {"widest codes", widest, {}, Raw::None, 16, 0},
        {"beyond the widest codes", beyondWidest, {}, Raw::Some, 16, 0},
        {"noise", noise, {}, Raw::Any, 16, 0},
        {"noise, raw above 8 bits", noise, {true, 8}, Raw::Some, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Words stream = SampleStreamEncoder::encode(c.values, c.options);
        const Decoded d = decode(stream);
        EXPECT_TRUE(d.allFed);
        EXPECT_TRUE(d.finished);
        EXPECT_EQ(d.error, 0);
        EXPECT_EQ(low16(d.values), c.values);
        if (c.raw == Raw::None) {
            EXPECT_EQ(d.raws, 0u);
        } else if (c.raw == Raw::Some) {
            EXPECT_GT(d.raws, 0u);
        }
        if (c.peakWidth != 0) {
            EXPECT_EQ(d.peakWidth, c.peakWidth);
        }
        if (c.endWidth != 0) {
            EXPECT_EQ(d.endWidth, c.endWidth);
        }
    }
}

// --- Streams that are cut or broken ---------------------------------------

TEST_F(SampleDecoderTest, CutStreamGivesAPrefixAndRefusesAMissingRawValue) {
    const Words values = fromSteps(concat({repeated(600, 30), {25000}, repeated(600, 30), {-25000}, {3}}));
    const Words stream = SampleStreamEncoder::encode(values, {true, 11});
    const Values whole = decode(stream).values;
    ASSERT_EQ(low16(whole), values);

    unsigned refused = 0;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Decoded d = decode(Words(stream.begin(), stream.begin() + cut));
        EXPECT_TRUE(d.allFed);
        ASSERT_LE(d.values.size(), whole.size());
        EXPECT_TRUE(std::equal(d.values.begin(), d.values.end(), whole.begin()));
        if (!d.finished) {
            // Only a cut right after a raw code leaves a value announced but missing.
            EXPECT_EQ(d.error, INVALID_DATA);
            ++refused;
        } else {
            EXPECT_EQ(d.error, 0);
        }
    }
    // The first value and both big jumps went raw.
    EXPECT_EQ(refused, 3u);
    EXPECT_NE(errorLog().find("VERIFY"), std::string::npos);
}

TEST_F(SampleDecoderTest, CodeWiderThanSixteenBitsStopsTheLog) {
    SampleStreamEncoder e;
    e.raw(1000);
    e.difference(3);
    while (e.width() < 16)
        e.grow();
    e.difference(5);
    e.grow(); // would make the code 17 bits wide
    e.bits(7, 17);
    e.bits(9, 17);
    const Words stream = e.finish();

    Values out;
    SampleStreamDecoder decoder(out);
    std::size_t fed = 0;
    while (fed < stream.size() && decoder.feed(stream[fed]))
        ++fed;
    ASSERT_LT(fed, stream.size());
    EXPECT_EQ(decoder.lastError(), INVALID_DATA);
    EXPECT_EQ(decoder.width(), 16u);
    EXPECT_EQ(out, (Values{1000, 1003, 1011}));

    // The rest of the stream is ignored.
    for (std::size_t i = fed; i < stream.size(); ++i)
        EXPECT_FALSE(decoder.feed(stream[i]));
    EXPECT_FALSE(decoder.feed(0x001F));
    EXPECT_FALSE(decoder.feed(1234));
    EXPECT_FALSE(decoder.finish());
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(decoder.lastError(), INVALID_DATA);
    EXPECT_NE(errorLog().find("m_width < MAX_WIDTH"), std::string::npos);
}

TEST_F(SampleDecoderTest, GrowCodeAtSixteenBitsIsRefusedWherever) {
    // Straight after growing, and after narrowing back and growing again.
    SampleStreamEncoder grownOnce;
    while (grownOnce.width() <= 16)
        grownOnce.grow();

    SampleStreamEncoder regrown;
    while (regrown.width() < 16)
        regrown.grow();
    for (int i = 0; i < 5; ++i)
        regrown.difference(0);
    ASSERT_EQ(regrown.width(), 15u);
    while (regrown.width() <= 16)
        regrown.grow();

    for (auto* e : {&grownOnce, &regrown}) {
        const Decoded d = decode(e->finish());
        EXPECT_FALSE(d.allFed);
        EXPECT_FALSE(d.finished);
        EXPECT_EQ(d.error, INVALID_DATA);
        EXPECT_EQ(d.peakWidth, 16u);
    }
}

TEST_F(SampleDecoderTest, GarbageNeverLeavesTheFormat) {
    std::vector<Words> streams = {Words(64, 0xFFFF), Words(64, 0x7FFF), Words(64, 0xBFFE), Words(64, 0x8000)};
    for (unsigned seed = 1; seed <= 200; ++seed) {
        streams.push_back(randomWords(1 + seed % 97, seed));
        streams.push_back(randomCodes(seed));
    }

    unsigned refusedInside = 0;
    unsigned refusedAtEnd = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        Values out;
        SampleStreamDecoder decoder(out);
        bool accepted = true;
        for (const auto w : streams[i]) {
            const std::size_t before = out.size();
            const bool ok = decoder.feed(w);
            EXPECT_TRUE(ok || decoder.lastError() == INVALID_DATA);
            if (!accepted) {
                EXPECT_EQ(out.size(), before);
            }
            // A word holds at most four codes of the narrowest width.
            EXPECT_LE(out.size(), before + 4);
            accepted = accepted && ok;
            EXPECT_GE(decoder.width(), SampleStreamDecoder::MIN_WIDTH);
            EXPECT_LE(decoder.width(), SampleStreamDecoder::MAX_WIDTH);
        }
        const bool finished = decoder.finish();
        EXPECT_EQ(finished, decoder.lastError() == 0);
        refusedInside += accepted ? 0 : 1;
        refusedAtEnd += accepted && !finished ? 1 : 0;
        for (const std::int32_t v : out) {
            EXPECT_GT(v, -65536);
            EXPECT_LT(v, 65536);
        }
    }
    // Both refusals (a code too wide, a raw value missing) were met.
    EXPECT_GT(refusedInside, 0u);
    EXPECT_GT(refusedAtEnd, 0u);
}

} // namespace
