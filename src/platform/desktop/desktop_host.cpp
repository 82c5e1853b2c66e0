// The desktop host wires its parts to the game's waits: the screen (window and picture), the
// sound device and its clock, the keyboard and the controller, and the measuring probes. The
// game runs on the main thread and calls in at every wait: there the host takes the window's
// events, presents the picture when it changed, queues the tick's speaker state and sleeps
// until the next tick is due.
//
// Time: the tick schedule runs on the wall clock, whatever the sound device's own clock does.
// Each tick's speaker state goes to the sound device's thread as it is computed, placed at
// its own position of the stream, one fixed latency after the stream's position when the
// tick began: the stream is the game's sound exactly, tick after tick, and the device's
// thread renders it from what it has been given, so it never waits for the picture (which
// is presented on a thread of its own). A host that falls behind by more than a few ticks,
// or comes back from a suspension, starts the schedule afresh instead of racing, and its
// sound from where the stream has got to.
#include "platform/desktop/desktop_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/desktop/gamepad.h"
#include "platform/desktop/keyboard.h"
#include "platform/desktop/probes.h"
#include "platform/desktop/screen.h"
#include "platform/desktop/sound_device.h"
#include "platform/desktop/title.h"
#include "platform/desktop/wall_clock.h"
#include "platform/host/settings.h"
#include "platform/host/tick_schedule.h"
#include "platform/host/xdg_dirs.h"

namespace host {

namespace {

using desktop::wall_us;

constexpr int kMaxWaitMs = 1000;
constexpr int kSuspendedPollMs = 500;
constexpr uint32_t kVolumeShownMs = 2000; // how long the title shows a volume just set
constexpr uint64_t kDrainUs = 1000000;    // the longest the last sound is waited for at the end

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

class DesktopHost final : public Session {
  public:
    explicit DesktopHost(const Options& options)
        : Session(options), keyboard_(options.key_repeat), gamepad_(options.pad_keys),
          volume_(options.volume), muted_(options.mute) {}
    ~DesktopHost() override { close_all(); }

    bool create_window();
    void console_write(pc::Machine& m, const char* text) override;

  protected:
    bool open_devices(std::string& error) override;
    void poll_input(pc::Machine& m) override;
    void key_read(pc::Machine& m, uint8_t code) override;
    void present(pc::Machine& m) override;
    void pace(pc::Machine& m) override;
    void speaker_tick(pc::Machine& m, const pc::SpeakerState& state) override;
    void shutdown() override;
    [[noreturn]] void end_process(int status) override;

  private:
    void close_all();
    void start_clock(pc::Machine& m);
    void pump_events();
    // Waits for an event for at most `timeout_ms`: true with one in `e`.
    bool wait_event(SDL_Event& e, int timeout_ms);
    void handle_event(const SDL_Event& e);
    void host_action(desktop::HostAction action);
    void set_sound(int volume, bool muted);
    void save_player_settings();
    void update_title();
    void present_now(pc::Machine& m, bool wait = false);
    void save_picture();
    bool suspended() const { return !screen_.focused() && !options_.run_in_background; }
    // The schedule started afresh at `tick`: so does the sound, from the stream's position.
    void rebased(uint64_t tick);
    // Where tick `tick`'s sound begins in the stream.
    int64_t sound_position(uint64_t tick) const {
        return sound_base_ + int64_t(pc::tick_start_sample(tick, sound_.rate_hz()) -
                                     pc::tick_start_sample(sound_base_tick_, sound_.rate_hz()));
    }

