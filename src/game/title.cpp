// The title sequence: the sliding and fading credits, the title word built from falling
// blocks, and the attract loop that alternates the title and the table.
#include "data/assets.h"
#include "display/page.h"
#include "display/palette.h"
#include "display/text.h"
#include "game/game.h"
#include "sound/clock.h"
#include "sound/keys.h"
#include "sound/tone.h"

namespace kel {

namespace {

// The three letters of the title on a grid of 11 x 5 cells; '#' holds a block. The K's
// arms meet its stem on the middle row, so that it cannot be read as an H.
// clang-format off
constexpr const char* kLogo[5] = {
    "#.#.###.#..",
    "##..#...#..",
    "#...##..#..",
    "##..#...#..",
    "#.#.###.###",
};
// clang-format on
constexpr int kLogoColumns = 11;
constexpr int kLogoRows = 5;

// The key test of the credits: a waiting key is read, dropped, and ends them.
bool key_pressed() {
    if (!key_waiting()) return false;
    read_key();
    return true;
}

// One fade step: the palette writes inside a retrace, then the key test and a short wait.
template <typename Write> bool fade_step(Write write) {
    wait_retrace();
    write();
    enable_interrupts();
    if (key_pressed()) return true;
    delay(5);
    return false;
}

} // namespace

void play_credits() {
    select_page(1);
    clear_page(0);
    set_palette_entry(14, 63, 63, 0);
    draw_text(14, 100, 95, "HALMEROS");
    show_page();
    delay(1000);

    for (int16_t i = 5; i <= 95; i = int16_t(i + 5)) {
        fill_rect(20, i, 89, int16_t(i + 9), 0);
        draw_text(14, 20, i, "TORVANE");
        fill_rect(190, int16_t(190 - i), 299, int16_t(199 - i), 0);
        draw_text(14, 190, int16_t(190 - i), "QUENTARILLE");
        show_rect(20, int16_t(i - 5), 89, int16_t(i + 9));
        show_rect(190, int16_t(190 - i), 299, int16_t(204 - i));
        if (i != 95) {
            fill_rect(20, int16_t(i - 5), 89, int16_t(i + 4), 0);
            fill_rect(190, int16_t(195 - i), 299, int16_t(204 - i), 0);
        }
        if (key_pressed()) return;
        delay(50);
    }

    set_palette_entry(15, 0, 0, 0);
    draw_text(15, 100, 115, "PRESENTS");
    show_rect(100, 115, 179, 124);
    for (int16_t v = 0; v <= 63; ++v)
        if (fade_step([v] { set_palette_entry(15, v, v, 0); })) return;
    delay(1000);
    for (int16_t v = 63; v >= 0; --v) {
        if (fade_step([v] {
                set_palette_entry(15, v, v, 0);
                set_palette_entry(14, v, v, 0);
            }))
            return;
    }

    fill_rect(0, 0, 319, 199, 0);
    show_page();
    set_palette_entry(15, 0, 0, 0);
    set_palette_entry(14, int16_t(palette.entry[14][0]), int16_t(palette.entry[14][1]),
                      int16_t(palette.entry[14][2]));
    draw_text(15, 115, 85, "A GAME BY");
    draw_text(15, 100, 105, "JARO WENTLIK");
    show_page();
    for (int16_t v = 0; v <= 63; ++v)
        if (fade_step([v] { set_palette_entry(15, v, 0, 0); })) return;
    delay(1000);
    for (int16_t v = 63; v >= 0; --v)
        if (fade_step([v] { set_palette_entry(15, v, 0, 0); })) return;
}

void build_title_logo() {
    for (int r = kLogoRows - 1; r >= 0; --r) {
        const int16_t final_y = int16_t(30 + 20 * r);
        for (int16_t i = 5; i <= final_y; i = int16_t(i + 5)) {
            for (int c = 0; c < kLogoColumns; ++c) {
                if (kLogo[r][c] != '#') continue;
                const int16_t x = int16_t(60 + 20 * c);
                fill_rect(x, int16_t(i - 5), int16_t(x + 19), int16_t(i - 1), 0);
            }
            for (int c = 0; c < kLogoColumns; ++c)
                if (kLogo[r][c] == '#') put_image(int16_t(60 + 20 * c), i, 20, 20, block_images[1]);
            for (int c = 0; c < kLogoColumns; ++c) {
                if (kLogo[r][c] != '#') continue;
                const int16_t x = int16_t(60 + 20 * c);
                show_rect(x, int16_t(i - 5), int16_t(x + 19), int16_t(i + 19));
            }
            delay(100);
        }
        for (int k = 0; k < 4; ++k) {
            tone(50, 1);
            tone(80, 1);
        }
    }
    set_palette_entry(15, 63, 63, 63);
    draw_text(15, 150, 140, "NEO");
    show_page();
}

void run_attract_loop() {
    select_page(2);
    show_high_scores();
    select_page(1);
    int shown = 0;
    for (;;) {
        show_page();
        const uint8_t k = wait_key(5000);
        if (shown == 0) {
            select_page(2);
            shown = 1;
        } else {
            select_page(1);
            shown = 0;
        }
        if (k != 0) return;
    }
}

void run_title() {
    play_credits();
    read_palette_file();
    select_page(1);
    clear_page(0);
    show_page();
    load_palette();
    build_title_logo();
    run_attract_loop();
}

} // namespace kel
