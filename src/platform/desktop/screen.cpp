// The window and presenting.
#include "platform/desktop/screen.h"

#include <SDL_opengl.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/icon.h"
#include "platform/desktop/wall_clock.h"

namespace desktop {

namespace {

// Runs one window from two threads. The game's thread opens the window, takes its events and
// converts each picture to colours into handed_; the presenter thread makes the renderer, copies
// handed_ into pixels_ and draws from that copy. Requests cross as flags under mutex_, and one
// condition variable, changed_, wakes both sides. Whatever alters the window under the renderer
// goes between hold(true) and hold(false). close() stops and joins the presenter before the window
// goes.
constexpr int kDefaultRefreshHz = 60;

// Packs one DAC entry as an opaque ARGB pixel: red in bits 16 to 23, green in 8 to 15, blue in 0
// to 7.
uint32_t argb(const uint8_t rgb6[3]) {
    return 0xFF000000u | uint32_t(pc::dac_to_8bit(rgb6[0])) << 16 |
           uint32_t(pc::dac_to_8bit(rgb6[1])) << 8 | pc::dac_to_8bit(rgb6[2]);
}

// Whether a fullscreen request is carried out. On X11 that takes a window manager, which
// names itself on the root window (_NET_SUPPORTING_WM_CHECK); without one the window would
// keep its size while SDL lays the picture out for the whole display.
bool fullscreen_is_carried_out(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL wants the caller's version filled in before SDL_GetWindowWMInfo, which refuses the
    // request otherwise.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* d = info.info.x11.display;
    // True asks for the atom only if it already exists. When no client has ever named it, no
    // window manager has set the property either, so the answer is known without reading it.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The call also returns Success for a property that is not there, with type None and no items,
    // so the type and the count decide.
    const bool named = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &after, &data) == Success &&
                       type == XA_WINDOW && items == 1;
    if (data) XFree(data);
    return named;
#else
    (void)window;
    return true;
#endif
}

} // namespace

