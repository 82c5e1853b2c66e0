// Fuzz target for the page library and draw_text: a stream of operations with any 16-bit
// arguments and buffers of any size runs against the library and against a plain
// pixel-by-pixel model of it, clipped to the page. Afterwards all four pages and video
// memory must equal the model's, every result must match, and the canary bytes around
// every caller's buffer must be intact.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "data/assets.h"
#include "display/page.h"
#include "display/text.h"
#include "fuzz_support.h"
#include "machine/machine.h"

namespace {

// Each input is decoded into a stream of page operations, and each one runs twice: through the
// real library and through the Model, which redoes it one pixel at a time. Reader turns the bytes
// into operation numbers and arguments, and both sides start from the same pages, blank video
// memory and no selected page. Return values and caller buffers are compared as the operations
// run. Pages, video memory and glyphs are compared only at the end, so a stray write still shows
// if nothing later covers it.
constexpr int W = kel::kPageWidth, H = kel::kPageHeight;
// Bounds the work one input can cause, since a single operation may touch a whole page.
constexpr int kMaxOps = 64;

struct Model {
    // Entry 0 stays an empty vector, because current == 0 means no page is selected; every access
    // has to test current first or it would index into nothing.
    std::vector<uint8_t> page[5]; // 1..4
    std::vector<uint8_t> vram = std::vector<uint8_t>(kel::kPageBytes);
    int current = 0;

