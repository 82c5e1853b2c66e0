// The speaker's sound for a real-time host. The game thread hands over the speaker state of
// each tick as the tick is computed, placed at a sample position of the output stream; the
// sound device's thread renders the stream from them. Each tick lasts exactly its share of
// samples, so tones start and end on their ticks and never drift from the picture.
//
// Positions count output samples since the stream started. The stream's position is also
// the clock the game is paced by while a device plays, so sound and picture share one time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "machine/machine.h"
#include "platform/host/speaker_synth.h"

namespace desktop {

class TickAudio {
  public:
    explicit TickAudio(uint32_t sample_rate_hz = host::kSampleRateHz);
    uint32_t sample_rate_hz() const { return synth_.sample_rate_hz(); }
    void set_volume(int volume_percent);

    // Game thread: the speaker holds `state` for `frames` samples from `start`. Returns how
    // many of them the stream has already passed: they come too late to be heard.
    uint32_t push(int64_t start, uint32_t frames, const pc::SpeakerState& state);
    // Game thread: forget every queued tick (the speaker falls silent at once).
    void clear();

    // Device thread: fills `out` with the samples from the stream position on, then
    // advances the position. Ticks wholly in the past are dropped, gaps sound as silence.
    void render(int16_t* out, size_t frames);
    // Device thread: moves the stream position on without sound, after a stall of the
    // device.
    void skip_to(int64_t position);
    int64_t position() const;
    size_t queued() const;
    // Where the last queued tick ends (the position when nothing is queued).
    int64_t queued_end() const;

  private:
    struct Span {
        int64_t start;
        uint32_t frames;
        pc::SpeakerState state;
    };
    mutable std::mutex mutex_;
    std::deque<Span> queue_;
    host::SpeakerSynth synth_;
    int64_t position_ = 0;
};

} // namespace desktop
