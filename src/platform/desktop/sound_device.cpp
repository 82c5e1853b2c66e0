// The sound device and its clock.
#include "platform/desktop/sound_device.h"

#include <algorithm>

#include "platform/desktop/wall_clock.h"

namespace desktop {

namespace {

constexpr int kAudioBufferFrames = 240; // 5 ms at 48 kHz
// Each tick's sound is placed this long after the stream's position when the tick began: the
// room the game's thread has to hand it over, and with the device's buffer the whole output
// latency (25 ms with a buffer of 5).
constexpr int kLatencyUs = 20000;
constexpr int kLeadMarginUs = 3000; // beyond one device buffer, for a device's larger buffer
constexpr int kStallUs = 40000;     // a device silent this long has stalled

} // namespace

SoundDevice::SoundDevice() : clock_(host::kSampleRateHz, kStallUs) {}

bool SoundDevice::open(int volume_percent, std::string& why) {
    audio_.set_volume(volume_percent);
    host::SpeakerSynth::build_step_table();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = int(rate_hz());
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBufferFrames;
    want.callback = callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // One device buffer must be computed before the device asks for it.
    int64_t buffer = std::max<int64_t>(have.samples, kAudioBufferFrames);
    lead_samples_ = std::max(buffer + int64_t(kLeadMarginUs) * rate_hz() / int64_t(kUsPerS),
                             int64_t(kLatencyUs) * rate_hz() / int64_t(kUsPerS));
    start_clock(wall_us());
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SoundDevice::drain(uint64_t limit_us) {
    if (!device_) return;
    const int64_t end = audio_.queued_end();
    const uint64_t until = wall_us() + limit_us;
    while (audio_.position() < end && wall_us() < until) SDL_Delay(1);
}

void SoundDevice::close() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SoundDevice::start_clock(uint64_t now_us) {
    std::lock_guard lock(clock_mutex_);
    clock_.start(now_us);
}

uint64_t SoundDevice::now_samples(uint64_t now_us) {
    // Read under the lock: a callback between reading the time and the position would put
    // the position ahead of the time.
    std::lock_guard lock(clock_mutex_);
    return uint64_t(clock_.read(now_us));
}

uint32_t SoundDevice::queue(int64_t start, uint32_t frames, const pc::SpeakerState& state) {
    return audio_.push(start, frames, state);
}

void SoundDevice::silence() {
    audio_.clear();
}

std::vector<std::pair<int64_t, int64_t>> SoundDevice::skips() const {
    std::lock_guard lock(clock_mutex_);
    return {skips_, skips_ + skip_count_};
}

void SDLCALL SoundDevice::callback(void* self, Uint8* stream, int bytes) {
    static_cast<SoundDevice*>(self)->fill(reinterpret_cast<int16_t*>(stream),
                                          size_t(bytes) / sizeof(int16_t));
}

void SoundDevice::fill(int16_t* out, size_t frames) {
    {
        // After a stall the stream resumes where the clock has got to, not where it stopped.
        std::lock_guard lock(clock_mutex_);
        int64_t at = audio_.position();
        int64_t from = clock_.callback(wall_us(), at);
        if (from != at) {
            audio_.skip_to(from);
            if (skip_count_ < kSkipSlots) skips_[skip_count_++] = {at, from - at};
        }
    }
    audio_.render(out, frames);
}

} // namespace desktop
