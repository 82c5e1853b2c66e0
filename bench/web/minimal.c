// The floor the browser page is measured against: a minimal Emscripten canvas page. It
// shows a 320x200 picture of palette indices on a canvas that the browser scales to the
// same 4:3 box as the game's, from a main loop woken once a timer tick (18.2 times a
// second, as the game's clock steps); while "playing" the picture changes at every tick,
// while idle it does not change.
#include <emscripten.h>
#include <stdint.h>

#define W 320
#define H 200
#define PIT_HZ 1193180.0
#define PIT_TICK 65536.0

static uint8_t pixels[W * H];
static uint32_t rgba[W * H];
static uint32_t palette[256];
static double start_ms;
static long shown_tick = -1;

// clang-format off
EM_JS(void, show, (const uint32_t* picture), {
    var canvas = document.getElementById('screen');
    if (!canvas.image) {
        canvas.context = canvas.getContext('2d', { alpha: false });
        canvas.image = canvas.context.createImageData(320, 200);
    }
    canvas.image.data.set(HEAPU8.subarray(picture, picture + 320 * 200 * 4));
    canvas.context.putImageData(canvas.image, 0, 0);
    if (window.firstPictureMs === undefined) window.firstPictureMs = performance.now();
});
EM_JS(int, playing, (), { return window.benchPlaying ? 1 : 0; });
// clang-format on

static void frame(void) {
    long tick = (long)((emscripten_get_now() - start_ms) / 1000.0 * PIT_HZ / PIT_TICK);
    if (tick == shown_tick || (shown_tick >= 0 && !playing())) return;
    shown_tick = tick;
    // A block that moves and a palette that turns, as the game's play does.
    for (int i = 0; i < 256; ++i) {
        uint32_t v = (uint32_t)(i + tick) & 255;
        palette[i] = 0xFF000000u | v << 16 | (255 - v) << 8 | v;
    }
    int x0 = (int)(tick * 5 % (W - 20));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pixels[y * W + x] = (uint8_t)(x >= x0 && x < x0 + 20 && y >= 90 && y < 110 ? 200 : y);
    for (int i = 0; i < W * H; ++i) rgba[i] = palette[pixels[i]];
    show(rgba);
}

int main(void) {
    start_ms = emscripten_get_now();
    emscripten_set_main_loop(frame, 0, 0);
    emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, (int)(1000.0 * PIT_TICK / PIT_HZ));
    return 0;
}
