// The page library: four off-screen pages and their copies to video memory. Everything is
// clipped to the 320x200 page, the caller's buffer and video memory, so no argument can
// reach outside them.
#include "display/page.h"

#include <algorithm>
#include <cstring>

#include "display/bytes8.h"
#include "machine/pc.h"

namespace kel {

// Drawing goes through one selected page: select_page points g_current at one of the four buffers,
// the drawing calls change that buffer, and show_page or show_rect copies the result to video
// memory. Until a page is selected, calls that need one do nothing or return 0, while the two
// screen-pixel calls reach video memory directly. Rectangle and image calls clip once, then hand
// whole rows to the row helpers. Pixel (x, y) sits at 320 * y + x in a page and in video memory
// alike.
Page pages[kPages];

namespace {

// This pointer and the number below change together, in select_page and reset_pages; null goes
// with 0.
uint8_t* g_current = nullptr;
int16_t g_current_number = 0;

} // namespace

// A rectangle wholly off the page comes out reversed, which is what empty() tests: x from 330 to
// 340 becomes 330 to 319. Corners given in reverse stay reversed, so they count as empty too.
PageRect clip_to_page(int x1, int y1, int x2, int y2) {
    return {std::max(x1, 0), std::max(y1, 0), std::min(x2, kPageWidth - 1),
            std::min(y2, kPageHeight - 1)};
}

uint8_t* current_page() {
    return g_current;
}
int16_t current_page_number() {
    return g_current_number;
}

uint8_t* page_memory(int16_t n) {
    return n >= 1 && n <= kPages ? pages[n - 1] : nullptr;
}

void reset_pages() {
    std::memset(pages, 0, sizeof pages);
    g_current = nullptr;
    g_current_number = 0;
}

int16_t set_video_mode(int16_t mode) {
    if (mode == 13) {
        // As a DOS program learns it: the mode the BIOS reports afterwards.
        pc::bios_set_video_mode(pc::kModeVga320x200);
        return pc::bios_video_mode() == pc::kModeVga320x200 ? 1 : 0;
    }
    if (mode == 0) {
        pc::bios_set_video_mode(pc::kModeText80x25);
        return 1;
    }
    return 0;
}

int16_t select_page(int16_t n) {
    uint8_t* p = page_memory(n);
    if (!p) return 0;
    g_current = p;
    g_current_number = n;
    return 1;
}

int16_t copy_page(int16_t from, int16_t to) {
    uint8_t* src = page_memory(from);
    uint8_t* dst = page_memory(to);
    // Equal numbers are refused because memcpy must not be given overlapping blocks.
    if (!src || !dst || from == to) return 0;
    std::memcpy(dst, src, kPageBytes);
    return 1;
}

void show_page() {
    if (!g_current) return;
    std::memcpy(pc::vram(), g_current, kPageBytes);
}

void show_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    PageRect s = clip_to_page(x1, y1, x2, y2);
    if (!g_current || s.empty()) return;
    uint8_t* screen = pc::vram();
    for (int y = s.y1; y <= s.y2; ++y) {
        int offset = kPageWidth * y + s.x1;
        copy_row(screen + offset, g_current + offset, size_t(s.x2 - s.x1 + 1));
    }
}

int16_t put_pixel(int16_t x, int16_t y, int16_t c) {
    // A colour outside 0..255 is refused here, whereas put_screen_pixel keeps its low byte, so 256
    // is written there as 0.
    if (!g_current || x < 0 || x >= kPageWidth || y < 0 || y >= kPageHeight || c < 0 || c > 255)
        return 0;
    g_current[kPageWidth * y + x] = uint8_t(c);
    return 1;
}

void put_screen_pixel(int16_t x, int16_t y, int16_t c) {
    if (x < 0 || x >= kPageWidth || y < 0 || y >= kPageHeight) return;
    pc::vram()[kPageWidth * y + x] = uint8_t(c);
}

uint8_t get_pixel(int16_t x, int16_t y) {
    if (!g_current || x < 0 || x >= kPageWidth || y < 0 || y >= kPageHeight) return 0;
    return g_current[kPageWidth * y + x];
}

uint8_t get_screen_pixel(int16_t x, int16_t y) {
    if (x < 0 || x >= kPageWidth || y < 0 || y >= kPageHeight) return 0;
    return pc::vram()[kPageWidth * y + x];
}