bool Screen::open(const host::Options& options) {
    square_pixels_ = options.square_pixels;
    scaling_ = options.scaling;
    frame_us_ = kUsPerS / kDefaultRefreshHz;
    int scale = options.scale;
    if (scale <= 0) {
        // These bounds stand when SDL cannot give the display's own, since the call's result is
        // not checked.
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = default_scale(usable.w, usable.h, square_pixels_);
    }
    Rect size = window_size(scale, square_pixels_);
    if (options.window_w > 0 && options.window_h > 0)
        size = {0, 0, options.window_w, options.window_h};
    // Both pairs start equal, so resized() reports nothing until a size event brings a different
    // size.
    opened_w_ = sized_w_ = size.w;
    opened_h_ = sized_h_ = size.h;
    // Made hidden, to go fullscreen before it is first shown, once its renderer is made (an
    // OpenGL renderer makes the window anew, where it was first placed).
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.w, size.h, flags);
    if (!window_) return false;
    SDL_SetWindowMinimumSize(window_, pc::kScreenWidth, pc::kScreenHeight);
    set_icon();
    SDL_DisplayMode mode;
    // SDL gives a refresh rate of 0 when it does not know it; the default set above then stays,
    // and nothing is divided by 0.
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        frame_us_ = kUsPerS / uint64_t(mode.refresh_rate);
    // Both numbers must parse: "50/3" slows every third picture by 50 ms, while "50" alone
    // switches the delay off. It is read before the thread starts, so the presenter can use the
    // values without the lock.
    if (const char* slow = std::getenv("KEL_SLOW_PRESENT"))
        if (std::sscanf(slow, "%d/%d", &slow_ms_, &slow_every_) != 2) slow_ms_ = slow_every_ = 0;

    bool ok = false;
    // The renderer is made on the thread that will use it. `ok` is a local taken by reference: the
    // presenter writes it only before setting ready_, and this function waits for ready_, so it is
    // still alive then.
    thread_ = std::thread([this, &ok] { presenter(ok); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
    if (!ok) {
        lock.unlock();
        // Joined before the window is destroyed, because the presenter may still be tearing down a
        // renderer that belongs to it.
        thread_.join();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    // The presenter holds still until the window is shown as it will be.
    software_ = renderer_name_ == "software";
    // Set directly because mutex_ is already locked here and hold(true) would lock it again. The
    // hold(false) below brings the count back to 0.
    held_ = 1;
    lock.unlock();
    if (options.fullscreen) set_fullscreen(true);
    SDL_ShowWindow(window_);
    hold(false);
    redraw_needed_ = true;
    return true;
}

void Screen::presenter(bool& ok) {
    const bool opened = open_renderer();
    {
        std::lock_guard lock(mutex_);
        ok = opened;
        ready_ = true;
        if (opened) {
            SDL_RendererInfo info{};
            if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) renderer_name_ = info.name;
            path_ = choose_path();
        }
    }
    changed_.notify_all();
    if (!opened) {
        close_renderer();
        return;
    }
    for (;;) {
        bool new_picture, lost;
        {
            std::unique_lock lock(mutex_);
            // A hold keeps requests waiting with their flags set, to be drawn once the count is 0.
            // quit_ gets through even during a hold, so close() does not wait on one.
            changed_.wait(lock, [this] {
                return quit_ || (held_ == 0 && (picture_new_ || redraw_ || targets_lost_));
            });
            if (quit_) break;
            // Flags are taken and cleared in the same locked step as the copy, so a request that
            // comes during the drawing sets them afresh and causes another round. The copy leaves
            // handed_ free for the game's thread meanwhile.
            new_picture = picture_new_, lost = targets_lost_;
            picture_new_ = redraw_ = targets_lost_ = false;
            if (new_picture) std::memcpy(pixels_, handed_, sizeof pixels_);
            drawing_ = true;
        }
        // Factors of 0 match no real enlargement, so draw_two_passes() makes its intermediate
        // texture anew.
        if (lost) factors_ = {0, 0};
        if (new_picture || lost) upload();
        double cpu = process_cpu_s();
        draw(new_picture);
        {
            std::lock_guard lock(mutex_);
            present_cpu_s_ += process_cpu_s() - cpu;
            // Only new pictures count, not redraws; show() watches this number when asked to wait.
            if (new_picture) ++shown_;
            drawing_ = false;
        }
        // Wakes a hold(true) waiting for drawing_ to fall and a show() waiting for shown_ to rise.
        changed_.notify_all();
    }
    close_renderer();
}

void Screen::hold(bool on) {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so the presenter cannot start another drawing once the current one
    // ends. Holds nest: two hold(true) calls need two hold(false) calls before drawing resumes.
    held_ += on ? 1 : -1;
    if (on) changed_.wait(lock, [this] { return !drawing_; });
    lock.unlock();
    changed_.notify_all();
}

bool Screen::open_renderer() {
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Without an accelerated renderer, SDL's software one is tried. A failure further down leaves
    // what was already made to close_renderer(), which presenter() calls.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                pc::kScreenWidth, pc::kScreenHeight);
    if (!source_) return false;
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    // A new streaming texture has undefined contents; this gives it the presenter's picture, so a
    // redraw before the first show() has something definite to draw.
    SDL_UpdateTexture(source_, nullptr, pixels_, pc::kScreenWidth * sizeof(uint32_t));
    return true;
}

void Screen::close_renderer() {
    // Textures go before their renderer, since destroying the renderer frees its textures and
    // would leave these pointers dangling.
    if (intermediate_) SDL_DestroyTexture(intermediate_);
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (source_) SDL_DestroyTexture(source_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    intermediate_ = scaled_ = source_ = nullptr;
    renderer_ = nullptr;
}

PresentPath Screen::choose_path() const {
    // KEL_PRESENT_PATH ("two-passes" or "cpu") lets the window tests and the benchmark
    // take either path on any machine.
    if (const char* forced = std::getenv("KEL_PRESENT_PATH")) {
        // Any other value falls through to the choice made from the renderer.
        if (!std::strcmp(forced, "cpu")) return PresentPath::CpuScaled;
        if (!std::strcmp(forced, "two-passes")) return PresentPath::TwoPasses;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    const char* gl = nullptr;
    // The prefix takes in both "opengl" and "opengles2". For other renderers gl stays null.
    if (info.name && !std::strncmp(info.name, "opengl", 6)) {
        // The GL renderer's context is current on this thread once the renderer exists.
        using GetString = const GLubyte*(APIENTRY*)(GLenum);
        if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
            gl = reinterpret_cast<const char*>(get(GL_RENDERER));
    }
    return present_path_for(info.name, gl);
}

void Screen::set_icon() {
    static Icon icon;
    draw_icon(icon);
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, kIconSize, kIconSize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    // The surface's pitch is in bytes and may include padding, so rows are stepped by pitch / 4
    // pixels rather than by the icon's width.
    auto* px = static_cast<uint32_t*>(s->pixels);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
            px[y * (s->pitch / 4) + x] = argb(icon.palette[icon.pixels[y * kIconSize + x]]);
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
}

void Screen::close() {
    // The presenter destroys its renderer before it ends, so the join must come before the window
    // is destroyed. A second call, or one after a failed open(), finds no joinable thread and a
    // null window and does nothing.
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void Screen::output_size(int& w, int& h) const {
    std::lock_guard lock(mutex_);
    w = output_w_, h = output_h_;
}

uint64_t Screen::presented() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

double Screen::present_cpu_s() const {
    std::lock_guard lock(mutex_);
    return present_cpu_s_;
}

bool Screen::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Sizes taken while fullscreen or covering the display are not the player's choice, so
            // they are kept out of what resized() reports.
            if (!fullscreen()) sized_w_ = e.window.data1, sized_h_ = e.window.data2;
            redraw_needed_ = true;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_RESTORED:
            // Only marks the need, so a burst of such events costs one redraw at the next
            // redraw_if_needed().
            redraw_needed_ = true;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = false;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            return true;
        default:
            return false;
        }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: {
        // The textures' contents are gone: the presenter makes them again from its picture.
        {
            std::lock_guard lock(mutex_);
            targets_lost_ = true;
        }
        changed_.notify_all();
        return true;
    }
    default:
        return false;
    }
}

void Screen::set_title(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    if (window_) SDL_SetWindowTitle(window_, title_.c_str());
}

bool Screen::resized(int& w, int& h) const {
    // Both sizes are written even when the result is false.
    w = sized_w_;
    h = sized_h_;
    return sized_w_ != opened_w_ || sized_h_ != opened_h_;
}

bool Screen::fullscreen() const {
    return window_ && (covering_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP));
}

