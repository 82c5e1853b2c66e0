// Speaker synthesis as a listener would judge it: pitch, aliasing, clicks at the gate, the
// silence after a tone, loudness, and the promise that hosts may render in any chunk size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/host/speaker_synth.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

pc::SpeakerState tone(uint32_t divisor) {
    pc::SpeakerState s;
    s.sounding = true;
    s.divisor = divisor;
    return s;
}

pc::SpeakerState silence() {
    return pc::SpeakerState{};
}

double tone_hz(uint32_t divisor) {
    return double(pc::kPitInputHz) / divisor;
}

size_t ms_to_frames(double ms, uint32_t sample_rate_hz = host::kSampleRateHz) {
    return size_t(ms * sample_rate_hz / 1000);
}

// Appends `frames` samples of `state` to `out`.
void render(host::SpeakerSynth& synth, const pc::SpeakerState& state, size_t frames,
            std::vector<int16_t>& out) {
    size_t at = out.size();
    out.resize(at + frames);
    synth.render(state, out.data() + at, frames);
}

// `x` through a 4-term Blackman-Harris window (sidelobes below -92 dB, so neighbouring
// harmonics do not leak into a reading), scaled so that a full-scale sine reads 1.
std::vector<double> windowed(const std::vector<int16_t>& x) {
    const size_t n = x.size();
    std::vector<double> w(n);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        double p = 2 * kPi * double(i) / double(n - 1);
        w[i] =
            0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        sum += w[i];
    }
    for (size_t i = 0; i < n; ++i) w[i] *= 2 * x[i] / sum;
    return w;
}

// Amplitude of the component at `hz` in windowed samples, by the Goertzel recurrence.
double amplitude_at(const std::vector<double>& w, double hz, uint32_t sample_rate_hz) {
    const double c = 2 * std::cos(2 * kPi * hz / sample_rate_hz);
    double s1 = 0, s2 = 0;
    for (double v : w) {
        double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2));
}

// Pitch from the first and last rising zero crossings, each placed between its samples.
double measured_hz(const std::vector<int16_t>& x, uint32_t sample_rate_hz) {
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++cycles;
        }
    }
    return cycles * double(sample_rate_hz) / (last - first);
}

int max_jump(const std::vector<int16_t>& x, size_t from, size_t to) {
    int jump = 0;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
        jump = std::max(jump, std::abs(int(x[i]) - int(x[i - 1])));
    return jump;
}

int max_abs(const std::vector<int16_t>& x, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        peak = std::max(peak, std::abs(int(x[i])));
    return peak;
}

double db(double ratio) {
    return 20 * std::log10(ratio);
}

TEST(SpeakerSynth, PitchIsThePitInputClockOverTheDivisor) {
    for (uint32_t sample_rate_hz : {48000u, 44100u}) {
        for (uint32_t divisor : {23863u, 11931u, 1193u, 795u, 596u}) { // 50..2000 Hz
            host::SpeakerSynth synth(sample_rate_hz);
            std::vector<int16_t> x;
            render(synth, tone(divisor), ms_to_frames(200, sample_rate_hz), x);
            x.clear(); // the cone has settled
            render(synth, tone(divisor), ms_to_frames(3000, sample_rate_hz), x);
            EXPECT_NEAR(measured_hz(x, sample_rate_hz), tone_hz(divisor), 0.002)
                << "divisor " << divisor << " at " << sample_rate_hz << " Hz";
        }
    }
}

TEST(SpeakerSynth, HighTonesCarryNoAliasingWhistle) {
    const uint32_t fs = host::kSampleRateHz;
    for (uint32_t divisor : {596u, 795u, 1193u}) { // 2001.98, 1500.85 and 1000.15 Hz
        host::SpeakerSynth synth;
        std::vector<int16_t> x;
        render(synth, tone(divisor), ms_to_frames(200), x);
        x.clear();
        render(synth, tone(divisor), fs / 2, x);
        const double f0 = tone_hz(divisor);
        const std::vector<double> w = windowed(x);
        const double fundamental = amplitude_at(w, f0, fs);
        // Every harmonic above the Nyquist limit folds back to a known frequency; read the
        // folds that land well clear of the true harmonics.
        double worst = 0, worst_hz = 0;
        int folds_read = 0;
        for (int k = 1; k * f0 < 8.0 * fs; ++k) {
            double hz = std::fmod(k * f0, double(fs));
            if (hz > fs / 2.0) hz = fs - hz;
            if (k * f0 < fs / 2.0 || hz < 20) continue;
            double nearest = std::round(hz / f0) * f0;
            if (std::fabs(hz - nearest) < 20) continue;
            double a = amplitude_at(w, hz, fs);
            ++folds_read;
            if (a > worst) worst = a, worst_hz = hz;
        }
        ASSERT_GT(folds_read, 20);
        EXPECT_LT(db(worst / fundamental), -50) << "divisor " << divisor << ": fold at " << worst_hz
                                                << " Hz is " << db(worst / fundamental) << " dB";
    }
}

