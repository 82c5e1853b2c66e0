// Tick-by-tick speaker rendering for the sound device.
#include "platform/desktop/tick_audio.h"

#include <algorithm>

namespace desktop {

TickAudio::TickAudio(uint32_t sample_rate_hz) : synth_(sample_rate_hz) {}

void TickAudio::set_volume(int volume_percent) {
    std::lock_guard lock(mutex_);
    synth_.set_volume(volume_percent);
}

uint32_t TickAudio::push(int64_t start, uint32_t frames, const pc::SpeakerState& state) {
    if (frames == 0) return 0;
    std::lock_guard lock(mutex_);
    // A tick placed before the end of the last one (the schedule was re-based) replaces
    // what would overlap it, so the stream never plays two ticks at once.
    while (!queue_.empty() && queue_.back().start + queue_.back().frames > start) {
        Span& last = queue_.back();
        if (last.start >= start) {
            queue_.pop_back();
        } else {
            last.frames = uint32_t(start - last.start);
            break;
        }
    }
    queue_.push_back({start, frames, state});
    return uint32_t(std::clamp<int64_t>(position_ - start, 0, frames));
}

void TickAudio::clear() {
    std::lock_guard lock(mutex_);
    queue_.clear();
}

void TickAudio::render(int16_t* out, size_t frames) {
    static const pc::SpeakerState silent{};
    std::lock_guard lock(mutex_);
    size_t done = 0;
    while (done < frames) {
        int64_t at = position_ + int64_t(done);
        while (!queue_.empty() && queue_.front().start + queue_.front().frames <= at)
            queue_.pop_front();
        size_t left = frames - done;
        size_t n;
        if (queue_.empty() || queue_.front().start > at) {
            // Starved or early: silence up to the next tick, keeping the cone's motion.
            n = queue_.empty() ? left : std::min<size_t>(left, size_t(queue_.front().start - at));
            synth_.render(silent, out + done, n);
        } else {
            const Span& s = queue_.front();
            n = std::min<size_t>(left, size_t(s.start + s.frames - at));
            synth_.render(s.state, out + done, n);
        }
        done += n;
    }
    position_ += int64_t(frames);
}

void TickAudio::skip_to(int64_t position) {
    std::lock_guard lock(mutex_);
    position_ = std::max(position_, position);
}

int64_t TickAudio::position() const {
    std::lock_guard lock(mutex_);
    return position_;
}

int64_t TickAudio::queued_end() const {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return position_;
    return std::max(position_, queue_.back().start + int64_t(queue_.back().frames));
}

size_t TickAudio::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace desktop