    desktop::Screen screen_;
    desktop::SoundDevice sound_;
    desktop::Keyboard keyboard_;
    desktop::Gamepad gamepad_;
    desktop::Probes probes_;
    TickSchedule schedule_{uint32_t(desktop::kUsPerS)}; // in microseconds of the wall clock
    uint64_t sound_base_tick_ = 0; // tick sound_base_tick_ sounds from stream position...
    int64_t sound_base_ = 0;       // ...sound_base_
    desktop::KeyQueue keys_;       // from the keyboard and controller, for the next tick
    pc::Machine* machine_ = nullptr;
    bool quit_requested_ = false;
    bool game_waited_ = false;
    int volume_;
    bool muted_;
    desktop::TitleNews news_;
    uint32_t volume_shown_since_ms_ = 0;
};

bool DesktopHost::create_window() {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    // With no display to be found SDL falls back to drivers that draw for nobody; the game
    // would then run unseen for ever.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = env("SDL_VIDEODRIVER");
    for (const char* unseen : {"offscreen", "dummy"}) {
        if (driver && !std::strcmp(driver, unseen) && !(asked && std::strstr(asked, unseen))) {
            SDL_SetError("no display (SDL found only its %s video driver)", unseen);
            return false;
        }
    }
    gamepad_.open();
    if (!screen_.open(options_)) return false;
    keyboard_.open();
    return true;
}

bool DesktopHost::open_devices(std::string& error) {
    (void)error; // a game without sound still plays
    // Opened muted too, so that the sound can be turned on in play.
    std::string why;
    if (!sound_.open(muted_ ? 0 : volume_, why) && !muted_)
        std::fprintf(stderr, "kel: no sound device (%s); playing silently\n", why.c_str());
    update_title();
    return true;
}

void DesktopHost::close_all() {
    sound_.close();
    gamepad_.close();
    screen_.close();
    SDL_Quit();
}

void DesktopHost::start_clock(pc::Machine& m) {
    probes_.start_us = wall_us();
    probes_.start_cpu_s = desktop::process_cpu_s();
    // Without a device the stream's clock is the wall clock alone, from now.
    if (!sound_.playing()) sound_.start_clock(probes_.start_us);
    schedule_.start(m.tick(), probes_.start_us);
    int64_t now = int64_t(sound_.now_samples(wall_us()));
    probes_.stream_start = now;
    sound_base_tick_ = m.tick();
    sound_base_ = now + sound_.lead_samples();
}

void DesktopHost::rebased(uint64_t tick) {
    const int64_t before = sound_position(tick);
    sound_base_tick_ = tick;
    sound_base_ = std::max(before, int64_t(sound_.now_samples(wall_us())) + sound_.lead_samples());
    probes_.rebased.push_back({tick, sound_base_ - before});
}

void DesktopHost::poll_input(pc::Machine& m) {
    machine_ = &m;
    if (!schedule_.started()) start_clock(m);
    probes_.last_tick_us = wall_us();
    pump_events();
    if (quit_requested_ && game_waited_) {
        // The game's own way out, from within one of its waits, as if Q had been pressed.
        quit_requested_ = false;
        quit_for_player(m);
    }
    const uint32_t now_ms = SDL_GetTicks();
    keyboard_.poll(keys_, now_ms);
    gamepad_.poll(keys_, now_ms);
    while (!keys_.empty()) {
        desktop::TimedKey k = keys_.front();
        keys_.pop_front();
        if (enter_key(m, k.key.ascii, k.key.scan))
            probes_.keys.entered(k.timestamp_ms, k.key.ascii == 0);
    }
}

void DesktopHost::key_read(pc::Machine& m, uint8_t code) {
    (void)m;
    probes_.keys.read(code);
}

void DesktopHost::speaker_tick(pc::Machine& m, const pc::SpeakerState& state) {
    game_waited_ = true;
    ++probes_.ticks;
    if (!sound_.playing()) return;
    uint64_t t = m.tick();
    uint32_t rate = sound_.rate_hz();
    uint32_t frames = uint32_t(pc::tick_start_sample(t + 1, rate) - pc::tick_start_sample(t, rate));
    probes_.latest_sound_us =
        std::max(probes_.latest_sound_us, int64_t(wall_us() - schedule_.due(t)));
    if (uint32_t lost = sound_.queue(sound_position(t), frames, state))
        probes_.late_ticks.push_back({t, lost});
}

void DesktopHost::present(pc::Machine& m) {
    machine_ = &m;
    if (screen_.present_due(m, wall_us())) present_now(m);
}

void DesktopHost::present_now(pc::Machine& m, bool wait) {
    screen_.show(m, wall_us(), wait);
    probes_.keys.shown(SDL_GetTicks());
}

void DesktopHost::pace(pc::Machine& m) {
    machine_ = &m;
    uint64_t next = m.tick() + 1;
    for (;;) {
        pump_events();
        if (quit_requested_) return; // honoured as the next tick begins
        if (news_.volume_shown >= 0 && SDL_GetTicks() - volume_shown_since_ms_ >= kVolumeShownMs) {
            news_.volume_shown = -1;
            update_title();
        }
        screen_.redraw_if_needed();
        if (screen_.present_due(m, wall_us())) present_now(m);
        if (suspended()) {
            // The virtual PC stands still with the speaker silent until the focus returns.
            sound_.silence();
            while (suspended() && !quit_requested_ && !quit_signalled()) {
                SDL_Event e;
                if (wait_event(e, kSuspendedPollMs)) handle_event(e);
                screen_.redraw_if_needed();
            }
            schedule_.rebase(next, wall_us());
            rebased(next);
            return;
        }
        TickSchedule::Step step = schedule_.next(next, wall_us());
        if (step.rebased) rebased(next);
        if (step.run) return;
        int64_t wait_us = int64_t(step.wait);
        if (screen_.pending()) wait_us = std::min(wait_us, screen_.until_present_us(wall_us()));
        int wait_ms = int(std::clamp<int64_t>((wait_us + 999) / 1000, 1, kMaxWaitMs));
        SDL_Event e;
        if (wait_event(e, wait_ms)) handle_event(e);
    }
}

bool DesktopHost::wait_event(SDL_Event& e, int timeout_ms) {
    const bool hold = screen_.hold_for_events();
    if (hold) screen_.hold(true);
    const bool got = SDL_WaitEventTimeout(&e, timeout_ms) != 0;
    if (hold) screen_.hold(false);
    return got;
}

void DesktopHost::pump_events() {
    SDL_Event e;
    const bool hold = screen_.hold_for_events();
    if (hold) screen_.hold(true);
    while (SDL_PollEvent(&e)) handle_event(e);
    if (hold) screen_.hold(false);
    if (quit_signalled()) quit_requested_ = true; // a hang-up or quit signal, as SDL's own
}

void DesktopHost::handle_event(const SDL_Event& e) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        quit_requested_ = true;
        return;
    }
    desktop::HostAction action = desktop::HostAction::None;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        keyboard_.release_all(); // its key-up events go to another window
    if (screen_.handle(e)) {
        update_title(); // the focus may have come or gone
        return;
    }
    if (keyboard_.handle(e, keys_, action)) {
        host_action(action);
        return;
    }
    gamepad_.handle(e, keys_);
}