    // Coordinates are long throughout the model, so sums such as x + w - 1 on 16-bit arguments
    // cannot wrap back onto the page.
    static bool inside(long x, long y) { return x >= 0 && x < W && y >= 0 && y < H; }
    void set(long x, long y, uint8_t c) {
        if (current && inside(x, y)) page[current][size_t(W * y + x)] = c;
    }
    uint8_t get(long x, long y) const {
        return current && inside(x, y) ? page[current][size_t(W * y + x)] : 0;
    }
    // Both corners are included, and a reversed pair draws nothing. Clipping the loop bounds
    // first, not just in set, keeps a rectangle of 65536 by 65536 down to one page of steps.
    void fill(long x1, long y1, long x2, long y2, uint8_t c) {
        for (long y = std::max(y1, 0L); y <= std::min(y2, long(H - 1)); ++y)
            for (long x = std::max(x1, 0L); x <= std::min(x2, long(W - 1)); ++x) set(x, y, c);
    }
    // The source index counts from the image's own corner, so clipping never shifts the picture:
    // with x = -2 and w = 5, the first visible pixel of the top row is img[2]. Pixels past the end
    // of a short image are left undrawn, and a sprite's zero bytes are transparent.
    void blit(long x, long y, long w, long h, const uint8_t* img, size_t size, bool sprite) {
        if (!current || w <= 0 || h <= 0) return;
        for (long py = std::max(y, 0L); py <= std::min(y + h - 1, long(H - 1)); ++py)
            for (long px = std::max(x, 0L); px <= std::min(x + w - 1, long(W - 1)); ++px) {
                size_t k = size_t(py - y) * size_t(w) + size_t(px - x);
                if (k < size && (!sprite || img[k])) set(px, py, img[k]);
            }
    }
    // Any nonzero glyph byte means ink; its value is not used as a colour.
    void mask(const uint8_t* glyph, uint8_t ink, long x, long y) {
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                if (glyph[10 * r + c]) set(x + c, y + r, ink);
    }
    // Cells are 10 pixels apart, and a space advances without drawing. Both letter cases share one
    // glyph, and the hyphen is a line over columns 1 to 8 of row 5. Any other character ends the
    // text, which is also how the terminating zero stops the loop.
    void text(uint8_t ink, long x, long y, const char* s) {
        if (!current) return;
        for (long k = 0;; ++k) {
            const unsigned char ch = static_cast<unsigned char>(s[k]);
            const long cx = x + 10 * k;
            if (ch == ' ') continue;
            if (ch >= '0' && ch <= '9')
                mask(kel::glyphs[kel::kGlyphDigit0 + ch - '0'], ink, cx, y);
            else if (ch == '-')
                fill(cx + 1, y + 5, cx + 8, y + 5, ink);
            else if (ch >= 'a' && ch <= 'z')
                mask(kel::glyphs[ch - 'a'], ink, cx, y);
            else if (ch >= 'A' && ch <= 'Z')
                mask(kel::glyphs[ch - 'A'], ink, cx, y);
            else
                return;
        }
    }
};

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    // Past the end it gives zeros without advancing, so an operation cut short still runs with
    // zero arguments.
    uint8_t u8() { return at < size ? data[at++] : 0; }
    // Low byte first: FE FF reads as -2.
    int16_t i16() {
        uint16_t lo = u8(), hi = u8();
        return int16_t(uint16_t(lo | hi << 8));
    }
    uint16_t u16() { return uint16_t(i16()); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    Model model;

    // Pages with contents of their own, so that a copy from the wrong page shows.
    kel::reset_pages();
    // Video memory must start as zeros to match the model's fresh vram.
    pc::machine().reset();
    static std::vector<uint8_t> start[5];
    for (int p = 1; p <= 4; ++p) {
        // Built once and reused. At any offset two pages differ by a multiple of 61 that is not 0
        // modulo 256, so no byte is the same on two pages.
        if (start[p].empty())
            for (int i = 0; i < kel::kPageBytes; ++i) start[p].push_back(uint8_t(p * 61 + i * 7));
        model.page[p] = start[p];
        std::memcpy(kel::page_memory(int16_t(p)), start[p].data(), kel::kPageBytes);
    }
    // Values run from 0 to 4, giving blank and inked pixels, with ink values other than 1 among
    // them.
    for (int g = 0; g < kel::kGlyphCount; ++g)
        for (int i = 0; i < kel::kGlyphBytes; ++i) kel::glyphs[g][i] = uint8_t((i * 7 + g * 3) % 5);
    uint8_t glyphs_before[sizeof kel::glyphs];
    std::memcpy(glyphs_before, kel::glyphs, sizeof kel::glyphs);

    for (int op = 0; op < kMaxOps && in.more(); ++op) {
        switch (in.u8() % 17) {
        case 0: {
            int16_t n = in.i16();
            int16_t r = kel::select_page(n);
            FUZZ_CHECK(r == (n >= 1 && n <= 4 ? 1 : 0));
            // A refused number leaves the earlier selection in place.
            if (r) model.current = n;
            break;
        }
        case 1: {
            int16_t from = in.i16(), to = in.i16();
            bool ok = from >= 1 && from <= 4 && to >= 1 && to <= 4 && from != to;
            FUZZ_CHECK(kel::copy_page(from, to) == (ok ? 1 : 0));
            if (ok) model.page[to] = model.page[from];
            break;
        }
        case 2:
            kel::show_page();
            if (model.current) model.vram = model.page[model.current];
            break;
        case 3: {
            int16_t x1 = in.i16(), y1 = in.i16(), x2 = in.i16(), y2 = in.i16();
            kel::show_rect(x1, y1, x2, y2);
            if (model.current)
                for (long y = std::max<long>(y1, 0); y <= std::min<long>(y2, H - 1); ++y)
                    for (long x = std::max<long>(x1, 0); x <= std::min<long>(x2, W - 1); ++x)
                        model.vram[size_t(W * y + x)] =
                            model.page[model.current][size_t(W * y + x)];
            break;
        }
        case 4: {
            int16_t x = in.i16(), y = in.i16(), c = in.i16();
            // A colour outside 0..255 is refused here, whereas put_screen_pixel below keeps the
            // low byte, so 256 becomes 0.
            bool ok = model.current && Model::inside(x, y) && c >= 0 && c <= 255;
            FUZZ_CHECK(kel::put_pixel(x, y, c) == (ok ? 1 : 0));
            if (ok) model.set(x, y, uint8_t(c));
            break;
        }
        case 5: {
            int16_t x = in.i16(), y = in.i16(), c = in.i16();
            kel::put_screen_pixel(x, y, c);
            if (Model::inside(x, y)) model.vram[size_t(W * y + x)] = uint8_t(c);
            break;
        }
        case 6: {
            int16_t x = in.i16(), y = in.i16();
            FUZZ_CHECK(kel::get_pixel(x, y) == model.get(x, y));
            break;
        }
        case 7: {
            int16_t x = in.i16(), y = in.i16();
            uint8_t want = Model::inside(x, y) ? model.vram[size_t(W * y + x)] : 0;
            FUZZ_CHECK(kel::get_screen_pixel(x, y) == want);
            break;
        }
        case 8: {
            int16_t x1 = in.i16(), y1 = in.i16(), x2 = in.i16(), y2 = in.i16(), c = in.i16();
            kel::draw_frame(x1, y1, x2, y2, c);
            // Top row, the sides of the rows between, bottom row; an empty rectangle has no
            // outline.
            if (x2 < x1 || y2 < y1) break;
            model.fill(x1, y1, x2, y1, uint8_t(c));
            for (long y = std::max<long>(y1 + 1, 0); y <= std::min<long>(y2 - 1, H - 1); ++y) {
                model.set(x1, y, uint8_t(c));
                model.set(x2, y, uint8_t(c));
            }
            model.fill(x1, y2, x2, y2, uint8_t(c));
            break;
        }
        case 9: {
            int16_t x1 = in.i16(), y1 = in.i16(), x2 = in.i16(), y2 = in.i16(), c = in.i16();
            kel::fill_rect(x1, y1, x2, y2, c);
            model.fill(x1, y1, x2, y2, uint8_t(c));
            break;
        }
        case 10: {
            int16_t x1 = in.i16(), y1 = in.i16(), x2 = in.i16(), y2 = in.i16();
            size_t n = in.u16();
            fuzz::Fenced buffer(n, 0xC3);
            std::vector<uint8_t> want(n, 0xC3);
            kel::grab_rect(x1, y1, x2, y2, std::span<uint8_t>(buffer.data(), n));
            FUZZ_CHECK(buffer.fences_intact());
            // Off-page pixels take up a byte and read as 0: a single row from x = -1 to 1 gives 0,
            // then pixels 0 and 1. Bytes beyond the rectangle keep the 0xC3 fill, as does the
            // whole buffer when no page is selected.
            if (model.current && x2 >= x1 && y2 >= y1) {
                const long w = long(x2) - x1 + 1;
                size_t k = 0;
                for (long r = 0; r <= long(y2) - y1 && k < n; ++r)
                    for (long col = 0; col < w && k < n; ++col, ++k)
                        want[k] = model.get(x1 + col, y1 + r);
            }
            FUZZ_CHECK(n == 0 || std::memcmp(buffer.data(), want.data(), n) == 0);
            break;
        }
        case 11:
        case 12: {
            // Looks back at the operation byte, so it must come before any argument is read.
            const bool sprite = in.data[in.at - 1] % 17 == 11;
            int16_t x = in.i16(), y = in.i16(), w = in.i16(), h = in.i16();
            // The length is independent of w and h, so images shorter than their rectangle are
            // tried too.
            size_t n = in.u16();
            fuzz::Fenced image(n);
            uint8_t seed = in.u8();
            // Every third byte is forced to zero to exercise transparency: seed 1 gives 0, 14, 27,
            // 0.
            for (size_t i = 0; i < n; ++i)
                image.data()[i] = uint8_t(seed + i * 13) & (i % 3 ? 0xFF : 0);
            std::span<const uint8_t> span(image.data(), n);
            if (sprite)
                kel::put_sprite(x, y, w, h, span);
            else
                kel::put_image(x, y, w, h, span);
            FUZZ_CHECK(image.fences_intact());
            model.blit(x, y, w, h, image.data(), n, sprite);
            break;
        }
        case 13: {
            int16_t x1 = in.i16(), y1 = in.i16(), x2 = in.i16(), y2 = in.i16();
            // The product of the plain differences, kept to 16 bits: 300 by 300 is 90000, which
            // becomes 24464. Multiplying unsigned avoids signed overflow.
            int16_t want =
                int16_t(uint16_t(uint32_t(int32_t(x2) - x1) * uint32_t(int32_t(y2) - y1)));
            FUZZ_CHECK(kel::rect_area(x1, y1, x2, y2) == want);
            break;
        }
        case 14: {
            int16_t c = in.i16();
            kel::clear_page(c);
            if (model.current)
                std::fill(model.page[model.current].begin(), model.page[model.current].end(),
                          uint8_t(c));
            break;
        }
        case 15: {
            int16_t c = in.i16(), x = in.i16(), y = in.i16();
            size_t n = in.u8();
            // The text and its terminator, in a fenced buffer of exactly that size.
            fuzz::Fenced text(n + 1);
            // A zero among these bytes ends the text early on both sides.
            for (size_t i = 0; i < n; ++i) text.data()[i] = in.u8();
            text.data()[n] = 0;
            kel::draw_text(c, x, y, reinterpret_cast<const char*>(text.data()));
            FUZZ_CHECK(text.fences_intact());
            model.text(uint8_t(c), x, y, reinterpret_cast<const char*>(text.data()));
            break;
        }
        case 16: {
            int16_t mode = in.i16();
            int16_t want = mode == 0 || mode == 13 ? 1 : 0;
            FUZZ_CHECK(kel::set_video_mode(mode) == want);
            // Only mode 13 clears video memory; mode 0 succeeds but leaves it alone, and the pages
            // survive either way.
            if (mode == 13) std::fill(model.vram.begin(), model.vram.end(), uint8_t(0));
            break;
        }
        }
        // Checked after every operation, so an unwanted change of selection is caught at the step
        // that made it.
        FUZZ_CHECK(kel::current_page_number() == model.current);
    }

    for (int p = 1; p <= 4; ++p)
        FUZZ_CHECK(
            std::memcmp(kel::page_memory(int16_t(p)), model.page[p].data(), kel::kPageBytes) == 0);
    FUZZ_CHECK(std::memcmp(pc::machine().frame_buffer(), model.vram.data(), kel::kPageBytes) == 0);
    // Drawing text must only read the glyphs.
    FUZZ_CHECK(std::memcmp(glyphs_before, kel::glyphs, sizeof kel::glyphs) == 0);
    return 0;
}