TEST(SpeakerSynth, GateAndPitchChangesAreNoHarsherThanTheToneItself) {
    struct Case {
        uint32_t divisor;
        double stop_after_ms; // varied so the gate closes at different points of a cycle
    };
    for (Case c : {Case{23863, 55}, Case{23863, 64.9}, Case{2711, 54.9}, Case{2711, 56.1},
                   Case{596, 54.9}, Case{596, 55.15}}) {
        host::SpeakerSynth synth;
        std::vector<int16_t> x;
        render(synth, silence(), ms_to_frames(20), x);
        const size_t start = x.size();
        render(synth, tone(c.divisor), ms_to_frames(c.stop_after_ms), x);
        const size_t stop = x.size();
        render(synth, silence(), ms_to_frames(200), x);
        // The steady tone's own edges, from a synth that has been sounding for a while.
        host::SpeakerSynth steady_synth;
        std::vector<int16_t> steady;
        render(steady_synth, tone(c.divisor), ms_to_frames(1000), steady);
        const int edge = max_jump(steady, ms_to_frames(500), steady.size());
        const size_t near = ms_to_frames(2);
        EXPECT_LE(max_jump(x, start - near, start + near), edge * 1.1 + 2)
            << "start of divisor " << c.divisor;
        EXPECT_LE(max_jump(x, stop - near, stop + near), edge * 1.1 + 2)
            << "stop of divisor " << c.divisor << " after " << c.stop_after_ms << " ms";
    }
}

TEST(SpeakerSynth, SilenceAfterAToneSettlesQuicklyToExactZero) {
    for (uint32_t divisor : {65536u, 23863u, 1193u, 596u}) {
        for (int volume_percent : {50, 100}) {
            host::SpeakerSynth synth;
            synth.set_volume(volume_percent);
            std::vector<int16_t> x;
            render(synth, tone(divisor), ms_to_frames(54.9), x);
            const size_t stop = x.size();
            render(synth, silence(), ms_to_frames(1000), x);
            EXPECT_LE(max_abs(x, stop + ms_to_frames(100), x.size()), 1)
                << "divisor " << divisor << " at volume " << volume_percent;
            EXPECT_EQ(max_abs(x, stop + ms_to_frames(300), x.size()), 0)
                << "divisor " << divisor << " at volume " << volume_percent;
        }
    }
}

TEST(SpeakerSynth, PhaseCarriesOnAcrossAPitchChange) {
    // 1000 Hz then 1500 Hz with no break, changing at several points of a cycle: every
    // cycle lasts between the two periods, with no truncated cycle at the change.
    const uint32_t fs = host::kSampleRateHz;
    const double short_period = fs / tone_hz(795), long_period = fs / tone_hz(1193);
    std::vector<int16_t> steady;
    host::SpeakerSynth steady_synth;
    render(steady_synth, tone(795), ms_to_frames(500), steady);
    const int edge = max_jump(steady, ms_to_frames(300), steady.size());
    for (double change_ms : {300.0, 300.2, 300.4, 300.6, 300.8}) {
        host::SpeakerSynth synth;
        std::vector<int16_t> x;
        render(synth, tone(1193), ms_to_frames(change_ms), x);
        const size_t change = x.size();
        render(synth, tone(795), ms_to_frames(100), x);
        std::vector<double> rising;
        for (size_t i = ms_to_frames(200); i < x.size(); ++i)
            if (x[i - 1] < 0 && x[i] >= 0)
                rising.push_back(double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]));
        for (size_t i = 1; i < rising.size(); ++i) {
            double period = rising[i] - rising[i - 1];
            EXPECT_GT(period, short_period - 0.05) << "change at " << change_ms << " ms";
            EXPECT_LT(period, long_period + 0.05) << "change at " << change_ms << " ms";
        }
        EXPECT_LE(max_jump(x, change - 100, change + 100), edge * 1.1 + 2);
    }
}