void DesktopHost::host_action(desktop::HostAction action) {
    switch (action) {
    case desktop::HostAction::ToggleFullscreen:
        screen_.toggle_fullscreen();
        break;
    case desktop::HostAction::SavePicture:
        save_picture();
        break;
    case desktop::HostAction::ToggleMute:
        set_sound(volume_, !muted_);
        break;
    case desktop::HostAction::VolumeDown:
    case desktop::HostAction::VolumeUp: {
        const int step = action == desktop::HostAction::VolumeUp ? kVolumeStep : -kVolumeStep;
        // A volume key also turns the sound on: what it sets is heard at once.
        set_sound(std::clamp(volume_ + step, 0, 100), false);
        news_.volume_shown = volume_;
        volume_shown_since_ms_ = SDL_GetTicks();
        update_title();
        break;
    }
    case desktop::HostAction::None:
        break;
    }
}

void DesktopHost::set_sound(int volume, bool muted) {
    volume_ = volume;
    muted_ = muted;
    sound_.set_volume(muted_ ? 0 : volume_);
    update_title();
}

void DesktopHost::update_title() {
    news_.suspended = suspended();
    news_.muted = muted_;
    screen_.set_title(desktop::window_title(news_));
}

void DesktopHost::save_picture() {
    if (!machine_) return;
    const host::XdgInputs xdg = host::xdg_inputs_from_environment();
    const std::string folder = host::pictures_folder(xdg);
    const desktop::Factors f = desktop::screenshot_factors(options_.square_pixels);
    std::string why = "no home folder to keep it in";
    const std::string path =
        folder.empty() ? "" : save_screenshot(*machine_, folder, f.x, f.y, why);
    if (path.empty()) {
        std::fprintf(stderr, "kel: no screenshot: %s\n", why.c_str());
        news_.screenshot = "no screenshot: " + why;
    } else {
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
        news_.screenshot = "screenshot " + desktop::shown_path(path, xdg.home);
    }
    update_title();
}

