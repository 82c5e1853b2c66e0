// The window and the picture in it: opens the window at its scale, turns the machine's frame
// buffer and DAC into colours, fits them to the window with crisp pixels, presents at most
// once per display refresh, and follows the window's own events (resize, expose, focus).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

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
    const char* renderer_name() const;
    void output_size(int& w, int& h) const;
    PresentPath present_path() const { return path_; }

    // Window and renderer events: true when the event was the screen's. `m` (may be null)
    // gives the picture again when the renderer lost its textures.
    bool handle(const SDL_Event& e, pc::Machine* m);
    bool focused() const { return focused_; }
    // Sets the window's title, when it is not that already.
    void set_title(const std::string& title);
    void toggle_fullscreen();
    bool fullscreen() const;

    // Whether the machine's picture should be shown now. A change that comes within one
    // display refresh of the last picture is held back (the picture is then pending).
    bool present_due(const pc::Machine& m, uint64_t now_us);
    bool pending() const { return pending_; }
    // Microseconds until a pending picture may be shown.
    int64_t until_present_us(uint64_t now_us) const;
    // Shows the machine's picture now.
    void show(pc::Machine& m, uint64_t now_us);
    // Draws the last picture again if the window asked for it (exposed, resized).
    void redraw_if_needed();

  private:
    // Fullscreen as the desktop gives it, or, where no window manager would carry that out
    // (a bare X server), a borderless window over the whole display.
    void set_fullscreen(bool on);
    void upload(pc::Machine& m);
    void scale_into_texture();
    void draw();
    void draw_two_passes(const SDL_Rect& dest, const Rect& fit);
    void draw_scaled(const SDL_Rect& dest);
    void set_icon();
    PresentPath choose_path() const;

    bool square_pixels_ = false;
    host::Scaling scaling_ = host::Scaling::Fit;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;       // 320x200, the picture as the DAC colours it
    SDL_Texture* intermediate_ = nullptr; // whole-number enlargement, nearest neighbour
    Factors factors_{0, 0};
    PresentPath path_ = PresentPath::TwoPasses;
    Scaler scaler_;
    SDL_Texture* scaled_ = nullptr; // the CPU's enlargement, scaler_.width() x height()
    bool scaled_stale_ = true;      // the picture changed since it was last enlarged
    uint32_t pixels_[pc::kVramBytes] = {};
    uint64_t frame_us_ = 0; // one display refresh
    uint64_t last_present_us_ = 0;
    bool pending_ = false;
    bool redraw_needed_ = false;
    bool focused_ = true;   // until the window manager says otherwise
    bool covering_ = false; // the borderless window over the display is up
    std::string title_ = "KEL";
    SDL_Rect windowed_{}; // where the window was before it covered the display
};

} // namespace desktop
