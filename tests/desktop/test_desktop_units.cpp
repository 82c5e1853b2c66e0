// The desktop host's parts that need no display: picture geometry, key translation and the
// keyboard's events, the controller's stick and repeat, the tick-by-tick sound stream, the
// clocks and probes, and where an installed game finds its data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/desktop/gamepad.h"
#include "platform/desktop/keyboard.h"
#include "platform/desktop/keymap.h"
#include "platform/desktop/layout.h"
#include "platform/desktop/probes.h"
#include "platform/desktop/scaler.h"
#include "platform/desktop/tick_audio.h"
#include "platform/desktop/title.h"
#include "platform/desktop/wall_clock.h"
#include "platform/host/data_dir.h"
#include "platform/host/xdg_dirs.h"

namespace {

namespace fs = std::filesystem;
using desktop::BiosKey;

// --- geometry ---------------------------------------------------------------------------

TEST(Layout, PictureKeepsItsShapeCentredWithBlackBars) {
    struct Case {
        int out_w, out_h;
        bool square;
        desktop::Rect want;
    } cases[] = {
        {640, 480, false, {0, 0, 640, 480}},       // exact 4:3
        {1920, 1080, false, {240, 0, 1440, 1080}}, // pillar-boxed
        {800, 800, false, {0, 100, 800, 600}},     // letter-boxed
        {641, 481, false, {0, 0, 641, 480}},       // odd sizes stay inside
        {640, 400, true, {0, 0, 640, 400}},        // square pixels: 16:10
        {1920, 1080, true, {96, 0, 1728, 1080}},   {0, 480, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        desktop::Rect r = desktop::fit_picture(c.out_w, c.out_h, c.square);
        EXPECT_EQ(r.x, c.want.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.y, c.want.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.w, c.want.w) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.h, c.want.h) << c.out_w << "x" << c.out_h;
        EXPECT_LE(r.x + r.w, c.out_w);
        EXPECT_LE(r.y + r.h, c.out_h);
    }
}

TEST(Layout, IntegerScalingTakesTheLargestWholeFactorsThatFit) {
    struct Case {
        int out_w, out_h;
        bool square;
        desktop::Rect want; // (fx, fy) in the comment
    } cases[] = {
        {1600, 1200, false, {0, 0, 1600, 1200}},    // 5 x 6: exactly 4:3
        {1920, 1080, false, {320, 40, 1280, 1000}}, // 4 x 5
        {1280, 1024, false, {0, 12, 1280, 1000}},   // 4 x 5
        {960, 720, false, {0, 60, 960, 600}},       // 3 x 3 (2.5 to the nearest)
        {640, 480, false, {0, 40, 640, 400}},       // 2 x 2
        {2560, 1440, false, {320, 20, 1920, 1400}}, // 6 x 7
        {700, 1300, false, {30, 450, 640, 400}},    // a narrow one: 2 x 2, each larger too wide
        {1920, 1080, true, {160, 40, 1600, 1000}},  // 5 x 5
        {959, 600, true, {159, 100, 640, 400}},     // 3 would need 960
        {319, 199, false, {27, 0, 265, 199}},       // not even 1 x 1: the fit
    };
    for (const Case& c : cases) {
        desktop::Rect r = desktop::fit_picture(c.out_w, c.out_h, c.square, host::Scaling::Integer);
        EXPECT_EQ(r.x, c.want.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.y, c.want.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.w, c.want.w) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.h, c.want.h) << c.out_w << "x" << c.out_h;
    }
}

TEST(Layout, UpscaleCoversTheDestinationWithWholeFactors) {
    struct Case {
        int w, h;
        desktop::Factors want;
    } cases[] = {
        {640, 480, {2, 3}}, // rows 2.4 screen pixels tall: enlarge 3x, blend down
        {1280, 960, {4, 5}},  {320, 200, {1, 1}},
        {1440, 1080, {5, 6}}, {100000, 100000, {16, 16}}, // capped
    };
    for (const Case& c : cases) {
        desktop::Factors f = desktop::upscale_factors({0, 0, c.w, c.h});
        EXPECT_EQ(f.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(f.y, c.want.y) << c.w << "x" << c.h;
    }
}

TEST(Layout, OnlyAGpuDrawsThePictureTwice) {
    struct Case {
        const char* renderer;
        const char* gl;
        desktop::PresentPath path;
    };
    const Case cases[] = {
        {"software", nullptr, desktop::PresentPath::CpuScaled},
        {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", desktop::PresentPath::CpuScaled},
        {"opengl", "softpipe", desktop::PresentPath::CpuScaled},
        {"opengles2", "Mesa swrast", desktop::PresentPath::CpuScaled},
        {"opengl", "GDI Generic", desktop::PresentPath::CpuScaled},
        {"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", desktop::PresentPath::TwoPasses},
        {"opengl", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)",
         desktop::PresentPath::TwoPasses},
        {"direct3d11", nullptr, desktop::PresentPath::TwoPasses},
        {"metal", nullptr, desktop::PresentPath::TwoPasses},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::present_path_for(c.renderer, c.gl), c.path)
            << c.renderer << " / " << (c.gl ? c.gl : "-");
}

// What a GPU's two passes make of a picture, written out the long way: the whole-factor
// enlargement as an image of its own, then each pixel of the place sampled from it with
// linear filtering and clamped edges.
std::vector<uint32_t> two_passes(const std::vector<uint32_t>& src, int sw, int sh, int w, int h) {
    desktop::Factors f = desktop::upscale_factors({0, 0, w, h}, sw, sh);
    const int iw = sw * f.x, ih = sh * f.y;
    std::vector<uint32_t> big(size_t(iw) * size_t(ih));
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x)
            big[size_t(y * iw + x)] = src[size_t((y / f.y) * sw + x / f.x)];
    auto channel = [](uint32_t c, int k) { return double((c >> (8 * k)) & 255); };
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        double v = (y + 0.5) * ih / h - 0.5;
        int y0 = int(std::floor(v));
        double ty = v - y0;
        int ya = std::clamp(y0, 0, ih - 1), yb = std::clamp(y0 + 1, 0, ih - 1);
        for (int x = 0; x < w; ++x) {
            double u = (x + 0.5) * iw / w - 0.5;
            int x0 = int(std::floor(u));
            double tx = u - x0;
            int xa = std::clamp(x0, 0, iw - 1), xb = std::clamp(x0 + 1, 0, iw - 1);
            uint32_t c = 0;
            for (int k = 0; k < 4; ++k) {
                double top = channel(big[size_t(ya * iw + xa)], k) * (1 - tx) +
                             channel(big[size_t(ya * iw + xb)], k) * tx;
                double bottom = channel(big[size_t(yb * iw + xa)], k) * (1 - tx) +
                                channel(big[size_t(yb * iw + xb)], k) * tx;
                c |= uint32_t(std::lround(top * (1 - ty) + bottom * ty)) << (8 * k);
            }
            out[size_t(y * w + x)] = c;
        }
    }
    return out;
}

