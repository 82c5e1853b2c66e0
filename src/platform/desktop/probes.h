// The desktop host's measuring probes, for the benchmark and the window tests: CPU time spent
// presenting and in all, key-to-picture latency, and what happened to the schedule and the
// sound on a busy machine. Written as one line of JSON when KEL_DESKTOP_STATS names a file.
//
// Where the sound of each tick went: tick T starts at stream position stream_start + lead +
// tick_start_sample(T), moved by every re-base at or before T; the device skipped the stream
// positions of each sound skip; late ticks were partly not heard.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

// The time from a key's event to the first picture after the game read it.
class KeyLatency {
  public:
    // A host key entered the machine's buffer (after any demo keys, so they are read in
    // this order); an extended key is read as two codes, 0 and its scan code.
    void entered(uint32_t timestamp_ms, bool extended);
    // The game read a key code.
    void read(uint8_t code);
    // A picture was shown: every key read since then has its latency.
    void shown(uint32_t now_ms);
    const std::vector<uint64_t>& latencies_us() const { return latencies_us_; }

  private:
    std::deque<std::pair<uint32_t, bool>> entered_; // (event time, extended), not yet read
    bool reading_extended_ = false;
    std::vector<uint32_t> read_ms_; // read, not yet shown
    std::vector<uint64_t> latencies_us_;
};

// What the figures hold besides the probes' own counts.
struct StreamFigures {
    const char* renderer = "none";
    const char* present_path = "none";
    int output_w = 0, output_h = 0; // the renderer's output, in pixels
    uint64_t rebases = 0;
    uint32_t rate_hz = 0;
    int64_t lead_samples = 0;
    std::vector<std::pair<int64_t, int64_t>> sound_skips; // (position, samples skipped)
};

struct Probes {
    uint64_t start_us = 0;
    double start_cpu_s = 0;
    double present_cpu_s = 0;
    uint64_t presents = 0;
    uint64_t ticks = 0;
    uint64_t last_tick_us = 0; // when the last tick began, for the game's pace
    // The latest a tick's sound was handed to the device's thread after the tick was due,
    // in microseconds: under the fixed latency, no device running on time ever waits for it.
    int64_t latest_sound_us = 0;
    KeyLatency keys;
    int64_t stream_start = 0;
    std::vector<std::pair<uint64_t, int64_t>> rebased;     // (tick, samples later)
    std::vector<std::pair<uint64_t, uint32_t>> late_ticks; // (tick, samples not heard)

    // The figures as one line of JSON.
    std::string json(uint64_t now_us, double cpu_s, const StreamFigures& stream) const;
};

// Writes the figures where KEL_DESKTOP_STATS says, if it does.
void write_probes(const Probes& probes, uint64_t now_us, double cpu_s, const StreamFigures& stream);

} // namespace desktop
