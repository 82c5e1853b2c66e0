// The speaker through the sound device, and the clock it keeps. The game thread queues each
// tick's speaker state at its stream position; the device's thread renders the stream (see
// TickAudio). The stream's position is the clock the game is paced by, so sound and picture
// never drift apart; without a device the wall clock keeps that time alone.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/tick_audio.h"
#include "platform/host/tick_schedule.h"

namespace desktop {

class SoundDevice {
  public:
    SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;
    ~SoundDevice() { close(); }

    // Opens the default device and starts the stream and its clock. False, with `why`, when
    // there is none: the game then plays silently.
    bool open(int volume_percent, std::string& why);
    void close();
    // Lets the device play what is queued, for at most `limit_us`: the run's last sound is
    // heard whole (a device that plays slower than the wall clock is behind by then).
    void drain(uint64_t limit_us);
    bool playing() const { return device_ != 0; }
    // The volume from now on, 0 (silent) to 100; the stream and its clock go on.
    void set_volume(int volume_percent) { audio_.set_volume(volume_percent); }
    uint32_t rate_hz() const { return audio_.sample_rate_hz(); }
    // How far ahead of the clock a tick is queued: one device buffer and a margin.
    int64_t lead_samples() const { return lead_samples_; }

    // Without a device: the clock starts now, on the wall clock.
    void start_clock(uint64_t now_us);
    // The stream's position now, in samples; never less than an earlier reading.
    uint64_t now_samples(uint64_t now_us);

    // The speaker holds `state` for `frames` samples from stream position `start`. Returns
    // how many of them come too late to be heard.
    uint32_t queue(int64_t start, uint32_t frames, const pc::SpeakerState& state);
    // The speaker falls silent at once: every queued tick is forgotten.
    void silence();

    // Where a stalled device skipped the stream: (position, samples skipped).
    std::vector<std::pair<int64_t, int64_t>> skips() const;

  private:
    static void SDLCALL callback(void* self, Uint8* stream, int bytes);
    void fill(int16_t* out, size_t frames);

    SDL_AudioDeviceID device_ = 0;
    TickAudio audio_;
    int64_t lead_samples_ = 0;
    mutable std::mutex clock_mutex_; // the clock and the skips, shared with the device thread
    host::StreamClock clock_;
    // Written by the device thread, so without allocating.
    static constexpr size_t kSkipSlots = 256;
    std::pair<int64_t, int64_t> skips_[kSkipSlots];
    size_t skip_count_ = 0;
};

} // namespace desktop