// The CPU's enlargement against the two passes it stands for, at the window sizes the game
// meets (4:3 at 2, 4 and 6 times, 4:3 in a 1920x1080 screen, square pixels at whole and
// broken sizes, windows smaller than twice the picture): each pixel within two levels of
// them (the blends' rounding); and from twice the picture's size on, every pixel centre of
// the picture showing its own colour exactly, and the rows and columns of each source pixel
// all equally many, give or take the one blend between two.
TEST(Scaler, EnlargesAsTheTwoPassesDoCrispAndEven) {
    const int sw = 32, sh = 20; // a small picture keeps the long way quick; same rules
    std::vector<uint32_t> src(size_t(sw) * sh);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = 0xFF000000u | uint32_t(i * 2654435761u & 0xFFFFFFu); // neighbours all differ
    struct Place {
        int w, h;
    };
    for (Place p : {Place{64, 48}, Place{128, 96}, Place{192, 144}, Place{144, 108}, Place{96, 60},
                    Place{100, 63}, Place{33, 21}, Place{50, 37}}) {
        desktop::Scaler scaler;
        scaler.plan(sw, sh, p.w, p.h);
        std::vector<uint32_t> got(size_t(scaler.width()) * size_t(scaler.height()));
        scaler.scale(src.data(), got.data(), scaler.width());
        // What the renderer's nearest copy makes of an axis left at the source's size.
        auto at = [&](int x, int y) {
            int gx = scaler.width() == p.w ? x : x * sw / p.w;
            int gy = scaler.height() == p.h ? y : y * sh / p.h;
            return got[size_t(gy * scaler.width() + gx)];
        };
        std::vector<uint32_t> want = two_passes(src, sw, sh, p.w, p.h);
        int off = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                for (int k = 0; k < 4; ++k)
                    if (std::abs(int((at(x, y) >> (8 * k)) & 255) -
                                 int((want[size_t(y * p.w + x)] >> (8 * k)) & 255)) > 2)
                        ++off;
        EXPECT_EQ(off, 0) << p.w << "x" << p.h;
        // Below twice the picture's size a pixel of it may fall between two of the place's.
        if (p.w < 2 * sw || p.h < 2 * sh) continue;
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                ASSERT_EQ(at(int((x + 0.5) * p.w / sw), int((y + 0.5) * p.h / sh)),
                          src[size_t(y * sw + x)])
                    << p.w << "x" << p.h << " at " << x << "," << y;
        for (const desktop::Scaler::Axis* axis : {&scaler.x_axis(), &scaler.y_axis()}) {
            std::vector<int> pure(axis == &scaler.x_axis() ? sw : sh, 0);
            for (size_t i = 0; i < axis->first.size(); ++i) {
                if (!axis->weight[i]) ++pure[axis->first[i]];
                // A blend is only ever between neighbours.
                EXPECT_LE(axis->second[i] - axis->first[i], 1);
            }
            auto [lo, hi] = std::minmax_element(pure.begin(), pure.end());
            EXPECT_GE(*lo, 1) << p.w << "x" << p.h;
            EXPECT_LE(*hi - *lo, 1) << p.w << "x" << p.h;
        }
    }
}

TEST(Layout, DefaultScaleIsTheLargestThatFitsComfortably) {
    EXPECT_EQ(desktop::default_scale(1920, 1040, false), 3); // 960x720; 4 would be 960 tall
    EXPECT_EQ(desktop::default_scale(3840, 2100, false), 7);
    EXPECT_EQ(desktop::default_scale(1920, 1040, true), 4); // 1280x800
    EXPECT_EQ(desktop::default_scale(300, 200, false), 1);  // never below 1
    desktop::Rect w = desktop::window_size(2, false);
    EXPECT_EQ(w.w, 640);
    EXPECT_EQ(w.h, 480);
}

// --- keys -------------------------------------------------------------------------------