// A run of ticks exercising every kind of change, including tones beyond the Nyquist limit.
std::vector<pc::SpeakerState> busy_ticks() {
    std::vector<pc::SpeakerState> ticks;
    for (uint32_t divisor :
         {23863u, 11931u, 7954u, 5965u, 4772u, 1193u, 795u, 596u, 60u, 2u, 1u, 65535u, 596u})
        ticks.push_back(tone(divisor));
    ticks.push_back(silence());
    ticks.push_back(tone(1193));
    ticks.push_back(silence());
    ticks.push_back(silence());
    ticks.push_back(tone(2711));
    return ticks;
}

std::vector<int16_t> render_ticks(const std::vector<pc::SpeakerState>& ticks, int volume_percent,
                                  uint32_t sample_rate_hz = host::kSampleRateHz) {
    host::SpeakerSynth synth(sample_rate_hz);
    synth.set_volume(volume_percent);
    std::vector<int16_t> x;
    for (size_t t = 0; t < ticks.size(); ++t)
        render(synth, ticks[t],
               pc::tick_start_sample(t + 1, sample_rate_hz) -
                   pc::tick_start_sample(t, sample_rate_hz),
               x);
    return x;
}

TEST(SpeakerSynth, ChunkSizeNeverChangesTheSound) {
    const auto ticks = busy_ticks();
    const std::vector<int16_t> whole = render_ticks(ticks, 50);
    for (uint32_t seed : {1u, 7u, 12345u}) {
        host::SpeakerSynth synth;
        std::vector<int16_t> split;
        uint32_t lcg = seed;
        for (size_t t = 0; t < ticks.size(); ++t) {
            size_t left = pc::tick_start_sample(t + 1, host::kSampleRateHz) -
                          pc::tick_start_sample(t, host::kSampleRateHz);
            while (left > 0) {
                lcg = lcg * 1664525u + 1013904223u;
                size_t chunk = std::min<size_t>(left, (lcg >> 16) % 700); // zero-length too
                render(synth, ticks[t], chunk, split);
                left -= chunk;
            }
        }
        EXPECT_EQ(split, whole) << "seed " << seed;
    }
}

TEST(SpeakerSynth, VolumeScalesWithoutClippingOrWrapping) {
    const auto ticks = busy_ticks();
    const std::vector<int16_t> half = render_ticks(ticks, 50);
    const std::vector<int16_t> full = render_ticks(ticks, 100);
    const double ratio = 2 * std::sqrt(2.0); // amplitude goes as the 1.5 power of volume
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR(full[i], half[i] * ratio, 2.5) << "sample " << i;
    EXPECT_LT(max_abs(full, 0, full.size()), 32767);
    EXPECT_EQ(max_abs(render_ticks(ticks, 0), 0, full.size()), 0);
    EXPECT_EQ(render_ticks(ticks, 150), full);
    EXPECT_EQ(max_abs(render_ticks(ticks, -5), 0, full.size()), 0);
}

TEST(SpeakerSynth, DefaultVolumeLeavesHeadroom) {
    host::SpeakerSynth synth;
    EXPECT_EQ(synth.volume(), 50);
    std::vector<int16_t> x;
    render(synth, tone(1193), ms_to_frames(500), x);
    // Pleasant, yet clear: the tone itself peaks near -16 dBFS, its onset near -10 dBFS.
    const double steady_dbfs = db(max_abs(x, ms_to_frames(300), x.size()) / 32768.0);
    const double onset_dbfs = db(max_abs(x, 0, ms_to_frames(10)) / 32768.0);
    EXPECT_GT(steady_dbfs, -20);
    EXPECT_LT(steady_dbfs, -12);
    EXPECT_LT(onset_dbfs, -6);
}

TEST(SpeakerSynth, SameTicksSameSamplesOnEveryMachine) {
    // A fingerprint of the busy run. It changes only when the sound is changed on purpose;
    // a difference on one machine alone means arithmetic that is not reproducible there.
    uint64_t hash = 14695981039346656037ull;
    for (int16_t s : render_ticks(busy_ticks(), 50)) {
        hash ^= uint16_t(s);
        hash *= 1099511628211ull;
    }
    EXPECT_EQ(hash, 14100185580399626254ull);
}

} // namespace