void Screen::toggle_fullscreen() {
    if (!window_) return;
    // The window changes under the renderer: not while the presenter draws.
    hold(true);
    set_fullscreen(!fullscreen());
    hold(false);
    redraw_needed_ = true;
}

void Screen::set_fullscreen(bool on) {
    // While the borderless window is up, the window manager is not asked, so leaving goes through
    // the branch that restores the border, size and place, even if a manager has started since.
    if (!covering_ && fullscreen_is_carried_out(window_)) {
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    if (on == covering_) return;
    if (on) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect display{0, 0, 0, 0};
        // SDL_GetWindowDisplayIndex gives a negative number on failure, which the max turns into
        // the first display.
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0)
            return; // no size to cover: stay a window
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowSize(window_, display.w, display.h);
        SDL_SetWindowPosition(window_, display.x, display.y);
    } else {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
    covering_ = on;
}

bool Screen::present_due(const pc::Machine& m, uint64_t now_us) {
    if (!m.picture_dirty && !pending_) return false;
    // At most one picture per display refresh; a later one waits for the next refresh.
    if (now_us - last_present_us_ < frame_us_) {
        pending_ = true;
        return false;
    }
    return true;
}

int64_t Screen::until_present_us(uint64_t now_us) const {
    // Signed, so an overdue picture gives a negative number: with a refresh of 16666 us, 10000 us
    // after the last picture gives 6666, and 20000 us after gives -3334.
    return int64_t(frame_us_) - int64_t(now_us - last_present_us_);
}

void Screen::show(pc::Machine& m, uint64_t now_us, bool wait) {
    // Cleared even when there is no presenter, so present_due() does not keep reporting the same
    // change.
    m.picture_dirty = false;
    last_present_us_ = now_us;
    pending_ = false;
    if (!thread_.joinable()) return;
    uint32_t colours[pc::kDacEntries];
    const uint8_t(*dac)[3] = m.dac();
    // The DAC is converted once per entry, before the lock is taken, so each pixel under the lock
    // is a single table lookup.
    for (int i = 0; i < pc::kDacEntries; ++i) colours[i] = argb(dac[i]);
    std::unique_lock lock(mutex_);
    if (m.graphics_mode()) {
        const uint8_t* fb = m.frame_buffer();
        for (int i = 0; i < pc::kVramBytes; ++i) handed_[i] = colours[fb[i]];
    } else {
        std::fill(std::begin(handed_), std::end(handed_), 0xFF000000u); // text mode: black
    }
    // If the previous picture was still waiting, it has just been overwritten; it is never drawn
    // and never counted in shown_.
    picture_new_ = true;
    const uint64_t before = shown_;
    changed_.notify_all();
    if (wait) changed_.wait(lock, [&] { return shown_ > before || quit_; });
}

