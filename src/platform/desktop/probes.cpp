// The measuring probes.
#include "platform/desktop/probes.h"

#include <cstdio>
#include <cstdlib>

namespace desktop {

// Keys wait here in the order they were entered. `read` moves the front one's timestamp to
// `read_ms_` once the game has taken it, and `shown` turns that into a latency.
void KeyLatency::entered(uint32_t timestamp_ms, bool extended) {
    entered_.push_back({timestamp_ms, extended});
}

void KeyLatency::read(uint8_t code) {
    if (entered_.empty()) return; // a demo's key
    // An extended key is read as two codes, the first of them 0. That 0 only sets the flag; the
    // key leaves the queue at the second code, so it is counted once.
    if (entered_.front().second && code == 0 && !reading_extended_) {
        reading_extended_ = true;
        return;
    }
    reading_extended_ = false;
    read_ms_.push_back(entered_.front().first);
    entered_.pop_front();
}

void KeyLatency::shown(uint32_t now_ms) {
    // Unsigned, so that SDL's millisecond count may wrap between the two.
    for (uint32_t t : read_ms_) latencies_us_.push_back(uint32_t(now_ms - t) * 1000ull);
    // Each key is measured once, against the first `shown` after its read.
    read_ms_.clear();
}

// The text grows piece by piece through a 256-byte buffer. snprintf cuts off a longer piece, so
// the lists, which have no fixed length, are added one element at a time.
std::string Probes::json(uint64_t now_us, double cpu_s, const StreamFigures& stream) const {
    std::string s;
    char buf[256];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(buf, sizeof buf, format, values...);
        s += buf;
    };
    double wall_s = double(now_us - start_us) * 1e-6;
    add("{\"renderer\":\"%s\",\"present_path\":\"%s\",\"output\":\"%dx%d\",", stream.renderer,
        stream.present_path, stream.output_w, stream.output_h);
    add("\"wall_s\":%.3f,\"cpu_s\":%.4f,\"present_cpu_s\":%.4f,", wall_s, cpu_s - start_cpu_s,
        present_cpu_s);
    // The last tick is given relative to `start_us`, as the wall time is.
    add("\"last_tick_us\":%llu,\"latest_sound_us\":%lld,",
        (unsigned long long)(last_tick_us - start_us), (long long)latest_sound_us);
    add("\"presents\":%llu,\"ticks\":%llu,\"rebases\":%llu,\"key_latency_ms\":[",
        (unsigned long long)presents, (unsigned long long)ticks,
        (unsigned long long)stream.rebases);
    const std::vector<uint64_t>& latencies = keys.latencies_us();
    // Microseconds become milliseconds with one decimal: 16000 is written as 16.0.
    for (size_t i = 0; i < latencies.size(); ++i)
        add("%s%.1f", i ? "," : "", double(latencies[i]) * 1e-3);
    // The bracket closes the latency list opened above.
    add("],\"rate_hz\":%u,\"stream_start\":%lld,\"lead_samples\":%lld", stream.rate_hz,
        (long long)stream_start, (long long)stream.lead_samples);
    s += ",\"rebased\":[";
    // The comma goes before every pair but the first, so an empty list comes out as [].
    for (size_t i = 0; i < rebased.size(); ++i)
        add("%s[%llu,%lld]", i ? "," : "", (unsigned long long)rebased[i].first,
            (long long)rebased[i].second);
    s += "],\"late_ticks\":[";
    for (size_t i = 0; i < late_ticks.size(); ++i)
        add("%s[%llu,%u]", i ? "," : "", (unsigned long long)late_ticks[i].first,
            late_ticks[i].second);
    s += "],\"sound_skips\":[";
    for (size_t i = 0; i < stream.sound_skips.size(); ++i)
        add("%s[%lld,%lld]", i ? "," : "", (long long)stream.sound_skips[i].first,
            (long long)stream.sound_skips[i].second);
    s += "]}\n";
    return s;
}

void write_probes(const Probes& probes, uint64_t now_us, double cpu_s,
                  const StreamFigures& stream) {
    const char* path = std::getenv("KEL_DESKTOP_STATS");
    // Nothing is written unless the variable names a file. An existing file is replaced, and one
    // that cannot be opened is passed over silently.
    if (!path || !*path) return;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    std::string text = probes.json(now_us, cpu_s, stream);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

} // namespace desktop
