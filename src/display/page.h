// The page library for mode 13h: four off-screen 320x200 pages, the current page that
// drawing works on, and copies of whole pages or rectangles to video memory. Rectangles
// have inclusive corners. No operation reads or writes outside a page, a caller's buffer
// or video memory, whatever its arguments: what lies outside is clipped away.
#pragma once

#include <cstdint>
#include <span>

namespace kel {

constexpr int kPageWidth = 320;
constexpr int kPageHeight = 200;
constexpr int kPageBytes = kPageWidth * kPageHeight;
constexpr int kPages = 4;

using Page = uint8_t[kPageBytes];

// A rectangle with inclusive corners, as much of it as lies on the page; empty when
// nothing does. Drawing loops clip once with it and then touch only what is inside.
struct PageRect {
    int x1, y1, x2, y2;
    bool empty() const { return x1 > x2 || y1 > y2; }
};
PageRect clip_to_page(int x1, int y1, int x2, int y2);

extern Page pages[kPages]; // pages 1..4 live at pages[0..3]
// The page drawing works on; null until the first select_page.
uint8_t* current_page();
int16_t current_page_number(); // 0 while unset

int16_t set_video_mode(int16_t mode);
int16_t select_page(int16_t n);
int16_t copy_page(int16_t from, int16_t to);
void show_page();
void show_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int16_t put_pixel(int16_t x, int16_t y, int16_t c);
void put_screen_pixel(int16_t x, int16_t y, int16_t c);
uint8_t get_pixel(int16_t x, int16_t y);
uint8_t get_screen_pixel(int16_t x, int16_t y);
void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t c);
void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t c);
void grab_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::span<uint8_t> buffer);
void put_sprite(int16_t x, int16_t y, int16_t w, int16_t h, std::span<const uint8_t> image);
void put_image(int16_t x, int16_t y, int16_t w, int16_t h, std::span<const uint8_t> image);
int16_t rect_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void clear_page(int16_t c);

// Pointer to a page by number 1..4, or null.
uint8_t* page_memory(int16_t n);
void reset_pages();

} // namespace kel