void Screen::redraw_if_needed() {
    if (!redraw_needed_) return;
    // redraw_needed_ belongs to the game's thread and needs no lock; redraw_ is its counterpart
    // for the presenter, set under mutex_.
    redraw_needed_ = false;
    {
        std::lock_guard lock(mutex_);
        redraw_ = true;
    }
    changed_.notify_all();
}

void Screen::upload() {
    if (path_ == PresentPath::CpuScaled)
        scaled_stale_ = true; // enlarged when drawn, at the size the window has then
    else
        SDL_UpdateTexture(source_, nullptr, pixels_, pc::kScreenWidth * sizeof(uint32_t));
}

void Screen::draw(bool new_picture) {
    if (!renderer_) return;
    int out_w = 0, out_h = 0;
    // Asked at each drawing, so the layout follows a resize without being told of it.
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h); // real pixels on high-DPI displays
    {
        std::lock_guard lock(mutex_);
        output_w_ = out_w, output_h_ = out_h;
    }
    Rect fit = fit_picture(out_w, out_h, square_pixels_, scaling_);
    SDL_Rect dest{fit.x, fit.y, fit.w, fit.h};
    if (path_ == PresentPath::CpuScaled)
        draw_scaled(dest);
    else
        draw_two_passes(dest, fit);
    // The first test also keeps the remainder from dividing by 0. With N = 3, new pictures 3, 6, 9
    // and so on are delayed; redraws are neither counted nor delayed.
    if (new_picture && slow_every_ > 0 && ++pictures_ % uint64_t(slow_every_) == 0)
        SDL_Delay(Uint32(slow_ms_));
    SDL_RenderPresent(renderer_);
}

void Screen::scale_into_texture() {
    void* out = nullptr;
    int pitch = 0;
    // On failure scaled_stale_ stays true, so the next drawing tries again. The pitch comes back
    // in bytes, while the scaler wants pixels.
    if (SDL_LockTexture(scaled_, nullptr, &out, &pitch) != 0) return;
    scaler_.scale(pixels_, static_cast<uint32_t*>(out), pitch / int(sizeof(uint32_t)));
    SDL_UnlockTexture(scaled_);
    scaled_stale_ = false;
}

void Screen::draw_scaled(const SDL_Rect& dest) {
    // Made anew only when the picture's place changes size or the texture is missing. For a place
    // of 960x720, the width is 3 times 320 and stays 320, but 720 is no multiple of 200, so the
    // texture is 320x720 and the renderer repeats each column 3 times.
    if (!scaler_.planned_for(dest.w, dest.h) || !scaled_) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_ = nullptr;
        if (dest.w <= 0 || dest.h <= 0) return;
        scaler_.plan(pc::kScreenWidth, pc::kScreenHeight, dest.w, dest.h);
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, scaler_.width(), scaler_.height());
        if (!scaled_) return;
        // What is left to the renderer is repeating whole pixels: nearest neighbour, exact.
        SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeNearest);
        scaled_stale_ = true;
    }
    if (scaled_stale_) scale_into_texture();
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
}

void Screen::draw_two_passes(const SDL_Rect& dest, const Rect& fit) {
    Factors f = upscale_factors(fit);
    // For a place of 960x720 the factors are 3 and 4: a 960x800 intermediate, then shrunk to fit
    // with linear filtering. Resizes that keep the same factors reuse the texture.
    if (SDL_RenderTargetSupported(renderer_) && (f.x != factors_.x || f.y != factors_.y)) {
        if (intermediate_) SDL_DestroyTexture(intermediate_);
        intermediate_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              pc::kScreenWidth * f.x, pc::kScreenHeight * f.y);
        if (intermediate_) SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
        // Recorded even when the texture could not be made, so creation is not retried at every
        // drawing; the source is then drawn straight to the window.
        factors_ = f;
    }
    if (intermediate_) {
        SDL_SetRenderTarget(renderer_, intermediate_);
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        // Back to the window before the clear below, which would otherwise wipe the enlargement
        // just drawn.
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    // The whole window, as large as it is now: a renderer may not have seen a resize yet.
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, intermediate_ ? intermediate_ : source_, nullptr, &dest);
}

} // namespace desktop
