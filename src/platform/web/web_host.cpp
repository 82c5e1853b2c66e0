// The browser host. The page's side (canvas, Web Audio, storage, the window.kel hooks)
// lives in page.js; the calls into it are the small EM_JS functions below.
#include "platform/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "platform/host/demo.h"
#include "platform/web/web_keys.h"

// clang-format off
EM_JS(void, kel_page_present, (const uint8_t* rgba), { kelPage.present(rgba); });
EM_JS(void, kel_page_tick_ended, (double tick), { kelPage.tickEnded(tick); });
EM_JS(int, kel_page_audio_rate, (), { return kelPage.audioRate(); });
EM_JS(void, kel_page_audio_push, (const int16_t* samples, int frames), {
    kelPage.audioPush(samples, frames);
});
EM_JS(void, kel_page_user_gesture, (), { kelPage.userGesture(); });
EM_JS(void, kel_page_set_hidden, (int hidden), { kelPage.setHidden(hidden); });
// The game waits for the lock and for the browser's storage, as it would for a disk.
EM_ASYNC_JS(int, kel_page_begin_update, (const char* path), {
    return await kelPage.beginUpdate(UTF8ToString(path));
});
EM_ASYNC_JS(int, kel_page_end_update, (const char* path), {
    return await kelPage.endUpdate(UTF8ToString(path));
});
EM_JS(void, kel_page_written, (), { kelPage.written(); });
EM_JS(void, kel_page_replay_changed, (const char* path, int kept), {
    kelPage.replayChanged(UTF8ToString(path), kept !== 0);
});
EM_JS(double, kel_page_hold_tick, (), { return kelPage.holdTick(); });
EM_JS(void, kel_page_held, (double tick), { kelPage.held(tick); });
EM_JS(void, kel_page_poll_input, (), { kelPage.pollInput(); });
EM_JS(void, kel_page_asking_name, (int asking), { kelPage.askingName(asking); });
EM_JS(void, kel_page_ended, (int status), { kelPage.ended(status); });
// clang-format on

namespace web {

namespace {

// Even when running behind, the page gets the browser back at least this often.
constexpr double kMaxRunMs = 16;
constexpr unsigned kHiddenPollMs = 100;
constexpr unsigned kHeldPollMs = 4;
constexpr unsigned kEndedSleepMs = 1u << 30;
constexpr size_t kAudioChunkFrames = 4096;

constexpr uint64_t kUsPerMs = 1000;
constexpr uint32_t kUsPerS = 1000000;

// The page's clock, in the schedule's units.
uint64_t now_us() {
    return uint64_t(emscripten_get_now() * double(kUsPerMs));
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void* user) {
    kel_page_user_gesture(); // browsers let a page start its sound only from a key or click
    if (e->ctrlKey || e->metaKey || e->altKey) return EM_FALSE; // the browser's own shortcuts
    std::string_view name = key_name_for_event(e->key, e->code);
    if (name.empty()) return EM_FALSE;
    static_cast<WebHost*>(user)->queue_key(name);
    // F5 still reloads the page, as a player expects; every other key of the game stays in
    // the game, so arrows and Space never scroll the page.
    return name == "F5" ? EM_FALSE : EM_TRUE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
    static_cast<WebHost*>(user)->set_hidden(e->hidden);
    kel_page_set_hidden(e->hidden);
    return EM_FALSE;
}

// The picture in the canvas's byte order: R, G, B, A.
uint32_t g_rgba[pc::kVramBytes];

// Where the table screen asks for a name: the first ink of ENTER YOUR NAME, along its row.
// No other screen of the game uses that colour.
constexpr int kPromptX = 85;
constexpr int kPromptY = 160;
constexpr int kPromptWidth = 150;
constexpr int kPromptHeight = 10;
constexpr uint8_t kPromptInk = 11;

// The name of a key the page's own controls press, written by the page before it calls
// kel_web_queue_key.
char g_key_name[16];

} // namespace

WebHost* WebHost::active_ = nullptr;

WebHost::WebHost(const host::Options& options, const PageSettings& settings)
    : Session(options), settings_(settings),
      schedule_(kUsPerS, uint32_t(settings.speed < 1 ? 1 : settings.speed)) {
    if (settings_.speed < 1) settings_.speed = 1;
    active_ = this;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, on_key_down);
    emscripten_set_visibilitychange_callback(this, EM_FALSE, on_visibility);
    EmscriptenVisibilityChangeEvent status;
    if (emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS)
        hidden_ = status.hidden;
}

WebHost::~WebHost() {
    if (active_ == this) active_ = nullptr;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
}

bool WebHost::queue_key(std::string_view name) {
    uint8_t ascii = 0, scan = 0;
    if (!host::key_from_name(name, ascii, scan)) return false;
    // More keys in one tick than the BIOS buffer holds would be dropped there anyway.
    if (queued_count_ < kQueueSlots) queued_[queued_count_++] = uint16_t(scan << 8 | ascii);
    return true;
}

void WebHost::poll_input(pc::Machine& m) {
    kel_page_poll_input(); // the touch controls' repeats and the gamepad join the queue
    for (int i = 0; i < queued_count_; ++i)
        enter_key(m, uint8_t(queued_[i] & 0xFF), uint8_t(queued_[i] >> 8));
    queued_count_ = 0;
}

bool WebHost::asks_for_name(const pc::Machine& m) {
    if (!m.graphics_mode()) return false;
    const uint8_t* frame = m.frame_buffer();
    for (int y = kPromptY; y < kPromptY + kPromptHeight; ++y)
        for (int x = kPromptX; x < kPromptX + kPromptWidth; ++x)
            if (frame[y * pc::kScreenWidth + x] == kPromptInk) return true;
    return false;
}

