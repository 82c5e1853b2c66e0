// The page library at its edges: empty rectangles, rectangles that reach past the page,
// and grabs into buffers of any size never touch anything outside their page or buffer.
#include <gtest/gtest.h>

#include <vector>

#include "display/page.h"
#include "machine/machine.h"
#include "support/test_machine.h"

namespace {

struct Rect {
    int16_t x1, y1, x2, y2;
};

std::vector<uint8_t> all_pages() {
    return std::vector<uint8_t>(&kel::pages[0][0], &kel::pages[0][0] + sizeof kel::pages);
}

TEST(Pages, EmptyRectanglesDrawCopyAndGrabNothing) {
    const Rect empties[] = {{10, 10, 9, 20}, {10, 10, 20, 9}, {50, 50, 10, 10}, {300, 0, 0, 199}};
    for (Rect r : empties) {
        test::fresh_machine();
        pc::machine().set_mode(pc::kModeVga320x200);
        kel::select_page(1);
        kel::clear_page(3);
        const auto pages = all_pages();
        kel::draw_frame(r.x1, r.y1, r.x2, r.y2, 9);
        kel::fill_rect(r.x1, r.y1, r.x2, r.y2, 9);
        kel::show_rect(r.x1, r.y1, r.x2, r.y2);
        uint8_t buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), 0xAA);
        kel::grab_rect(r.x1, r.y1, r.x2, r.y2, buffer);
        EXPECT_EQ(all_pages(), pages) << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2;
        for (int i = 0; i < kel::kPageBytes; ++i) ASSERT_EQ(pc::machine().frame_buffer()[i], 0);
        for (uint8_t b : buffer) EXPECT_EQ(b, 0xAA);
    }
}

// Each operation with rectangles reaching past every edge changes only what lies on page 1
// (and, for show_rect, the screen), exactly as if the rectangle had been cut to the page.
TEST(Pages, RectanglesPastTheEdgesAreCutToThePage) {
    const Rect rects[] = {
        {-5, -3, 4, 2},       {315, 195, 330, 210},           {-100, 50, 400, 60},
        {100, -50, 110, 300}, {-32768, -32768, 32767, 32767}, {319, 199, 319, 199}};
    for (Rect r : rects) {
        SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2);
        test::fresh_machine();
        pc::machine().set_mode(pc::kModeVga320x200);
        kel::select_page(1);
        kel::fill_rect(r.x1, r.y1, r.x2, r.y2, 9);
        kel::draw_frame(r.x1, r.y1, r.x2, r.y2, 8);
        kel::show_rect(r.x1, r.y1, r.x2, r.y2);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool in = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
                const bool edge = in && (y == r.y1 || y == r.y2 || x == r.x1 || x == r.x2);
                const uint8_t want = edge ? 8 : in ? 9 : 0;
                ASSERT_EQ(kel::pages[0][320 * y + x], want) << x << "," << y;
                ASSERT_EQ(pc::machine().frame_buffer()[320 * y + x], want) << x << "," << y;
            }
        }
        for (int p = 1; p < 4; ++p)
            for (int i = 0; i < kel::kPageBytes; ++i) ASSERT_EQ(kel::pages[p][i], 0) << p;
    }
}

// A grab lays the rectangle out at its full width; what lies off the page reads as 0, and
// a buffer too small for the rectangle is filled to its end and no further.
TEST(Pages, GrabsFillTheirBufferRowByRowAndStopAtItsEnd) {
    test::fresh_machine();
    kel::select_page(2);
    for (int i = 0; i < kel::kPageBytes; ++i) kel::pages[1][i] = uint8_t(1 + i % 251);
    auto pixel = [](int x, int y) {
        return x < 0 || x > 319 || y < 0 || y > 199 ? 0 : 1 + (320 * y + x) % 251;
    };
    struct Case {
        Rect r;
        size_t buffer_size;
    };
    const Case cases[] = {{{110, 0, 209, 199}, 20000},
                          {{-3, -2, 4, 5}, 64},
                          {{315, 190, 324, 204}, 150},
                          {{0, 0, 19, 19}, 100},
                          {{300, 10, 339, 11}, 79}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.buffer_size);
        std::vector<uint8_t> buffer(k.buffer_size + 8, 0xEE);
        kel::grab_rect(k.r.x1, k.r.y1, k.r.x2, k.r.y2,
                       std::span<uint8_t>(buffer.data(), k.buffer_size));
        const int w = k.r.x2 - k.r.x1 + 1;
        for (size_t i = 0; i < k.buffer_size; ++i) {
            const int x = k.r.x1 + int(i) % w, y = k.r.y1 + int(i) / w;
            const bool inside = y <= k.r.y2;
            ASSERT_EQ(buffer[i], inside ? pixel(x, y) : 0xEE) << i;
        }
        for (size_t i = k.buffer_size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE);
    }
    // And the grab of the well area puts back byte for byte.
    std::vector<uint8_t> well(20000);
    kel::grab_rect(110, 0, 209, 199, well);
    const auto before = all_pages();
    kel::fill_rect(110, 0, 209, 199, 0);
    kel::put_image(110, 0, 100, 200, well);
    EXPECT_EQ(all_pages(), before);
}

} // namespace
