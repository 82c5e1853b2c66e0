// The desktop host. The game runs on the main thread and calls in at every wait: there the
// host takes the window's events, presents the picture when it changed, hands the tick's
// speaker state to the sound device and sleeps until the next tick is due.
//
// Time: tick T starts tick_start_sample(T) samples after the schedule's base. While a
// sound device plays, its stream position is the clock (so sound and picture never drift
// apart); without one the wall clock stands in. A host that falls behind by more than a few
// ticks, or comes back from a suspension, moves the base instead of racing.
#include "platform/desktop/desktop_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/desktop/icon.h"
#include "platform/desktop/keymap.h"
#include "platform/desktop/layout.h"
#include "platform/desktop/tick_audio.h"
#include "platform/host/tick_schedule.h"

namespace host {

namespace {

using desktop::BiosKey;

constexpr int kAudioBufferFrames = 240; // 5 ms at 48 kHz
constexpr int kLeadMarginUs = 3000;     // beyond one device buffer, for wake-up jitter
constexpr int kStallUs = 40000;         // a device silent this long has stalled
constexpr int kDefaultRefreshHz = 60;
constexpr int kStickThreshold = 16000; // of 32767: the left stick counts as an arrow
constexpr int kStickRelease = 8000;
constexpr uint64_t kPadRepeatDelayUs = 400000;
constexpr uint64_t kPadRepeatUs = 66000;

constexpr uint64_t kUsPerS = 1000000;

uint64_t wall_us() {
    static const uint64_t freq = SDL_GetPerformanceFrequency();
    static const uint64_t origin = SDL_GetPerformanceCounter();
    // In whole seconds and the rest: a nanosecond counter times a million would overflow
    // after five hours.
    uint64_t counts = SDL_GetPerformanceCounter() - origin;
    return counts / freq * kUsPerS + counts % freq * kUsPerS / freq;
}

double process_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Figures for the benchmark and the window tests, written at the end when KEL_DESKTOP_STATS
// names a file. Where the sound of each tick went: tick T starts at stream position
// stream_start + lead + tick_start_sample(T), moved by every re-base at or before T; the
// device skipped the stream positions of each sound skip; late ticks were partly not heard.
struct Stats {
    uint64_t start_us = 0;
    double start_cpu_s = 0;
    double present_cpu_s = 0;
    uint64_t presents = 0;
    uint64_t ticks = 0;
    std::vector<uint64_t> key_latency_us;
    int64_t stream_start = 0;
    std::vector<std::pair<uint64_t, int64_t>> rebased;     // (tick, samples later)
    std::vector<std::pair<uint64_t, uint32_t>> late_ticks; // (tick, samples not heard)
    // Written by the device thread under the clock's lock, so without allocating.
    static constexpr size_t kSkipSlots = 256;
    std::pair<int64_t, int64_t> sound_skips[kSkipSlots]; // (position, samples skipped)
    size_t sound_skip_count = 0;
};

class DesktopHost final : public Session {
  public:
    explicit DesktopHost(const Options& options) : Session(options) {}
    ~DesktopHost() override { close_video(); }

    bool create_window();
    void console_write(pc::Machine& m, const char* text) override;

  protected:
    bool open_devices(std::string& error) override;
    void key_read(pc::Machine& m, uint8_t code) override;
    void poll_input(pc::Machine& m) override;
    void present(pc::Machine& m) override;
    void pace(pc::Machine& m) override;
    void speaker_tick(pc::Machine& m, const pc::SpeakerState& state) override;
    void shutdown() override;
    [[noreturn]] void end_process(int status) override;

  private:
    static void SDLCALL audio_callback(void* self, Uint8* stream, int bytes);
    void fill_audio(int16_t* out, size_t frames);
    void open_audio();
    void close_audio();
    void close_video();

    uint64_t now_samples();
    void rebased(uint64_t tick, int64_t shift) { stats_.rebased.push_back({tick, shift}); }

    void handle_event(const SDL_Event& e);
    void handle_key(const SDL_KeyboardEvent& k);
    void queue_key(BiosKey key, uint32_t timestamp_ms);
    void pad_direction(int axis_x, int axis_y);
    void save_picture();
    bool suspended() const { return !focused_ && !options_.run_in_background; }