void WebHost::present(pc::Machine& m) {
    if (!m.picture_dirty || !settings_.shows) return;
    m.picture_dirty = false;
    bool asking = asks_for_name(m);
    if (asking != asking_name_) {
        asking_name_ = asking;
        kel_page_asking_name(asking);
    }
    uint32_t palette[pc::kDacEntries];
    const auto* dac = m.dac();
    for (int i = 0; i < pc::kDacEntries; ++i)
        palette[i] = uint32_t(pc::dac_to_8bit(dac[i][0])) |
                     uint32_t(pc::dac_to_8bit(dac[i][1])) << 8 |
                     uint32_t(pc::dac_to_8bit(dac[i][2])) << 16 | 0xFF000000u;
    if (m.graphics_mode()) {
        const uint8_t* frame = m.frame_buffer();
        for (int i = 0; i < pc::kVramBytes; ++i) g_rgba[i] = palette[frame[i]];
    } else {
        for (uint32_t& px : g_rgba) px = 0xFF000000u; // the text screen shows as black
    }
    kel_page_present(reinterpret_cast<const uint8_t*>(g_rgba));
}

void WebHost::speaker_tick(pc::Machine& m, const pc::SpeakerState& state) {
    uint32_t rate_hz = uint32_t(kel_page_audio_rate());
    if (rate_hz == 0 || options_.mute) return;
    if (rate_hz != synth_rate_hz_) {
        synth_ = std::make_unique<host::SpeakerSynth>(rate_hz);
        synth_->set_volume(options_.volume);
        synth_rate_hz_ = rate_hz;
    }
    static int16_t samples[kAudioChunkFrames];
    size_t frames = size_t(pc::tick_start_sample(m.tick() + 1, rate_hz) -
                           pc::tick_start_sample(m.tick(), rate_hz));
    while (frames > 0) {
        size_t n = frames < kAudioChunkFrames ? frames : kAudioChunkFrames;
        synth_->render(state, samples, n);
        kel_page_audio_push(samples, int(n));
        frames -= n;
    }
}

void WebHost::pace(pc::Machine& m) {
    kel_page_tick_ended(double(m.tick()));
    const uint64_t next = m.tick() + 1;
    if (!schedule_.started()) schedule_.start(m.tick(), now_us());
    if (double(m.tick()) >= kel_page_hold_tick()) {
        // Held by the page (?ticks=, tests): the clock stands still until it lets go.
        kel_page_held(double(m.tick()));
        while (double(m.tick()) >= kel_page_hold_tick()) emscripten_sleep(kHeldPollMs);
        schedule_.rebase(next, now_us());
    }
    if (!settings_.shows) {
        // Nobody watches (a replay's check): as fast as the game runs, as headless, giving
        // the browser its turn now and then.
        if (emscripten_get_now() - last_yield_ms_ >= kMaxRunMs) {
            emscripten_sleep(0);
            last_yield_ms_ = emscripten_get_now();
        }
        return;
    }
    if (hidden_) {
        // Suspended: the clock stands still until the page is shown again.
        while (hidden_) emscripten_sleep(kHiddenPollMs);
        schedule_.rebase(next, now_us());
    }
    host::TickSchedule::Step step = schedule_.next(next, now_us());
    if (!step.run)
        emscripten_sleep(unsigned((step.wait + kUsPerMs - 1) / kUsPerMs));
    else if (emscripten_get_now() - last_yield_ms_ >= kMaxRunMs)
        emscripten_sleep(0);
    else
        return;
    last_yield_ms_ = emscripten_get_now();
}

void WebHost::file_written(pc::Machine& m, const char* name) {
    (void)m;
    if (std::string_view(name) == pc::kScoresFileName) kel_page_written();
}

void WebHost::replays_changed(pc::Machine& m, const host::ReplayReport& report) {
    (void)m;
    for (const std::string& path : report.written) kel_page_replay_changed(path.c_str(), 1);
    for (const std::string& path : report.removed) kel_page_replay_changed(path.c_str(), 0);
}

void WebHost::begin_file_update(pc::Machine& m, const char* name) {
    if (std::string_view(name) == pc::kScoresFileName)
        kel_page_begin_update(m.data_path(name).c_str());
}

void WebHost::end_file_update(pc::Machine& m, const char* name) {
    if (std::string_view(name) == pc::kScoresFileName)
        kel_page_end_update(m.data_path(name).c_str());
}

void WebHost::end_process(int status) {
    present(pc::machine());
    kel_page_ended(status);
    // The page stays alive: its hooks, its storage and the last picture remain. The game's
    // stack is put away for good in a sleep that never ends (leaving through an exception
    // instead would escape the promise that resumed the game after its last save).
    for (;;) emscripten_sleep(kEndedSleepMs);
}

} // namespace web

// The page's read-back of the machine, for tests and tools: the frame buffer, the DAC and
// whether the picture is the graphics mode's at all. And the way in for the page's own
// controls: a key name written into kel_web_key_name(), then kel_web_queue_key().
extern "C" {
EMSCRIPTEN_KEEPALIVE char* kel_web_key_name() {
    return web::g_key_name;
}
EMSCRIPTEN_KEEPALIVE int kel_web_queue_key() {
    web::g_key_name[sizeof web::g_key_name - 1] = 0;
    web::WebHost* host = web::WebHost::active();
    return host && host->queue_key(web::g_key_name) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* kel_web_frame_buffer() {
    return pc::machine().frame_buffer();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* kel_web_dac() {
    return &pc::machine().dac()[0][0];
}
EMSCRIPTEN_KEEPALIVE int kel_web_graphics() {
    return pc::machine().graphics_mode() ? 1 : 0;
}
}