TEST(Keymap, NamedKeysBecomeTheirBiosEntries) {
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        BiosKey want;
    } cases[] = {
        {SDLK_ESCAPE, 0, {27, 0x01}},
        {SDLK_RETURN, 0, {13, 0x1C}},
        {SDLK_KP_ENTER, 0, {13, 0x1C}},
        {SDLK_BACKSPACE, 0, {8, 0x0E}},
        {SDLK_TAB, 0, {9, 0x0F}},
        {SDLK_UP, 0, {0, 72}},
        {SDLK_LEFT, 0, {0, 75}},
        {SDLK_RIGHT, 0, {0, 77}},
        {SDLK_DOWN, 0, {0, 80}},
        {SDLK_PAGEUP, 0, {0, 73}},
        {SDLK_PAGEDOWN, 0, {0, 81}},
        {SDLK_HOME, 0, {0, 71}},
        {SDLK_END, 0, {0, 79}},
        {SDLK_INSERT, 0, {0, 82}},
        {SDLK_DELETE, 0, {0, 83}},
        {SDLK_F1, 0, {0, 59}},
        {SDLK_F10, 0, {0, 68}},
        {SDLK_KP_4, 0, {0, 75}}, // keypad without Num Lock
        {SDLK_RIGHT, KMOD_SHIFT, {0, 77}},
    };
    for (const Case& c : cases) {
        desktop::KeyPress p = desktop::map_key_down(c.sym, c.mod);
        EXPECT_TRUE(p.enters) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(p.action, desktop::HostAction::None) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(p.key.ascii, c.want.ascii) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(p.key.scan, c.want.scan) << SDL_GetKeyName(c.sym);
    }
}

TEST(Keymap, HostKeysAndPrintableKeysNeverEnterFromKeyEvents) {
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        desktop::HostAction action;
    } cases[] = {
        {SDLK_RETURN, KMOD_LALT, desktop::HostAction::ToggleFullscreen},
        {SDLK_KP_ENTER, KMOD_RALT, desktop::HostAction::ToggleFullscreen},
        {SDLK_F11, 0, desktop::HostAction::ToggleFullscreen},
        {SDLK_F12, 0, desktop::HostAction::SavePicture},
        {SDLK_F4, 0, desktop::HostAction::ToggleMute},
        {SDLK_F5, 0, desktop::HostAction::VolumeDown},
        {SDLK_F6, KMOD_SHIFT, desktop::HostAction::VolumeUp},
        {SDLK_q, 0, desktop::HostAction::None},     // comes as text
        {SDLK_SPACE, 0, desktop::HostAction::None}, // comes as text
        {SDLK_KP_4, KMOD_NUM, desktop::HostAction::None},
        {SDLK_LSHIFT, KMOD_LSHIFT, desktop::HostAction::None},
    };
    for (const Case& c : cases) {
        desktop::KeyPress p = desktop::map_key_down(c.sym, c.mod);
        EXPECT_FALSE(p.enters) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(p.action, c.action) << SDL_GetKeyName(c.sym);
    }
}

// The keys the help lists for the window are the keys the window keeps.
TEST(Keymap, TheHostKeysAreTheTables) {
    auto keycode = [](std::string_view name) -> SDL_Keycode {
        if (name == "Enter") return SDLK_RETURN;
        if (name.size() >= 2 && name[0] == 'F') return SDLK_F1 + (std::atoi(name.data() + 1) - 1);
        return SDLK_UNKNOWN;
    };
    const std::string help = host::keys_text();
    for (const host::HostKey& k : host::host_keys()) {
        SCOPED_TRACE(std::string(k.key));
        ASSERT_NE(keycode(k.key), SDLK_UNKNOWN);
        desktop::KeyPress p = desktop::map_key_down(keycode(k.key), k.with_alt ? KMOD_LALT : 0);
        EXPECT_EQ(p.action, k.action);
        EXPECT_FALSE(p.enters);
        const std::string label = (k.with_alt ? "Alt+" : "") + std::string(k.key);
        EXPECT_NE(help.find("  " + label + " "), std::string::npos) << help;
        EXPECT_NE(help.find(std::string(k.help)), std::string::npos) << help;
    }
    // The function keys the window leaves alone are the game's.
    for (SDL_Keycode sym : {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10})
        EXPECT_TRUE(desktop::map_key_down(sym, 0).enters) << SDL_GetKeyName(sym);
}

TEST(Keymap, TextInputGivesPrintableAsciiOnly) {
    std::vector<BiosKey> keys;
    desktop::map_text("qQ ~\xC3\xA9"
                      "1",
                      keys); // q Q space ~ e-acute 1
    std::vector<BiosKey> want = {{'q', 0}, {'Q', 0}, {32, 0x39}, {'~', 0}, {'1', 0}};
    EXPECT_EQ(keys, want);
    keys.clear();
    desktop::map_text("\t\x7F", keys);
    EXPECT_TRUE(keys.empty());
    desktop::map_text(nullptr, keys);
    EXPECT_TRUE(keys.empty());
}

TEST(Keymap, ControllerPlaysNamesAndQuits) {
    struct Case {
        uint8_t button;
        bool maps;
        BiosKey want;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, {0, 75}},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true, {0, 77}},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, true, {0, 80}},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, true, {0, 72}},
        {SDL_CONTROLLER_BUTTON_A, true, {0, 80}},
        {SDL_CONTROLLER_BUTTON_START, true, {27, 0x01}},
        {SDL_CONTROLLER_BUTTON_B, true, {13, 0x1C}},
        {SDL_CONTROLLER_BUTTON_BACK, true, {'q', 0}},
        {SDL_CONTROLLER_BUTTON_X, false, {}},
        {SDL_CONTROLLER_BUTTON_Y, false, {}},
        {SDL_CONTROLLER_BUTTON_GUIDE, false, {}},
        {SDL_CONTROLLER_BUTTON_MAX, false, {}},
        {255, false, {}},
    };
    const desktop::PadMap map;
    for (const Case& c : cases) {
        BiosKey k;
        EXPECT_EQ(map.key_of(c.button, k), c.maps) << int(c.button);
        if (c.maps) {
            EXPECT_EQ(k, c.want) << int(c.button);
        }
    }
}

