// The PC speaker as sound: the square wave of PIT channel 2 gated by port 61h, with
// band-limited edges and the gentle filtering of a small speaker cone.
//
// The cone is driven between rest (0) and pushed (1), as the real speaker is: silent means
// rest, and a tone starts on the pushed half of its first cycle. Every change of drive is a
// band-limited step, so the output holds no energy above the sample rate's Nyquist limit
// that could fold back as an aliasing whistle. The output lags the speaker by
// kBlepHalfTaps samples, the look-ahead the symmetric steps need.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"

namespace host {

constexpr uint32_t kSampleRateHz = 48000;

class SpeakerSynth {
  public:
    // Half the length of a band-limited step, in output samples: also the output's latency.
    static constexpr int kBlepHalfTaps = 16;
    // Cone response: the high-pass removes the drive's DC, the low-pass takes the edge off.
    static constexpr double kHighPassHz = 25.0;
    static constexpr double kLowPassHz = 10000.0;

    explicit SpeakerSynth(uint32_t sample_rate_hz = kSampleRateHz);
    // The band-limited step's table is built when the first edge needs it (a run without
    // sound never builds it); a host whose sound runs on a device's own thread builds it
    // first, so that the first tone does not wait for it.
    static void build_step_table();
    void set_volume(int volume_percent); // 0..100
    int volume() const { return volume_percent_; }
    // Renders `frames` samples with the speaker held in `state` throughout, carrying on
    // from where the previous call ended. Splitting a span into calls never changes it.
    void render(const pc::SpeakerState& state, int16_t* out, size_t frames);
    uint32_t sample_rate_hz() const { return sample_rate_hz_; }

  private:
    static constexpr int kRingSize = 4 * kBlepHalfTaps; // power of two, > 2 * kBlepHalfTaps
    static constexpr size_t kRingMask = kRingSize - 1;

    void apply_state(const pc::SpeakerState& state);
    void start_counter(uint32_t divisor);
    void add_step(double offset, double delta);
    double drive_sample(); // advances one sample; returns the band-limited drive
    double cone(double drive);
    uint64_t half_units(bool high) const;
    bool is_ultrasonic(uint32_t divisor) const;

    uint32_t sample_rate_hz_;
    int volume_percent_ = 50;
    double gain_ = 0; // output units per unit of drive

    // Timing is counted in units of 1/sample_rate_hz of a PIT input cycle, so both a sample
    // (kPitInputHz units) and a PIT half-cycle (cycles * sample_rate_hz units) are exact.
    bool sounding_ = false;
    uint32_t divisor_ = pc::kPitLargestDivisor;
    bool output_high_ = false; // the counter's output within its current half-cycle
    uint64_t units_left_ = 0;  // until the half-cycle ends, from the last sample instant
    double drive_ = 0;         // the cone's drive after the last sample instant

    // The band-limited drive of the samples still within reach of a step, indexed by
    // sample number modulo kRingSize; pos_ is the slot of the sample being advanced.
    std::array<double, kRingSize> ring_{};
    size_t pos_ = 0;

    // Cone filter state.
    double hp_coeff_ = 0, hp_gain_ = 0, hp_x1_ = 0, hp_y1_ = 0;
    double lp_b0_ = 0, lp_b1_ = 0, lp_b2_ = 0, lp_a1_ = 0, lp_a2_ = 0;
    double lp_x1_ = 0, lp_x2_ = 0, lp_y1_ = 0, lp_y2_ = 0;
};

} // namespace host