void DesktopHost::console_write(pc::Machine& m, const char* text) {
    Session::console_write(m, text);
    // Without a text screen beside the window the message would go unseen.
    if (env("KEL_NO_MESSAGE_BOX") || (!screen_.is_open() && isatty(STDOUT_FILENO))) return;
    std::string shown = text;
    shown.erase(std::remove(shown.begin(), shown.end(), '\a'), shown.end());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "KEL", shown.c_str(), screen_.window());
}

void DesktopHost::save_player_settings() {
    if (options_.settings_path.empty()) return;
    // Only what the player changed in play: what the run started with (the file under the
    // command line) is not written back.
    Options now = options_;
    now.fullscreen = screen_.fullscreen();
    now.volume = volume_;
    now.mute = muted_;
    if (int w = 0, h = 0; screen_.resized(w, h)) now.window_w = w, now.window_h = h;
    const SettingChanges changes = changed_settings(options_, now);
    std::string why;
    if (!changes.empty() && !save_settings(options_.settings_path, changes, why))
        std::fprintf(stderr, "kel: the settings could not be saved in %s: %s\n",
                     options_.settings_path.c_str(), why.c_str());
}

void DesktopHost::shutdown() {
    save_player_settings();
    sound_.drain(kDrainUs);
    sound_.close();
    if (!schedule_.started()) return;
    probes_.presents = screen_.presented();
    probes_.present_cpu_s = screen_.present_cpu_s();
    desktop::StreamFigures stream;
    stream.renderer = screen_.renderer_name();
    stream.present_path = desktop::present_path_name(screen_.present_path());
    screen_.output_size(stream.output_w, stream.output_h);
    stream.rebases = schedule_.rebases();
    stream.rate_hz = sound_.rate_hz();
    stream.lead_samples = sound_.lead_samples();
    stream.sound_skips = sound_.skips();
    desktop::write_probes(probes_, wall_us(), desktop::process_cpu_s(), stream);
}

void DesktopHost::end_process(int status) {
    // Tests look at the last picture: KEL_HOLD_WINDOW keeps the window up (a file of that
    // name says so) until the window is closed or the process is told to stop.
    if (const char* hold = env("KEL_HOLD_WINDOW"); hold && screen_.is_open()) {
        if (machine_ && (screen_.pending() || machine_->picture_dirty))
            present_now(*machine_, true);
        if (std::FILE* f = std::fopen(hold, "w")) {
            std::fprintf(f, "%llu\n", (unsigned long long)(machine_ ? machine_->tick() : 0));
            std::fclose(f);
        }
        quit_requested_ = false;
        while (!quit_requested_ && !quit_signalled()) {
            SDL_Event e;
            if (wait_event(e, kSuspendedPollMs)) handle_event(e);
            screen_.redraw_if_needed();
        }
    }
    close_all();
    std::exit(status);
}

} // namespace

std::unique_ptr<Session> make_desktop_host(const Options& options, std::string& why) {
    auto host = std::make_unique<DesktopHost>(options);
    if (!host->create_window()) {
        why = SDL_GetError();
        if (why.empty()) why = "SDL gave no reason";
        return nullptr;
    }
    return host;
}

} // namespace host