// The settings name the buttons by SDL's own names, and give each any key of the game.
TEST(Keymap, TheControllersButtonsAreTheSettings) {
    for (const host::PadButton& b : host::pad_buttons())
        EXPECT_NE(SDL_GameControllerGetButtonFromString(std::string(b.name).c_str()),
                  SDL_CONTROLLER_BUTTON_INVALID)
            << b.name;
    host::PadKeys keys = host::default_pad_keys();
    auto set = [&](const char* button, const char* key) {
        for (size_t i = 0; i < host::kPadButtons; ++i)
            if (host::pad_buttons()[i].name == button) keys[i] = key;
    };
    set("x", "Space");
    set("a", "none");
    set("leftshoulder", "K");
    const desktop::PadMap map(keys);
    BiosKey k;
    ASSERT_TRUE(map.key_of(SDL_CONTROLLER_BUTTON_X, k));
    EXPECT_EQ(k, (BiosKey{32, 0x39}));
    EXPECT_FALSE(map.key_of(SDL_CONTROLLER_BUTTON_A, k));
    ASSERT_TRUE(map.key_of(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, k));
    EXPECT_EQ(k, (BiosKey{'K', 0}));
    ASSERT_TRUE(map.key_of(SDL_CONTROLLER_BUTTON_B, k)) << "the others as they were";
    EXPECT_EQ(k, (BiosKey{13, 0x1C}));
    // The stick stays the arrows whatever the D-pad's buttons give.
    set("dpleft", "none");
    desktop::Gamepad pad(keys);
    desktop::KeyQueue queue;
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    e.caxis.value = -30000;
    pad.handle(e, queue);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.front().key, (BiosKey{0, 75}));
}

SDL_Event key_event(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, uint32_t at_ms,
                    uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    e.key.timestamp = at_ms;
    return e;
}

SDL_Event key_down(SDL_Keycode sym, uint16_t mod = 0, bool repeat = false) {
    return key_event(SDL_KEYDOWN, sym, SDL_SCANCODE_UNKNOWN, 1000, mod, repeat);
}

SDL_Event text_input(const char* text, uint32_t at_ms = 2000) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    e.text.timestamp = at_ms;
    return e;
}

// One event at a time, as the desktop sends them.
TEST(Keyboard, GameKeysEnterHostKeysActOncePerPressOtherEventsPass) {
    struct Case {
        const char* what;
        SDL_Event event;
        bool handled;
        desktop::HostAction action;
        std::vector<BiosKey> keys;
        uint32_t timestamp_ms;
    } cases[] = {
        {"F11", key_down(SDLK_F11), true, desktop::HostAction::ToggleFullscreen, {}, 0},
        {"F11 held", key_down(SDLK_F11, 0, true), true, desktop::HostAction::None, {}, 0},
        {"Alt+Enter",
         key_down(SDLK_RETURN, KMOD_LALT),
         true,
         desktop::HostAction::ToggleFullscreen,
         {},
         0},
        {"F12", key_down(SDLK_F12), true, desktop::HostAction::SavePicture, {}, 0},
        {"F12 held", key_down(SDLK_F12, 0, true), true, desktop::HostAction::None, {}, 0},
        {"Left", key_down(SDLK_LEFT), true, desktop::HostAction::None, {{0, 75}}, 1000},
        {"Enter", key_down(SDLK_RETURN), true, desktop::HostAction::None, {{13, 0x1C}}, 1000},
        {"q comes as text", key_down(SDLK_q), true, desktop::HostAction::None, {}, 0},
        {"text",
         text_input("q 7"),
         true,
         desktop::HostAction::None,
         {{'q', 0}, {32, 0x39}, {'7', 0}},
         2000},
        {"a mouse", SDL_Event{SDL_MOUSEMOTION}, false, desktop::HostAction::None, {}, 0},
    };
    for (host::KeyRepeatMode mode : {host::KeyRepeatMode::Pc, host::KeyRepeatMode::System}) {
        for (const Case& c : cases) {
            desktop::Keyboard keyboard(mode);
            desktop::KeyQueue queue;
            desktop::HostAction action = desktop::HostAction::SavePicture;
            EXPECT_EQ(keyboard.handle(c.event, queue, action), c.handled) << c.what;
            EXPECT_EQ(action, c.action) << c.what;
            std::vector<BiosKey> keys;
            for (const desktop::TimedKey& k : queue) {
                keys.push_back(k.key);
                EXPECT_EQ(k.timestamp_ms, c.timestamp_ms) << c.what;
            }
            EXPECT_EQ(keys, c.keys) << c.what;
        }
    }
}

// A script of events and polls, and the keys each step enters.
struct KeyStep {
    const char* what;
    SDL_Event event; // SDL_FIRSTEVENT: a poll at `poll_ms` instead
    uint32_t poll_ms;
    std::vector<BiosKey> keys;
};

KeyStep poll_at(uint32_t ms, std::vector<BiosKey> keys = {}) {
    return {"poll", SDL_Event{SDL_FIRSTEVENT}, ms, std::move(keys)};
}

void play(desktop::Keyboard& keyboard, const std::vector<KeyStep>& steps) {
    for (const KeyStep& s : steps) {
        desktop::KeyQueue queue;
        if (s.event.type == SDL_FIRSTEVENT) {
            keyboard.poll(queue, s.poll_ms);
        } else {
            desktop::HostAction action;
            keyboard.handle(s.event, queue, action);
        }
        std::vector<BiosKey> keys;
        for (const desktop::TimedKey& k : queue) keys.push_back(k.key);
        EXPECT_EQ(keys, s.keys) << s.what << " " << s.poll_ms;
    }
}

const BiosKey kLeft{0, 75}, kRight{0, 77}, kBigK{'K', 0};

SDL_Event down(SDL_Keycode sym, SDL_Scancode sc, uint32_t ms, bool repeat = false) {
    return key_event(SDL_KEYDOWN, sym, sc, ms, 0, repeat);
}
SDL_Event up(SDL_Keycode sym, SDL_Scancode sc, uint32_t ms) {
    return key_event(SDL_KEYUP, sym, sc, ms);
}