    void upload(pc::Machine& m);
    void draw();
    void present_now(pc::Machine& m);
    void write_stats();

    // Window and picture.
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;       // 320x200, the picture as the DAC colours it
    SDL_Texture* intermediate_ = nullptr; // whole-number enlargement, nearest neighbour
    desktop::Factors factors_{0, 0};
    uint32_t pixels_[pc::kVramBytes] = {};
    uint64_t frame_us_ = 1000000 / kDefaultRefreshHz;
    uint64_t last_present_us_ = 0;
    bool present_pending_ = false;
    bool redraw_needed_ = false;
    pc::Machine* machine_ = nullptr;

    // Sound and time.
    SDL_AudioDeviceID audio_device_ = 0;
    desktop::TickAudio audio_;
    uint32_t rate_hz_ = kSampleRateHz;
    int64_t lead_samples_ = 0;
    std::mutex clock_mutex_; // the stream clock, shared with the device thread
    host::StreamClock stream_clock_{kSampleRateHz, kStallUs};
    host::TickSchedule schedule_{kSampleRateHz}; // in samples of the stream
    bool started_ = false;
    bool game_waited_ = false;

    // Input.
    struct QueuedKey {
        BiosKey key;
        uint32_t timestamp_ms;
    };
    std::deque<QueuedKey> keys_;
    bool quit_requested_ = false;
    bool focused_ = true; // until the window manager says otherwise
    SDL_GameController* pad_ = nullptr;
    BiosKey pad_held_{};
    bool pad_holding_ = false;
    uint64_t pad_next_repeat_us_ = 0;
    int pad_stick_x_ = 0, pad_stick_y_ = 0;
    int stick_dir_ = 0; // -2 up, -1 left, 1 right, 2 down, 0 none

    // Key-to-picture latency: keys entered and not yet read, keys read and not yet shown.
    std::deque<std::pair<uint64_t, bool>> entered_ms_; // (event time, extended)
    bool reading_extended_ = false;
    std::vector<uint64_t> read_ms_;
    Stats stats_;
};

bool DesktopHost::create_window() {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER); // no controller support is no loss

    int scale = options_.scale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = desktop::default_scale(usable.w, usable.h, options_.square_pixels);
    }
    desktop::Rect size = desktop::window_size(scale, options_.square_pixels);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("KEL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                               size.h, flags);
    if (!window_) return false;
    SDL_SetWindowMinimumSize(window_, pc::kScreenWidth, pc::kScreenHeight);

    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                pc::kScreenWidth, pc::kScreenHeight);
    if (!source_) return false;
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    SDL_UpdateTexture(source_, nullptr, pixels_, pc::kScreenWidth * sizeof(uint32_t));

    static desktop::Icon icon;
    desktop::draw_icon(icon);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, desktop::kIconSize, desktop::kIconSize,
                                                        32, SDL_PIXELFORMAT_ARGB8888)) {
        auto* px = static_cast<uint32_t*>(s->pixels);
        for (int y = 0; y < desktop::kIconSize; ++y) {
            for (int x = 0; x < desktop::kIconSize; ++x) {
                const uint8_t* c = icon.palette[icon.pixels[y * desktop::kIconSize + x]];
                px[y * (s->pitch / 4) + x] = 0xFF000000u | uint32_t(pc::dac_to_8bit(c[0])) << 16 |
                                             uint32_t(pc::dac_to_8bit(c[1])) << 8 |
                                             pc::dac_to_8bit(c[2]);
            }
        }
        SDL_SetWindowIcon(window_, s);
        SDL_FreeSurface(s);
    }

    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        frame_us_ = 1000000 / uint64_t(mode.refresh_rate);
    SDL_StartTextInput();
    draw();
    return true;
}

bool DesktopHost::open_devices(std::string& error) {
    (void)error; // a game without sound still plays
    if (!options_.mute) open_audio();
    audio_.set_volume(options_.volume);
    return true;
}

