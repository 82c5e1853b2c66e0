// Rows of pixels eight at a time, in one 64-bit word: the drawing loops' inner steps. The
// game's rectangles are mostly narrow (11-pixel background squares, 10-pixel glyphs, 20-pixel
// cells), where words beat both a byte at a time and a string move's start-up, and where a
// test of every pixel is better done for eight at once than with a branch per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kel {

inline uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void store8(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

// 0xFF in every byte of `v` that is 0, 0x00 in every other byte.
inline uint64_t zero_bytes(uint64_t v) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    // A byte's high bit ends up set exactly when the byte is 0 (no carry crosses bytes).
    const uint64_t high = ~(((v & kLow7) + kLow7) | v | kLow7);
    return (high >> 7) * 0xFF;
}

// The byte `b` in all eight places.
inline uint64_t repeat8(uint8_t b) {
    return b * 0x0101010101010101ull;
}

// Applies `step(offset)` to the words of a row of n >= 8 bytes; the last word overlaps the
// one before when n is not a multiple of eight, so a byte may be written twice, with the
// same value both times.
template <typename Step> inline void each_word(size_t n, Step step) {
    for (size_t i = 0; i + 8 < n; i += 8) step(i);
    step(n - 8);
}

// Replaces each word of a row of n >= 8 bytes at `dst` by `next(offset, word)`, a function
// of the word alone. The last word, which may overlap the one before, is read before
// anything is written: so its overlap is worked out from the same bytes as before, and no
// read waits on a write to part of its bytes.
template <typename Next> inline void update_words(uint8_t* dst, size_t n, Next next) {
    const uint64_t last = load8(dst + n - 8);
    for (size_t i = 0; i + 8 < n; i += 8) store8(dst + i, next(i, load8(dst + i)));
    store8(dst + n - 8, next(n - 8, last));
}

inline void copy_row(uint8_t* dst, const uint8_t* src, size_t n) {
    if (n < 8) {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
        return;
    }
    each_word(n, [&](size_t i) { store8(dst + i, load8(src + i)); });
}

inline void fill_row(uint8_t* dst, uint8_t c, size_t n) {
    if (n < 8) {
        for (size_t i = 0; i < n; ++i) dst[i] = c;
        return;
    }
    const uint64_t c8 = repeat8(c);
    each_word(n, [&](size_t i) { store8(dst + i, c8); });
}

// A sprite's row: every byte of `src` that is not 0 over `dst`.
inline void sprite_row(uint8_t* dst, const uint8_t* src, size_t n) {
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (src[i]) dst[i] = src[i];
        return;
    }
    update_words(dst, n, [&](size_t i, uint64_t d) {
        const uint64_t s = load8(src + i);
        return s | (d & zero_bytes(s));
    });
}

// A glyph's row: `ink` wherever `mask` is not 0, the row's own pixels where it is.
inline void mask_row(uint8_t* dst, const uint8_t* mask, uint8_t ink, size_t n) {
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (mask[i]) dst[i] = ink;
        return;
    }
    const uint64_t ink8 = repeat8(ink);
    update_words(dst, n, [&](size_t i, uint64_t d) {
        const uint64_t clear = zero_bytes(load8(mask + i));
        return (d & clear) | (ink8 & ~clear);
    });
}

// The background's paint: `c` on every pixel of index 0, the others kept.
inline void paint_zero_row(uint8_t* dst, uint8_t c, size_t n) {
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (!dst[i]) dst[i] = c;
        return;
    }
    const uint64_t c8 = repeat8(c);
    update_words(dst, n, [&](size_t, uint64_t d) { return d | (zero_bytes(d) & c8); });
}

} // namespace kel