TEST(Keyboard, AHeldKeyRepeatsAsAPcKeyboardsAndTheDesktopsRepeatsAreIgnored) {
    desktop::Keyboard keyboard(host::KeyRepeatMode::Pc);
    const SDL_Scancode left = SDL_SCANCODE_LEFT, right = SDL_SCANCODE_RIGHT, k = SDL_SCANCODE_K;
    play(keyboard, {
                       {"Left down", down(SDLK_LEFT, left, 1000), 0, {kLeft}},
                       {"desktop's repeat", down(SDLK_LEFT, left, 1300, true), 0, {}},
                       poll_at(1499),
                       poll_at(1500, {kLeft}), // 500 ms after the press
                       poll_at(1550),
                       poll_at(1591),
                       poll_at(1592, {kLeft}), // 91.7 ms later
                       poll_at(1640),
                       // A repeat due before the key came up still enters; none after it.
                       {"Left up", up(SDLK_LEFT, left, 1700), 0, {kLeft}},
                       poll_at(3000),
                       // A printable key repeats the character it typed; the desktop's repeat of it
                       // and the text that repeat sends are not presses.
                       {"K down", down(SDLK_k, k, 4000), 0, {}},
                       {"K typed", text_input("K", 4000), 0, {kBigK}},
                       {"desktop's repeat", down(SDLK_k, k, 4400, true), 0, {}},
                       {"its text", text_input("K", 4400), 0, {}},
                       poll_at(4500, {kBigK}),
                       // Shift going down does not stop it; another key does, and repeats itself.
                       {"Shift", down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 4550), 0, {}},
                       poll_at(4592, {kBigK}),
                       {"Right down", down(SDLK_RIGHT, right, 4600), 0, {kRight}},
                       poll_at(5000),
                       {"K up", up(SDLK_k, k, 5050), 0, {}}, // not the key that repeats
                       poll_at(5100, {kRight}),
                       // A host key ends the repeat and acts once.
                       {"F12", down(SDLK_F12, SDL_SCANCODE_F12, 5150), 0, {}},
                       poll_at(6000),
                   });
    // Late by more than a period (the host was held up): one repeat, then on the press's
    // phase again, with no burst.
    play(keyboard, {
                       {"Left down", down(SDLK_LEFT, left, 10000), 0, {kLeft}},
                       poll_at(11000, {kLeft}),
                       poll_at(11050),
                       poll_at(11051, {kLeft}), // 10000 + 500 + 6 x 91.743
                   });
    // Losing the keyboard lets go of every key.
    keyboard.release_all();
    play(keyboard, {poll_at(20000)});
}

TEST(Keyboard, WithTheDesktopsRateItsRepeatsEnterAndNoneAreMade) {
    desktop::Keyboard keyboard(host::KeyRepeatMode::System);
    const SDL_Scancode left = SDL_SCANCODE_LEFT, k = SDL_SCANCODE_K;
    play(keyboard, {
                       {"Left down", down(SDLK_LEFT, left, 1000), 0, {kLeft}},
                       {"desktop's repeat", down(SDLK_LEFT, left, 1300, true), 0, {kLeft}},
                       poll_at(1600),
                       {"K down", down(SDLK_k, k, 2000), 0, {}},
                       {"K typed", text_input("K", 2000), 0, {kBigK}},
                       {"desktop's repeat", down(SDLK_k, k, 2300, true), 0, {}},
                       {"its text", text_input("K", 2300), 0, {kBigK}},
                       poll_at(5000),
                   });
}

// --- the window's title -----------------------------------------------------------------

TEST(Title, SaysWhatTheHostHasToSay) {
    struct Case {
        bool suspended, muted;
        int volume_shown;
        const char *screenshot, *want;
    } cases[] = {
        {false, false, -1, "", "KEL"},
        {true, false, -1, "", "KEL - suspended while the window has no focus"},
        {false, true, 30, "", "KEL - sound off - volume 30%"},
        {false, false, 0, "screenshot ~/Pictures/kel/kel-0001.png",
         "KEL - volume 0% - screenshot ~/Pictures/kel/kel-0001.png"},
    };
    for (const Case& c : cases) {
        desktop::TitleNews news;
        news.suspended = c.suspended;
        news.muted = c.muted;
        news.volume_shown = c.volume_shown;
        news.screenshot = c.screenshot;
        EXPECT_EQ(desktop::window_title(news), c.want);
    }
}