void DesktopHost::open_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "kel: no sound device (%s); playing silently\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = int(kSampleRateHz);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBufferFrames;
    want.callback = audio_callback;
    want.userdata = this;
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audio_device_) {
        std::fprintf(stderr, "kel: no sound device (%s); playing silently\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // One device buffer must be computed before the device asks for it.
    int64_t buffer = std::max<int64_t>(have.samples, kAudioBufferFrames);
    lead_samples_ = buffer + int64_t(kLeadMarginUs) * rate_hz_ / 1000000;
    {
        std::lock_guard lock(clock_mutex_);
        stream_clock_.start(wall_us());
    }
    SDL_PauseAudioDevice(audio_device_, 0);
}

void DesktopHost::close_audio() {
    if (!audio_device_) return;
    SDL_CloseAudioDevice(audio_device_);
    audio_device_ = 0;
}

void DesktopHost::close_video() {
    close_audio();
    if (pad_) SDL_GameControllerClose(pad_);
    pad_ = nullptr;
    if (intermediate_) SDL_DestroyTexture(intermediate_);
    if (source_) SDL_DestroyTexture(source_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    intermediate_ = source_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
}

void SDLCALL DesktopHost::audio_callback(void* self, Uint8* stream, int bytes) {
    static_cast<DesktopHost*>(self)->fill_audio(reinterpret_cast<int16_t*>(stream),
                                                size_t(bytes) / sizeof(int16_t));
}

void DesktopHost::fill_audio(int16_t* out, size_t frames) {
    {
        // After a stall the stream resumes where the clock has got to, not where it stopped.
        std::lock_guard lock(clock_mutex_);
        int64_t at = audio_.position();
        int64_t from = stream_clock_.callback(wall_us(), at);
        if (from != at) {
            audio_.skip_to(from);
            if (stats_.sound_skip_count < Stats::kSkipSlots)
                stats_.sound_skips[stats_.sound_skip_count++] = {at, from - at};
        }
    }
    audio_.render(out, frames);
}

uint64_t DesktopHost::now_samples() {
    // Read under the lock: a callback between reading the time and the position would put
    // the position ahead of the time.
    std::lock_guard lock(clock_mutex_);
    return uint64_t(stream_clock_.read(wall_us()));
}

void DesktopHost::speaker_tick(pc::Machine& m, const pc::SpeakerState& state) {
    game_waited_ = true;
    ++stats_.ticks;
    if (!audio_device_) return;
    uint64_t t = m.tick();
    uint32_t frames =
        uint32_t(pc::tick_start_sample(t + 1, rate_hz_) - pc::tick_start_sample(t, rate_hz_));
    if (uint32_t lost = audio_.push(int64_t(schedule_.due(t)) + lead_samples_, frames, state))
        stats_.late_ticks.push_back({t, lost});
}

void DesktopHost::poll_input(pc::Machine& m) {
    machine_ = &m;
    if (!started_) {
        started_ = true;
        stats_.start_us = wall_us();
        stats_.start_cpu_s = process_cpu_s();
        if (!audio_device_) {
            // Without a device the wall clock alone keeps time, from now.
            std::lock_guard lock(clock_mutex_);
            stream_clock_.start(stats_.start_us);
        }
        uint64_t now = now_samples();
        schedule_.start(m.tick(), now);
        stats_.stream_start = int64_t(now);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
    if (quit_requested_ && game_waited_) {
        // The game's own way out, from within one of its waits, as if Q had been pressed.
        quit_requested_ = false;
        if (on_quit_request) on_quit_request();
        exit_process(m, 1);
    }
    uint64_t now = wall_us();
    if (pad_holding_ && now >= pad_next_repeat_us_) {
        queue_key(pad_held_, SDL_GetTicks());
        pad_next_repeat_us_ = now + kPadRepeatUs;
    }
    while (!keys_.empty()) {
        QueuedKey k = keys_.front();
        keys_.pop_front();
        if (enter_key(m, k.key.ascii, k.key.scan))
            entered_ms_.push_back({k.timestamp_ms, k.key.ascii == 0});
    }
}

void DesktopHost::key_read(pc::Machine& m, uint8_t code) {
    (void)m;
    if (entered_ms_.empty()) return;
    // Host keys follow any demo keys still in the buffer only once the demo has ended, so
    // the oldest entry is the one being read.
    if (entered_ms_.front().second && code == 0 && !reading_extended_) {
        reading_extended_ = true;
        return;
    }
    reading_extended_ = false;
    read_ms_.push_back(entered_ms_.front().first);
    entered_ms_.pop_front();
}

void DesktopHost::present(pc::Machine& m) {
    machine_ = &m;
    if (!m.picture_dirty) return;
    // At most one picture per display refresh; a later one waits for the next refresh.
    if (wall_us() - last_present_us_ < frame_us_) {
        present_pending_ = true;
        return;
    }
    present_now(m);
}

void DesktopHost::present_now(pc::Machine& m) {
    double cpu = process_cpu_s();
    upload(m);
    draw();
    stats_.present_cpu_s += process_cpu_s() - cpu;
    ++stats_.presents;
    last_present_us_ = wall_us();
    present_pending_ = false;
    uint32_t now_ms = SDL_GetTicks();
    for (uint64_t t : read_ms_) stats_.key_latency_us.push_back((now_ms - t) * 1000ull);
    read_ms_.clear();
}

void DesktopHost::upload(pc::Machine& m) {
    m.picture_dirty = false;
    if (!source_) return;
    uint32_t colours[pc::kDacEntries];
    const uint8_t(*dac)[3] = m.dac();
    for (int i = 0; i < pc::kDacEntries; ++i)
        colours[i] = 0xFF000000u | uint32_t(pc::dac_to_8bit(dac[i][0])) << 16 |
                     uint32_t(pc::dac_to_8bit(dac[i][1])) << 8 | pc::dac_to_8bit(dac[i][2]);
    if (m.graphics_mode()) {
        const uint8_t* fb = m.frame_buffer();
        for (int i = 0; i < pc::kVramBytes; ++i) pixels_[i] = colours[fb[i]];
    } else {
        std::fill(std::begin(pixels_), std::end(pixels_), 0xFF000000u); // text mode: black
    }
    SDL_UpdateTexture(source_, nullptr, pixels_, pc::kScreenWidth * sizeof(uint32_t));
}

void DesktopHost::draw() {
    redraw_needed_ = false;
    if (!renderer_) return;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h); // real pixels on high-DPI displays
    desktop::Rect fit = desktop::fit_picture(out_w, out_h, options_.square_pixels);
    SDL_Rect dest{fit.x, fit.y, fit.w, fit.h};
    desktop::Factors f = desktop::upscale_factors(fit);
    if (SDL_RenderTargetSupported(renderer_) && (f.x != factors_.x || f.y != factors_.y)) {
        if (intermediate_) SDL_DestroyTexture(intermediate_);
        intermediate_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              pc::kScreenWidth * f.x, pc::kScreenHeight * f.y);
        if (intermediate_) SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
        factors_ = f;
    }
    if (intermediate_) {
        SDL_SetRenderTarget(renderer_, intermediate_);
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    // The whole window, as large as it is now: a renderer may not have seen a resize yet.
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, intermediate_ ? intermediate_ : source_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

void DesktopHost::pace(pc::Machine& m) {
    machine_ = &m;
    uint64_t next = m.tick() + 1;
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle_event(e);
        if (quit_requested_) return; // honoured as the next tick begins
        if (redraw_needed_) draw();
        if (present_pending_ && wall_us() - last_present_us_ >= frame_us_) present_now(m);
        if (suspended()) {
            // The virtual PC stands still with the speaker silent until the focus returns.
            audio_.clear();
            while (suspended() && !quit_requested_) {
                if (SDL_WaitEventTimeout(&e, 500)) handle_event(e);
                if (redraw_needed_) draw();
            }
            rebased(next, schedule_.rebase(next, now_samples()));
            return;
        }
        host::TickSchedule::Step step = schedule_.next(next, now_samples());
        if (step.rebased) rebased(next, step.shift);
        if (step.run) return;
        int64_t wait_us = int64_t(step.wait * kUsPerS / rate_hz_);
        if (present_pending_)
            wait_us = std::min<int64_t>(wait_us,
                                        int64_t(frame_us_) - int64_t(wall_us() - last_present_us_));
        int wait_ms = int(std::clamp<int64_t>((wait_us + 999) / 1000, 1, 1000));
        if (SDL_WaitEventTimeout(&e, wait_ms)) handle_event(e);
    }
}

void DesktopHost::handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        quit_requested_ = true;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_RESTORED:
            redraw_needed_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            quit_requested_ = true;
            break;
        default:
            break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // The textures' contents are gone: make them again from the machine.
        factors_ = {0, 0};
        if (machine_) upload(*machine_);
        redraw_needed_ = true;
        break;
    case SDL_KEYDOWN:
        handle_key(e.key);
        break;
    case SDL_TEXTINPUT: {
        std::vector<BiosKey> keys;
        desktop::map_text(e.text.text, keys);
        for (BiosKey k : keys) queue_key(k, e.text.timestamp);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        if (!pad_) pad_ = SDL_GameControllerOpen(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (pad_ &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
            SDL_GameControllerClose(pad_);
            pad_ = nullptr;
            pad_holding_ = false;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN: {
        BiosKey k;
        if (desktop::map_controller_button(e.cbutton.button, k)) {
            queue_key(k, e.cbutton.timestamp);
            pad_held_ = k;
            pad_holding_ = true;
            pad_next_repeat_us_ = wall_us() + kPadRepeatDelayUs;
        }
        break;
    }
    case SDL_CONTROLLERBUTTONUP: {
        BiosKey k;
        if (desktop::map_controller_button(e.cbutton.button, k) && pad_holding_ && k == pad_held_)
            pad_holding_ = false;
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad_direction(e.caxis.value, pad_stick_y_);
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad_direction(pad_stick_x_, e.caxis.value);
        break;
    default:
        break;
    }
}

void DesktopHost::pad_direction(int x, int y) {
    pad_stick_x_ = x;
    pad_stick_y_ = y;
    // The stick's larger deflection wins; it lets go only well inside the threshold, so a
    // stick held at the edge does not chatter.
    int limit = stick_dir_ ? kStickRelease : kStickThreshold;
    int dir = 0;
    if (std::abs(x) >= std::abs(y) && std::abs(x) > limit) dir = x < 0 ? -1 : 1;
    if (std::abs(y) > std::abs(x) && std::abs(y) > limit) dir = y < 0 ? -2 : 2;
    if (dir == stick_dir_) return;
    stick_dir_ = dir;
    if (!dir) {
        pad_holding_ = false;
        return;
    }
    const Uint8 buttons[] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0,
                             SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_DOWN};
    BiosKey k;
    desktop::map_controller_button(buttons[dir + 2], k);
    queue_key(k, SDL_GetTicks());
    pad_held_ = k;
    pad_holding_ = true;
    pad_next_repeat_us_ = wall_us() + kPadRepeatDelayUs;
}

void DesktopHost::handle_key(const SDL_KeyboardEvent& k) {
    desktop::KeyPress p = desktop::map_key_down(k.keysym.sym, k.keysym.mod);
    switch (p.action) {
    case desktop::HostAction::ToggleFullscreen:
        if (!k.repeat && window_) {
            bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            redraw_needed_ = true;
        }
        return;
    case desktop::HostAction::SavePicture:
        if (!k.repeat) save_picture();
        return;
    case desktop::HostAction::None:
        break;
    }
    // A held key repeats at the host's rate, as the BIOS typematic would.
    if (p.enters) queue_key(p.key, k.timestamp);
}

void DesktopHost::queue_key(BiosKey key, uint32_t timestamp_ms) {
    keys_.push_back({key, timestamp_ms});
}

void DesktopHost::save_picture() {
    if (!machine_) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "kel-%04d.png", n);
        if (fs::exists(name, ec)) continue;
        write_snapshot(*machine_, name);
        std::printf("%s\n", name);
        std::fflush(stdout);
        return;
    }
}

void DesktopHost::console_write(pc::Machine& m, const char* text) {
    Session::console_write(m, text);
    // Without a text screen beside the window the message would go unseen.
    if (env("KEL_NO_MESSAGE_BOX") || (!window_ && isatty(STDOUT_FILENO))) return;
    std::string shown = text;
    shown.erase(std::remove(shown.begin(), shown.end(), '\a'), shown.end());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "KEL", shown.c_str(), window_);
}

