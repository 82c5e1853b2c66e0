// The window and the picture in it: opens the window at its scale, turns the machine's frame
// buffer and DAC into colours, fits them to the window with crisp pixels, presents at most
// once per display refresh, and follows the window's own events (resize, expose, focus).
//
// The renderer lives on a thread of its own, the presenter: the game's thread only hands it
// each new picture and goes on, so a slow present (a software GL at a large size, a busy
// machine) never holds up the game's next tick or its sound. A picture handed over while the
// presenter is still busy replaces the one waiting; the newest is always the one shown.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "machine/machine.h"
#include "platform/desktop/layout.h"
#include "platform/desktop/scaler.h"
#include "platform/host/options.h"

namespace desktop {

class Screen {
  public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen() { close(); }

    // Opens the window and its renderer (SDL's video must be up). False when it cannot.
    bool open(const host::Options& options);
    void close();
    bool is_open() const { return window_ != nullptr; }
    SDL_Window* window() const { return window_; }
    // The renderer's name for the figures, "none" without one, and its output's size.
    const char* renderer_name() const { return renderer_name_.c_str(); }
    void output_size(int& w, int& h) const;
    PresentPath present_path() const { return path_; }
    // Pictures presented so far, and the CPU time (all threads) spent presenting them.
    uint64_t presented() const;
    double present_cpu_s() const;

    // Window and renderer events: true when the event was the screen's.
    bool handle(const SDL_Event& e);
    bool focused() const { return focused_; }
    // Sets the window's title, when it is not that already.
    void set_title(const std::string& title);
    void toggle_fullscreen();
    bool fullscreen() const;
    // The size the player gave the window (not fullscreen), when it is not the one it
    // opened at.
    bool resized(int& w, int& h) const;

    // Whether the machine's picture should be shown now. A change that comes within one
    // display refresh of the last picture is held back (the picture is then pending).
    bool present_due(const pc::Machine& m, uint64_t now_us);
    bool pending() const { return pending_; }
    // Microseconds until a pending picture may be shown.
    int64_t until_present_us(uint64_t now_us) const;
    // Hands the machine's picture to the presenter; with `wait`, returns once it is shown.
    void show(pc::Machine& m, uint64_t now_us, bool wait = false);
    // Draws the last picture again if the window asked for it (exposed, resized).
    void redraw_if_needed();
    // Holds the presenter still (returning once it is not drawing) or lets it go on (holds
    // nest): for
    // whatever changes the window under its renderer. SDL's software renderer draws into the
    // window's own surface, which a resize seen in the window's events replaces, so with it
    // the events are taken while the presenter holds still.
    void hold(bool on);
    bool hold_for_events() const { return software_; }

  private:
    // Fullscreen as the desktop gives it, or, where no window manager would carry that out
    // (a bare X server), a borderless window over the whole display.
    void set_fullscreen(bool on);
    // The presenter's own work, on its thread.
    void presenter(bool& ok);
    bool open_renderer();
    void close_renderer();
    void upload();
    void scale_into_texture();
    void draw(bool new_picture);
    void draw_two_passes(const SDL_Rect& dest, const Rect& fit);
    void draw_scaled(const SDL_Rect& dest);
    PresentPath choose_path() const;
    void set_icon();

    // The game's thread.
    bool square_pixels_ = false;
    host::Scaling scaling_ = host::Scaling::Fit;
    SDL_Window* window_ = nullptr;
    uint64_t frame_us_ = 0; // one display refresh
    uint64_t last_present_us_ = 0;
    bool pending_ = false;
    bool redraw_needed_ = false;
    bool focused_ = true;   // until the window manager says otherwise
    bool covering_ = false; // the borderless window over the display is up
    std::string title_ = "KEL";
    SDL_Rect windowed_{};             // where the window was before it covered the display
    int opened_w_ = 0, opened_h_ = 0; // the window's size as it opened
    int sized_w_ = 0, sized_h_ = 0;   // and as it was last as a window

    // Shared with the presenter, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint32_t handed_[pc::kVramBytes] = {}; // the newest picture handed over, in colours
    bool picture_new_ = false;
    bool redraw_ = false;
    bool targets_lost_ = false;
    bool quit_ = false;
    bool ready_ = false;
    int held_ = 0;          // the game's thread changes the window: the presenter waits
    bool drawing_ = false;  // the presenter is drawing
    bool software_ = false; // SDL's software renderer
    uint64_t shown_ = 0;    // pictures presented
    double present_cpu_s_ = 0;
    int output_w_ = 0, output_h_ = 0;
    std::string renderer_name_ = "none";
    PresentPath path_ = PresentPath::TwoPasses;
    std::thread thread_;

    // The presenter's alone.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;       // 320x200, the picture as the DAC colours it
    SDL_Texture* intermediate_ = nullptr; // whole-number enlargement, nearest neighbour
    Factors factors_{0, 0};
    Scaler scaler_;
    SDL_Texture* scaled_ = nullptr; // the CPU's enlargement, scaler_.width() x height()
    bool scaled_stale_ = true;      // the picture changed since it was last enlarged
    uint32_t pixels_[pc::kVramBytes] = {};
    // KEL_SLOW_PRESENT=MS/N, for tests: every Nth new picture takes MS longer to present.
    int slow_ms_ = 0, slow_every_ = 0;
    uint64_t pictures_ = 0;
};

} // namespace desktop