TEST(Title, PathsInTheHomeFolderAreShownFromTilde) {
    struct Case {
        const char *path, *home, *want;
    } cases[] = {
        {"/home/ann/Pictures/kel/kel-0001.png", "/home/ann", "~/Pictures/kel/kel-0001.png"},
        {"/home/ann/Pictures/a.png", "/home/ann/", "~/Pictures/a.png"},
        {"/home/anne/a.png", "/home/ann", "/home/anne/a.png"},
        {"/srv/a.png", "/home/ann", "/srv/a.png"},
        {"/srv/a.png", "/", "/srv/a.png"},
        {"/srv/a.png", "", "/srv/a.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(desktop::shown_path(c.path, c.home), c.want) << c.path;
}

// --- the controller ---------------------------------------------------------------------

TEST(StickDirection, TakesHoldPastOneDeflectionLetsGoInsideAnotherLargerWins) {
    using D = desktop::StickDirection;
    struct Step {
        int x, y;
        bool changed;
        D::Direction want;
    } steps[] = {
        {0, 0, false, D::None},
        {16000, 0, false, D::None}, // at the threshold is not past it
        {16001, 0, true, D::Right},
        {8001, 0, false, D::Right}, // held at the edge: no chatter
        {8000, 0, true, D::None},
        {-12000, 0, false, D::None},
        {-20000, 15000, true, D::Left},
        {-20000, 25000, true, D::Down},
        {-20000, -20000, true, D::Left}, // a tie is horizontal
        {0, -16001, true, D::Up},
        {3000, -8001, false, D::Up},
        {32767, 0, true, D::Right},
        {0, 32767, true, D::Down},
        {0, -32768, true, D::Up},
    };
    D stick;
    for (const Step& s : steps) {
        EXPECT_EQ(stick.update(s.x, s.y), s.changed) << s.x << "," << s.y;
        EXPECT_EQ(stick.direction(), s.want) << s.x << "," << s.y;
    }
}

TEST(KeyRepeat, TypematicRepeatsKeepThePhaseOfThePress) {
    const BiosKey left{0, 75}, down{0, 80};
    desktop::KeyRepeat repeat;
    EXPECT_FALSE(repeat.due(0));
    repeat.hold(left, 1000);
    EXPECT_FALSE(repeat.due(999)) << "before the press";
    EXPECT_FALSE(repeat.due(1499));
    EXPECT_EQ(repeat.due(1500), left);
    EXPECT_FALSE(repeat.due(1500)) << "one repeat a call";
    EXPECT_FALSE(repeat.due(1591));
    EXPECT_EQ(repeat.due(1592), left);
    repeat.release(down); // not the held key
    EXPECT_EQ(repeat.due(1684), left);
    repeat.hold(down, 2000); // a new key starts its own delay
    EXPECT_FALSE(repeat.due(2499));
    repeat.release(left);
    EXPECT_EQ(repeat.due(2500), down);
    repeat.release(down);
    EXPECT_FALSE(repeat.due(4000));
    // SDL's millisecond count wraps after 49 days; a hold across it goes on.
    repeat.hold(left, 0xFFFFFF00u);
    EXPECT_FALSE(repeat.due(0xFFFFFF00u + 499));
    EXPECT_EQ(repeat.due(0xFFFFFF00u + 500), left);
    repeat.release_all();
    EXPECT_FALSE(repeat.due(0xFFFFFF00u + 5000));
}

// Polled at the start of every tick (65536 / 1193180 s), whatever the phase of the press,
// and once more as the key comes up, a hold of D ms gives the typematic's count of repeats:
// one at 500 ms and one every 1/10.9 s after, up to D.
TEST(KeyRepeat, PolledAtTickStartsAHoldGivesThePcsCount) {
    const double tick_ms = 65536.0 * 1000 / 1193180;
    struct Case {
        double hold_ms;
        int repeats;
    } cases[] = {{499, 0}, {501, 1}, {1000, 6}, {2000, 17}, {5000, 50}};
    for (const Case& c : cases) {
        for (double phase : {0.0, 0.25, 0.5, 0.99}) {
            desktop::KeyRepeat repeat;
            const uint32_t press = 100000;
            repeat.hold({0, 80}, press);
            int repeats = 0;
            for (double t = press + phase * tick_ms; t < press + c.hold_ms; t += tick_ms)
                repeats += repeat.due(uint32_t(t)).has_value();
            repeats += repeat.due(uint32_t(press + c.hold_ms)).has_value();
            EXPECT_EQ(repeats, c.repeats) << c.hold_ms << " ms, phase " << phase;
        }
    }
}

SDL_Event pad_event(Uint32 type, int what, uint32_t at_ms, int value = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_CONTROLLERAXISMOTION) {
        e.caxis.axis = Uint8(what);
        e.caxis.value = Sint16(value);
    } else {
        e.cbutton.button = Uint8(what);
    }
    e.common.timestamp = at_ms;
    return e;
}

TEST(Gamepad, StickAndButtonsEnterArrowsThatRepeatWhileHeld) {
    desktop::Gamepad pad;
    desktop::KeyQueue keys;
    auto taken = [&] {
        std::vector<BiosKey> out;
        for (const desktop::TimedKey& k : keys) out.push_back(k.key);
        keys.clear();
        return out;
    };
    const BiosKey left{0, 75}, down{0, 80};
    using V = std::vector<BiosKey>;
    // The stick to the left: Left at once, again after the typematic delay, then every period.
    EXPECT_TRUE(pad.handle(
        pad_event(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTX, 1000, -30000), keys));
    EXPECT_EQ(taken(), V{left});
    pad.poll(keys, 1499);
    EXPECT_EQ(taken(), V{});
    pad.poll(keys, 1500);
    pad.poll(keys, 1592);
    EXPECT_EQ(taken(), (V{left, left}));
    // Other axes are not the stick; moving it within its hold enters nothing.
    pad.handle(pad_event(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_RIGHTX, 1600, 30000), keys);
    pad.handle(pad_event(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTY, 1600, 5000), keys);
    EXPECT_EQ(taken(), V{});
    // Centred: the repeat stops.
    pad.handle(pad_event(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTX, 2000, 0), keys);
    pad.poll(keys, 5000);
    EXPECT_EQ(taken(), V{});
    // A button: A is Down, entered at once with its event's time, repeating until let go;
    // letting go of another button does not stop it.
    pad.handle(pad_event(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A, 6000), keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front().timestamp_ms, 6000u);
    EXPECT_EQ(taken(), V{down});
    pad.handle(pad_event(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 6100), keys);
    pad.poll(keys, 6500);
    EXPECT_EQ(taken(), V{down});
    pad.handle(pad_event(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A, 7000), keys);
    pad.poll(keys, 8000);
    EXPECT_EQ(taken(), V{});
    // A button the game has no key for enters nothing; neither does a keyboard event.
    EXPECT_TRUE(
        pad.handle(pad_event(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_GUIDE, 9000), keys));
    EXPECT_FALSE(pad.handle(key_down(SDLK_RIGHT), keys));
    pad.poll(keys, 10000);
    EXPECT_EQ(taken(), V{});
}

// --- clocks and probes ------------------------------------------------------------------

TEST(WallClock, CountsBecomeMicrosecondsExactlyForAnyCount) {
    for (uint64_t per_s : {uint64_t(1000000000), uint64_t(3579545), uint64_t(1000)}) {
        for (uint64_t counts :
             {uint64_t(0), per_s - 1, per_s, per_s * 18447, uint64_t(1) << 62, ~uint64_t(0)}) {
            unsigned __int128 exact = (unsigned __int128)counts * 1000000 / per_s;
            EXPECT_EQ(desktop::counts_to_us(counts, per_s), uint64_t(exact))
                << counts << " at " << per_s;
        }
    }
    // Five hours and more of a nanosecond counter.
    EXPECT_EQ(desktop::counts_to_us(86400ull * 1000000000, 1000000000), 86400ull * 1000000);
}

TEST(KeyLatency, EachHostKeyCountsFromItsEventToThePictureAfterItWasRead) {
    desktop::KeyLatency keys;
    keys.read('x');           // a demo's key: not timed
    keys.entered(100, false); // a
    keys.entered(120, true);  // Left, read as 0 and 75
    keys.read('a');
    keys.shown(150);
    keys.read(0);
    keys.shown(160); // half an arrow read: nothing yet
    keys.read(75);
    keys.shown(200);
    keys.shown(250); // nothing new
    keys.entered(0xFFFFFFF0u, false);
    keys.read('b');
    keys.shown(0x10); // SDL's millisecond count wrapped in between
    EXPECT_EQ(keys.latencies_us(), (std::vector<uint64_t>{50000, 80000, 32000}));
}

// --- the sound stream -------------------------------------------------------------------

pc::SpeakerState tone(uint32_t divisor) {
    pc::SpeakerState s;
    s.sounding = true;
    s.divisor = divisor;
    return s;
}

// The stream as one synthesiser would render a timeline of spans.
struct Span {
    uint32_t frames;
    pc::SpeakerState state;
};
std::vector<int16_t> reference(const std::vector<Span>& spans) {
    host::SpeakerSynth synth;
    synth.set_volume(50);
    std::vector<int16_t> out;
    for (const Span& s : spans) {
        size_t at = out.size();
        out.resize(at + s.frames);
        synth.render(s.state, out.data() + at, s.frames);
    }
    return out;
}

std::vector<int16_t> render_in_chunks(desktop::TickAudio& audio, size_t total, size_t chunk) {
    std::vector<int16_t> out(total);
    for (size_t at = 0; at < total; at += chunk)
        audio.render(out.data() + at, std::min(chunk, total - at));
    return out;
}

TEST(TickAudio, TicksSoundAtTheirPositionsWhateverTheDeviceBuffer) {
    // Silence before the first tick, two ticks of different tones, a gap, one more tick.
    for (size_t chunk : {size_t(1), size_t(240), size_t(257), size_t(4096)}) {
        desktop::TickAudio audio;
        audio.set_volume(50);
        audio.push(300, 2637, tone(2000));
        audio.push(2937, 2636, tone(1193));
        audio.push(7000, 2637, tone(2000));
        std::vector<int16_t> got = render_in_chunks(audio, 10000, chunk);
        std::vector<int16_t> want = reference({{300, {}},
                                               {2637, tone(2000)},
                                               {2636, tone(1193)},
                                               {7000 - 5573, {}},
                                               {2637, tone(2000)},
                                               {10000 - 9637, {}}});
        EXPECT_EQ(got, want) << "device buffer of " << chunk;
        EXPECT_EQ(audio.position(), 10000);
        EXPECT_EQ(audio.queued(), 0u);
    }
}

TEST(TickAudio, LateTicksAreDroppedAndTheStreamCarriesOn) {
    desktop::TickAudio audio;
    audio.set_volume(50);
    std::vector<int16_t> first(1000);
    audio.render(first.data(), first.size());
    // Each push says how much of its tick comes too late to be heard.
    EXPECT_EQ(audio.push(0, 500, tone(2000)), 500u);   // wholly past: dropped
    EXPECT_EQ(audio.push(800, 400, tone(1500)), 200u); // its last 200 samples are to come
    EXPECT_EQ(audio.push(1200, 300, tone(1000)), 0u);
    std::vector<int16_t> got(600);
    audio.render(got.data(), got.size());
    std::vector<int16_t> want =
        reference({{1000, {}}, {200, tone(1500)}, {300, tone(1000)}, {100, {}}});
    EXPECT_EQ(got, std::vector<int16_t>(want.begin() + 1000, want.end()));
}

TEST(TickAudio, ARebasedTickReplacesWhatItOverlaps) {
    desktop::TickAudio audio;
    audio.set_volume(50);
    audio.push(0, 1000, tone(2000));
    audio.push(1000, 1000, tone(3000)); // overlapped whole by the re-based tick
    audio.push(600, 1000, tone(1000));
    std::vector<int16_t> got = render_in_chunks(audio, 2000, 333);
    EXPECT_EQ(got, reference({{600, tone(2000)}, {1000, tone(1000)}, {400, {}}}));
}

TEST(TickAudio, ClearSilencesAtOnceAndSkipOnlyMovesForward) {
    desktop::TickAudio audio;
    audio.set_volume(50);
    audio.push(0, 48000, tone(2000));
    std::vector<int16_t> buf(100);
    audio.render(buf.data(), buf.size());
    audio.clear();
    EXPECT_EQ(audio.queued(), 0u);
    audio.skip_to(50);
    EXPECT_EQ(audio.position(), 100);
    audio.skip_to(5000);
    EXPECT_EQ(audio.position(), 5000);
    // After the tail of the stopped tone has died away the stream is silent.
    std::vector<int16_t> tail(4800);
    audio.render(tail.data(), tail.size());
    for (size_t i = 2400; i < tail.size(); ++i) ASSERT_LE(std::abs(tail[i]), 1) << i;
}

// --- data folders -----------------------------------------------------------------------

class DataDirs : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("kel-datadir-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "cwd");
        fs::create_directories(root / "install");
        fs::create_directories(root / "home");
        write(root / "install" / "plate.kel", "installed");
        write(root / "install" / "hiscores.kel", "default table");
        in.current_dir = (root / "cwd").string();
        in.install_dir = (root / "install").string();
        in.home = (root / "home").string();
    }
    void TearDown() override { fs::remove_all(root); }
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    static std::string read(const fs::path& p) {
        std::ifstream f(p);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    fs::path root;
    host::DataDirInputs in;
    std::string note;
};

TEST_F(DataDirs, TheOptionDecidesBoth) {
    in.option = "/somewhere";
    host::DataDirs d = host::resolve_data_dirs(in, note);
    EXPECT_EQ(d.assets, "/somewhere");
    EXPECT_EQ(d.scores, "/somewhere");
    EXPECT_FALSE(fs::exists(root / "home" / ".local"));
}

TEST_F(DataDirs, ACurrentFolderWithTheGameIsUsed) {
    write(root / "cwd" / "plate.kel", "local");
    host::DataDirs d = host::resolve_data_dirs(in, note);
    EXPECT_EQ(d.assets, in.current_dir);
    EXPECT_EQ(d.scores, in.current_dir);
}

TEST_F(DataDirs, WithNoGameAnywhereTheCurrentFolderIsUsed) {
    fs::remove(root / "install" / "plate.kel");
    host::DataDirs d = host::resolve_data_dirs(in, note);
    EXPECT_EQ(d.assets, in.current_dir); // the game then says which file it misses
    EXPECT_EQ(d.scores, in.current_dir);
}

TEST_F(DataDirs, AnInstalledGameKeepsScoresInThePlayersFolder) {
    struct Case {
        const char* xdg;      // relative to root, or "" for unset
        const char* app_data; // likewise: Windows's application data folder
        fs::path want;
    } cases[] = {
        {"", "", fs::path("home") / ".local" / "share" / "kel"},
        {"xdg", "", fs::path("xdg") / "kel"},
        {"", "appdata", fs::path("appdata") / "kel"},
    };
    for (const Case& c : cases) {
        in.xdg_data_home = *c.xdg ? (root / c.xdg).string() : "";
        in.app_data = *c.app_data ? (root / c.app_data).string() : "";
        host::DataDirs d = host::resolve_data_dirs(in, note);
        EXPECT_EQ(d.assets, in.install_dir);
        EXPECT_EQ(fs::path(d.scores), root / c.want);
        EXPECT_EQ(read(root / c.want / "hiscores.kel"), "default table") << "first start";
        EXPECT_TRUE(note.empty()) << note;
        // A later start keeps the player's own table.
        write(root / c.want / "hiscores.kel", "my scores");
        host::resolve_data_dirs(in, note);
        EXPECT_EQ(read(root / c.want / "hiscores.kel"), "my scores");
    }
}

TEST_F(DataDirs, ATableBesideTheProgramKeepsTheScoresThere) {
    fs::create_directories(root / "game");
    in.game_dir = (root / "game").string();
    in.app_data = (root / "appdata").string();
    host::DataDirs d = host::resolve_data_dirs(in, note);
    EXPECT_EQ(fs::path(d.scores), root / "appdata" / "kel") << "no table beside it yet";

    write(root / "game" / "hiscores.kel", "carried along");
    d = host::resolve_data_dirs(in, note);
    EXPECT_EQ(d.assets, in.install_dir);
    EXPECT_EQ(d.scores, in.game_dir);
    EXPECT_EQ(read(root / "game" / "hiscores.kel"), "carried along");
}

TEST_F(DataDirs, AFolderThatCannotBeMadeIsReported) {
    write(root / "home" / ".local", "a file where a folder should be");
    host::DataDirs d = host::resolve_data_dirs(in, note);
    EXPECT_EQ(d.assets, in.install_dir);
    EXPECT_FALSE(note.empty());
}

TEST(XdgDirs, UserDirsNamesThePicturesFolderAsXdgUserDirsWritesIt) {
    struct Case {
        const char *text, *want;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ann/Pictures"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "/home/ann/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/pics\"", "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/home/ann/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ann"}, // xdg-user-dirs' way to turn one off
        {"XDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=\"/b\"\n", "/b"},
        {"XDG_PICTURES_DIR=\"relative/pics\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", ""},
        {"XDG_PICTURES_DIR=\"/unclosed\n", ""},
        {"#XDG_PICTURES_DIR=\"/commented\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::pictures_dir_in_user_dirs(c.text, "/home/ann"), c.want) << c.text;
    EXPECT_EQ(host::pictures_dir_in_user_dirs("XDG_PICTURES_DIR=\"$HOME/P\"\n", ""), "");
}

TEST_F(DataDirs, SettingsAndPicturesGoToThePlayersXdgFolders) {
    const std::string home = (root / "home").string();
    fs::create_directories(root / "home" / ".config");
    struct Case {
        host::XdgInputs in;
        std::string config, pictures;
    } cases[] = {
        {{home, "", ""}, home + "/.config/kel", home + "/Pictures/kel"},
        {{home, "/cfg", "/pics"}, "/cfg/kel", "/pics/kel"},
        {{home, "relative", "relative"}, home + "/.config/kel", home + "/Pictures/kel"},
        {{"", "", ""}, "", ""},
        {{"", "/cfg", "/pics"}, "/cfg/kel", "/pics/kel"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::config_folder(c.in), c.config) << c.in.home << "|" << c.in.config_home;
        EXPECT_EQ(host::pictures_folder(c.in), c.pictures) << c.in.home << "|" << c.in.pictures_dir;
    }
    // xdg-user-dirs' file in the config folder names the pictures folder; the variable wins.
    write(root / "home" / ".config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(host::pictures_folder({home, "", ""}), home + "/Bilder/kel");
    EXPECT_EQ(host::pictures_folder({home, "", "/pics"}), "/pics/kel");
}

} // namespace
