// The drawing loops' row steps, eight pixels at a time, against the plain byte-by-byte rule
// they stand for: every length from empty to several words (so every way the last word
// overlaps), pixels of 0 and not 0 mixed, and nothing written outside the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/bytes8.h"

namespace {

constexpr size_t kGuard = 16; // bytes either side of the row that must stay as they were

struct RowStep {
    const char* name;
    // The step under test, and the rule: dst, src (image, mask or nothing), length.
    std::function<void(uint8_t*, const uint8_t*, size_t)> fast, rule;
};

const RowStep kSteps[] = {
    {"copy", [](uint8_t* d, const uint8_t* s, size_t n) { kel::copy_row(d, s, n); },
     [](uint8_t* d, const uint8_t* s, size_t n) {
         for (size_t i = 0; i < n; ++i) d[i] = s[i];
     }},
    {"fill", [](uint8_t* d, const uint8_t*, size_t n) { kel::fill_row(d, 0xA5, n); },
     [](uint8_t* d, const uint8_t*, size_t n) {
         for (size_t i = 0; i < n; ++i) d[i] = 0xA5;
     }},
    {"sprite", [](uint8_t* d, const uint8_t* s, size_t n) { kel::sprite_row(d, s, n); },
     [](uint8_t* d, const uint8_t* s, size_t n) {
         for (size_t i = 0; i < n; ++i)
             if (s[i]) d[i] = s[i];
     }},
    {"mask", [](uint8_t* d, const uint8_t* s, size_t n) { kel::mask_row(d, s, 0x9C, n); },
     [](uint8_t* d, const uint8_t* s, size_t n) {
         for (size_t i = 0; i < n; ++i)
             if (s[i]) d[i] = 0x9C;
     }},
    {"paint", [](uint8_t* d, const uint8_t*, size_t n) { kel::paint_zero_row(d, 0xC1, n); },
     [](uint8_t* d, const uint8_t*, size_t n) {
         for (size_t i = 0; i < n; ++i)
             if (!d[i]) d[i] = 0xC1;
     }},
};

// Bytes where about half are 0, and the others take every value, 0x80 and 0xFF included
// (the ones a word-wide zero test gets wrong when a carry or a high bit leaks).
std::vector<uint8_t> bytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        uint32_t r = rng();
        b = (r & 1) ? 0 : uint8_t(r >> 8);
        if (r % 7 == 0) b = (r & 2) ? 0x80 : 0xFF;
    }
    return v;
}

TEST(RowSteps, EveryLengthMatchesThePlainRuleAndStaysInsideTheRow) {
    std::mt19937 rng(1234);
    for (const RowStep& step : kSteps) {
        for (size_t n = 0; n <= 41; ++n) {
            for (int trial = 0; trial < 20; ++trial) {
                std::vector<uint8_t> src = bytes(rng, n + 8), fast = bytes(rng, n + 2 * kGuard);
                std::vector<uint8_t> rule = fast;
                step.fast(fast.data() + kGuard, src.data(), n);
                step.rule(rule.data() + kGuard, src.data(), n);
                ASSERT_EQ(fast, rule) << step.name << ", " << n << " bytes, trial " << trial;
            }
        }
    }
}

TEST(RowSteps, ZeroBytesMarksExactlyTheBytesThatAreZero) {
    // Each byte value in each place, beside neighbours of 0, 0x80 and 0xFF.
    for (uint64_t around : {0ull, 0x8080808080808080ull, 0xFFFFFFFFFFFFFFFFull}) {
        for (int place = 0; place < 8; ++place) {
            for (int value = 0; value < 256; ++value) {
                uint64_t v = (around & ~(0xFFull << (8 * place))) | uint64_t(value) << (8 * place);
                uint64_t want = 0;
                for (int k = 0; k < 8; ++k)
                    if (((v >> (8 * k)) & 0xFF) == 0) want |= 0xFFull << (8 * k);
                ASSERT_EQ(kel::zero_bytes(v), want) << std::hex << v;
            }
        }
    }
}

} // namespace