void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t c) {
    PageRect s = clip_to_page(x1, y1, x2, y2);
    if (!g_current || s.empty()) return;
    for (int y = s.y1; y <= s.y2; ++y)
        fill_row(g_current + kPageWidth * y + s.x1, uint8_t(c), size_t(s.x2 - s.x1 + 1));
}

void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t c) {
    if (x2 < x1 || y2 < y1) return; // an empty rectangle has no outline either
    fill_rect(x1, y1, x2, y1, c);
    // The sides, as two one-pixel columns; fill_rect clips them to the page.
    if (y2 - y1 >= 2) {
        // The sides leave out the corner rows, which the top and bottom edges draw; a frame one or
        // two rows high has no side pixels of its own.
        fill_rect(x1, int16_t(y1 + 1), x1, int16_t(y2 - 1), c);
        fill_rect(x2, int16_t(y1 + 1), x2, int16_t(y2 - 1), c);
    }
    fill_rect(x1, y2, x2, y2, c);
}

void grab_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::span<uint8_t> buffer) {
    if (!g_current || x2 < x1 || y2 < y1) return;
    const size_t w = size_t(x2 - x1 + 1);
    const PageRect s = clip_to_page(x1, y1, x2, y2);
    for (int r = 0; r <= y2 - y1; ++r) {
        // Rows are spaced by the unclipped width, so the buffer's layout does not depend on where
        // the page's edges fall.
        const size_t row_start = size_t(r) * w;
        if (row_start >= buffer.size()) return;
        uint8_t* dst = buffer.data() + row_start;
        const size_t room = std::min(w, buffer.size() - row_start);
        const int y = y1 + r;
        // Pixels off the page read as 0; the part on the page is one block copy.
        if (s.empty() || y < s.y1 || y > s.y2) {
            std::memset(dst, 0, room);
            continue;
        }
        // For x from -3 to 6 the width is 10: three zeros, seven page pixels, no tail. For x from
        // 315 to 324 it is no zeros, five pixels and a tail of five. A buffer that ends inside the
        // row shortens these parts from the right.
        const size_t left = std::min(size_t(s.x1 - x1), room);
        const size_t count = std::min(size_t(s.x2 - s.x1 + 1), room - left);
        std::memset(dst, 0, left);
        copy_row(dst + left, g_current + kPageWidth * y + s.x1, count);
        std::memset(dst + left + count, 0, room - left - count);
    }
}

namespace {

// Copies an image onto the current page, clipped; zero bytes skipped when `transparent`.
void blit(int x, int y, int w, int h, std::span<const uint8_t> image, bool transparent) {
    if (!g_current || w <= 0 || h <= 0) return;
    PageRect s = clip_to_page(x, y, x + w - 1, y + h - 1);
    if (s.empty()) return;
    for (int py = s.y1; py <= s.y2; ++py) {
        size_t row_start = size_t(py - y) * size_t(w);
        // The source index counts from the unclipped corner: with x = -3, each row starts three
        // bytes into its image row, so the visible part is not shifted.
        size_t first = row_start + size_t(s.x1 - x);
        // Later rows start further on still, so once one begins past the image's end the rest can
        // be dropped.
        if (first >= image.size()) return;
        size_t count = std::min(size_t(s.x2 - s.x1 + 1), image.size() - first);
        uint8_t* dst = g_current + kPageWidth * py + s.x1;
        const uint8_t* src = image.data() + first;
        if (transparent)
            sprite_row(dst, src, count);
        else
            copy_row(dst, src, count);
    }
}

} // namespace

void put_sprite(int16_t x, int16_t y, int16_t w, int16_t h, std::span<const uint8_t> image) {
    blit(x, y, w, h, image, true);
}

void put_image(int16_t x, int16_t y, int16_t w, int16_t h, std::span<const uint8_t> image) {
    blit(x, y, w, h, image, false);
}

int16_t rect_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // This multiplies corner differences, so (0, 0) to (10, 10) gives 100, not the 121 pixels of
    // the inclusive rectangle. Unsigned arithmetic wraps without signed overflow, and the low 16
    // bits are read as signed: 320 by 200 gives -1536.
    return int16_t(uint16_t(uint32_t(x2 - x1) * uint32_t(y2 - y1)));
}

void clear_page(int16_t c) {
    if (g_current) std::memset(g_current, uint8_t(c), kPageBytes);
}

} // namespace kel