void DesktopHost::shutdown() {
    close_audio();
    write_stats();
}

void DesktopHost::write_stats() {
    const char* path = env("KEL_DESKTOP_STATS");
    if (!path || !started_) return;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    double wall_s = double(wall_us() - stats_.start_us) * 1e-6;
    double cpu_s = process_cpu_s() - stats_.start_cpu_s;
    SDL_RendererInfo info{};
    int out_w = 0, out_h = 0;
    if (renderer_) {
        SDL_GetRendererInfo(renderer_, &info);
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    }
    std::fprintf(f,
                 "{\"renderer\":\"%s\",\"output\":\"%dx%d\",\"wall_s\":%.3f,\"cpu_s\":%.4f,"
                 "\"present_cpu_s\":%.4f,\"presents\":%llu,"
                 "\"ticks\":%llu,\"rebases\":%llu,\"key_latency_ms\":[",
                 info.name ? info.name : "none", out_w, out_h, wall_s, cpu_s, stats_.present_cpu_s,
                 (unsigned long long)stats_.presents, (unsigned long long)stats_.ticks,
                 (unsigned long long)schedule_.rebases());
    for (size_t i = 0; i < stats_.key_latency_us.size(); ++i)
        std::fprintf(f, "%s%.1f", i ? "," : "", double(stats_.key_latency_us[i]) * 1e-3);
    std::fprintf(f, "],\"rate_hz\":%u,\"stream_start\":%lld,\"lead_samples\":%lld", rate_hz_,
                 (long long)stats_.stream_start, (long long)lead_samples_);
    std::fprintf(f, ",\"rebased\":[");
    for (size_t i = 0; i < stats_.rebased.size(); ++i)
        std::fprintf(f, "%s[%llu,%lld]", i ? "," : "", (unsigned long long)stats_.rebased[i].first,
                     (long long)stats_.rebased[i].second);
    std::fprintf(f, "],\"late_ticks\":[");
    for (size_t i = 0; i < stats_.late_ticks.size(); ++i)
        std::fprintf(f, "%s[%llu,%u]", i ? "," : "", (unsigned long long)stats_.late_ticks[i].first,
                     stats_.late_ticks[i].second);
    std::fprintf(f, "],\"sound_skips\":[");
    for (size_t i = 0; i < stats_.sound_skip_count; ++i)
        std::fprintf(f, "%s[%lld,%lld]", i ? "," : "", (long long)stats_.sound_skips[i].first,
                     (long long)stats_.sound_skips[i].second);
    std::fprintf(f, "]}\n");
    std::fclose(f);
}

void DesktopHost::end_process(int status) {
    // Tests look at the last picture: KEL_HOLD_WINDOW keeps the window up (a file of that
    // name says so) until the window is closed or the process is told to stop.
    if (const char* hold = env("KEL_HOLD_WINDOW"); hold && window_) {
        if (machine_ && (present_pending_ || machine_->picture_dirty)) present_now(*machine_);
        if (std::FILE* f = std::fopen(hold, "w")) {
            std::fprintf(f, "%llu\n", (unsigned long long)(machine_ ? machine_->tick() : 0));
            std::fclose(f);
        }
        quit_requested_ = false;
        while (!quit_requested_) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 500)) handle_event(e);
            if (redraw_needed_) draw();
        }
    }
    close_video();
    std::exit(status);
}

} // namespace

std::unique_ptr<Session> make_desktop_host(const Options& options) {
    auto host = std::make_unique<DesktopHost>(options);
    if (!host->create_window()) {
        // The player sees the game's own message; this line says why, for whoever looks.
        std::fprintf(stderr, "kel: cannot open a window: %s\n", SDL_GetError());
        return nullptr;
    }
    return host;
}

} // namespace host
