// The floor for presenting: the least an SDL2 program can do to show a 320x200 paletted
// picture that changes every timer tick. Each tick it turns the indexed picture into
// colours straight in a streaming texture, and copies that texture once, directly, to the
// largest 4:3 rectangle of the window. It picks its renderer as the game does (a driver
// named by SDL_RENDER_DRIVER, else accelerated with vsync, else software) and writes what
// it cost to a small JSON file, for bench/run.py to set beside the game's own figures.
//
// Usage: present_ref (--size WxH | --fullscreen) --ticks N --stats FILE
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr uint64_t kTickNs = 65536ull * 1000000000ull / 1193180ull; // one BIOS timer tick

double process_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

uint64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

int usage() {
    std::fprintf(stderr, "usage: present_ref (--size WxH | --fullscreen) --ticks N --stats FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int w = 640, h = 480;
    bool fullscreen = false;
    long ticks = 273;
    const char* stats_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 1 || h < 1) return usage();
        } else if (!std::strcmp(argv[i], "--fullscreen")) {
            fullscreen = true;
        } else if (!std::strcmp(argv[i], "--ticks") && i + 1 < argc) {
            ticks = std::atol(argv[++i]);
        } else if (!std::strcmp(argv[i], "--stats") && i + 1 < argc) {
            stats_path = argv[++i];
        } else {
            return usage();
        }
    }
    if (!stats_path || ticks < 1) return usage();

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present_ref: %s\n", SDL_GetError());
        return 1;
    }
    // Fullscreen is a borderless window over the whole display, as the game makes it where no
    // window manager would carry out a fullscreen request (a bare X server): there SDL's own
    // would keep the window at its size and only pretend to cover the display.
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen ? SDL_WINDOW_BORDERLESS : 0);
    SDL_Rect display{0, 0, w, h};
    if (fullscreen) SDL_GetDisplayBounds(0, &display);
    SDL_Window* window =
        SDL_CreateWindow("KEL reference", fullscreen ? display.x : int(SDL_WINDOWPOS_CENTERED),
                         fullscreen ? display.y : int(SDL_WINDOWPOS_CENTERED),
                         fullscreen ? display.w : w, fullscreen ? display.h : h, flags);
    SDL_Renderer* renderer =
        window
            ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
            : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer
                               ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                   SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                               : nullptr;
    if (!texture) {
        std::fprintf(stderr, "present_ref: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);

    // A picture whose every pixel changes colour each tick, as the game's palette
    // animation makes it look to a renderer.
    static uint8_t picture[kWidth * kHeight];
    for (int i = 0; i < kWidth * kHeight; ++i) picture[i] = uint8_t(i * 7 + i / kWidth);
    uint32_t palette[256];

    double cpu0 = 0, present_cpu_s = 0;
    uint64_t wall0 = 0, due = 0;
    long presents = 0;
    for (long t = 0; t < ticks; ++t) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        double before = process_cpu_s();
        for (int i = 0; i < 256; ++i) {
            uint32_t v = uint32_t(i + t) & 255;
            palette[i] = 0xFF000000u | v << 16 | (255 - v) << 8 | (v * 3 & 255);
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
            for (int y = 0; y < kHeight; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
                const uint8_t* src = picture + y * kWidth;
                for (int x = 0; x < kWidth; ++x) row[x] = palette[src[x]];
            }
            SDL_UnlockTexture(texture);
        }
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
        SDL_Rect dest{0, 0, out_w, out_w * 3 / 4};
        if (dest.h > out_h) dest = {0, 0, out_h * 4 / 3, out_h};
        dest.x = (out_w - dest.w) / 2;
        dest.y = (out_h - dest.h) / 2;
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &dest);
        SDL_RenderPresent(renderer);
        if (t > 0) present_cpu_s += process_cpu_s() - before;
        ++presents;
        if (t == 0) {
            // Counted from the first picture on, as the game counts from its first tick.
            cpu0 = process_cpu_s();
            wall0 = due = now_ns();
        }
        due += kTickNs;
        uint64_t now = now_ns();
        if (due > now) SDL_Delay(Uint32((due - now) / 1000000));
    }
    double cpu_s = process_cpu_s() - cpu0;
    double wall_s = double(now_ns() - wall0) * 1e-9;

    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    std::FILE* f = std::fopen(stats_path, "w");
    if (!f) return 1;
    std::fprintf(f,
                 "{\"renderer\":\"%s\",\"output\":\"%dx%d\",\"wall_s\":%.3f,\"cpu_s\":%.4f,"
                 "\"present_cpu_s\":%.4f,\"presents\":%ld}\n",
                 info.name ? info.name : "none", out_w, out_h, wall_s, cpu_s, present_cpu_s,
                 presents - 1);
    std::fclose(f);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
