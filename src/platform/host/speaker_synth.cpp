// The PC speaker as sound: PIT channel 2's square wave rendered as band-limited steps, then
// through the cone's high-pass and low-pass, scaled by the volume and saturated to 16 bits.
//
// Everything here is plain double arithmetic, including the few transcendental values the
// step table and the filters need, so that every machine renders the same samples bit for
// bit (library sin, tan and pow may differ in their last bit between platforms), and no
// multiply-add may be fused, since only some machines would fuse it.
#include "platform/host/speaker_synth.h"

#include <algorithm>
#include <cmath>

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace host {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Band-limited step: the integral of a Kaiser-windowed sinc spanning 2 * kBlepHalfTaps
// samples, tabulated at kBlepPhases points per sample and interpolated linearly between.
constexpr int kBlepHalfTaps = SpeakerSynth::kBlepHalfTaps;
constexpr int kBlepTaps = 2 * kBlepHalfTaps;
constexpr int kBlepPhases = 128;
constexpr int kBlepPoints = kBlepTaps * kBlepPhases + 1;
// Cutoff as a fraction of the sample rate, placed so that the window's transition band
// ends at the Nyquist limit: harmonics above it are suppressed by the stop band.
constexpr double kBlepCutoff = 0.41;
constexpr double kBlepKaiserBeta = 8.6; // stop band ~ -85 dB

// sin(x) by range reduction to [-pi/2, pi/2] and a Taylor series.
double portable_sin(double x) {
    double turns = std::floor(x / (2 * kPi) + 0.5);
    double r = x - turns * (2 * kPi); // [-pi, pi]
    if (r > kPi / 2) r = kPi - r;
    if (r < -kPi / 2) r = -kPi - r;
    double r2 = r * r, term = r, sum = r;
    for (int k = 1; k < 14; ++k) {
        term *= -r2 / double((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double portable_tan(double x) {
    return portable_sin(x) / portable_sin(x + kPi / 2);
}

// Modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
    double half2 = x * x / 4, term = 1, sum = 1;
    for (int k = 1; k < 60 && term > sum * 1e-18; ++k) {
        term *= half2 / double(k * k);
        sum += term;
    }
    return sum;
}

// The step's derivative at `t` samples from the edge.
double blep_kernel(double t) {
    double x = t / kBlepHalfTaps;
    if (x <= -1 || x >= 1) return 0;
    double window = bessel_i0(kBlepKaiserBeta * std::sqrt(1 - x * x)) / bessel_i0(kBlepKaiserBeta);
    double arg = 2 * kPi * kBlepCutoff * t;
    double sinc = t == 0 ? 1 : portable_sin(arg) / arg;
    return 2 * kBlepCutoff * sinc * window;
}

struct BlepTable {
    // step[i]: the step's value at -kBlepHalfTaps + i / kBlepPhases samples from the edge;
    // one extra point past the end lets the interpolation read index + 1 everywhere.
    std::array<double, kBlepPoints + 1> step;

    BlepTable() {
        // Simpson's rule per table interval; only the first half is integrated and the
        // second mirrored, so the step is exactly antisymmetric about 0.5.
        const double dt = 1.0 / kBlepPhases;
        const int mid = kBlepHalfTaps * kBlepPhases;
        std::array<double, kBlepPoints> raw{};
        double sum = 0;
        for (int i = 0; i < mid; ++i) {
            double t0 = -kBlepHalfTaps + i * dt;
            sum += dt / 6 * (blep_kernel(t0) + 4 * blep_kernel(t0 + dt / 2) + blep_kernel(t0 + dt));
            raw[i + 1] = sum;
        }
        for (int i = 0; i <= mid; ++i) {
            step[i] = raw[i] / (2 * sum);
            step[kBlepPoints - 1 - i] = 1 - step[i];
        }
        step[mid] = 0.5;
        step[kBlepPoints] = 1;
    }
};

const BlepTable& blep_table() {
    static const BlepTable table;
    return table;
}

// Tiny filter state is dropped so that silence settles to exact zeros.
void flush(double& v) {
    if (std::fabs(v) < 1e-20) v = 0;
}

constexpr double kDriveFullScale = 0.85; // output per unit of drive at volume 100, of int16
constexpr double kInt16Max = 32767;

} // namespace

void SpeakerSynth::build_step_table() {
    blep_table();
}

SpeakerSynth::SpeakerSynth(uint32_t sample_rate_hz) : sample_rate_hz_(sample_rate_hz) {
    const double fs = sample_rate_hz_;

    // One-pole high-pass by the bilinear transform.
    double k_hp = portable_tan(kPi * kHighPassHz / fs);
    hp_coeff_ = (1 - k_hp) / (1 + k_hp);
    hp_gain_ = 1 / (1 + k_hp);

    // Two-pole Butterworth low-pass by the bilinear transform; its zero at the Nyquist limit
    // also helps what little of the step's transition band remains there.
    double lp_hz = std::min(kLowPassHz, 0.45 * fs);
    double k = portable_tan(kPi * lp_hz / fs);
    const double q = 0.70710678118654752440;
    double norm = 1 / (1 + k / q + k * k);
    lp_b0_ = k * k * norm;
    lp_b1_ = 2 * lp_b0_;
    lp_b2_ = lp_b0_;
    lp_a1_ = 2 * (k * k - 1) * norm;
    lp_a2_ = (1 - k / q + k * k) * norm;

    set_volume(volume_percent_);
}

void SpeakerSynth::set_volume(int volume_percent) {
    volume_percent_ = std::clamp(volume_percent, 0, 100);
    // Amplitude grows as the 1.5 power of the setting, so equal steps of the setting sound
    // like roughly equal steps of loudness; volume 50 is about 9 dB below volume 100.
    double v = volume_percent_ / 100.0;
    gain_ = kDriveFullScale * kInt16Max * v * std::sqrt(v);
}

bool SpeakerSynth::is_ultrasonic(uint32_t divisor) const {
    // At or above the Nyquist limit a band-limited square wave is just its average.
    return divisor < 2 || uint64_t(divisor) * sample_rate_hz_ <= 2 * uint64_t(pc::kPitInputHz);
}

uint64_t SpeakerSynth::half_units(bool high) const {
    // Mode 3 with an odd count holds the output high one cycle longer than low.
    uint64_t cycles = high ? (divisor_ + 1) / 2 : divisor_ / 2;
    return cycles * sample_rate_hz_;
}

void SpeakerSynth::add_step(double offset, double delta) {
    // A step `offset` samples after the previous sample instant (0..1), of height `delta`:
    // the band-limited step minus the plain step already carried by the drive level.
    if (delta == 0) return;
    const auto& step = blep_table().step;
    double u = (1 - offset) * kBlepPhases;
    int base = int(u);
    double frac = u - base;
    size_t slot = pos_ - kBlepHalfTaps;
    for (int j = 0; j < kBlepTaps; ++j) {
        int i = j * kBlepPhases + base;
        double s = step[i] + (step[i + 1] - step[i]) * frac;
        if (j >= kBlepHalfTaps) s -= 1;
        ring_[(slot + j) & kRingMask] += delta * s;
    }
}

void SpeakerSynth::start_counter(uint32_t divisor) {
    // Opening the gate reloads the counter, which starts on the high half of a cycle.
    divisor_ = divisor;
    double target;
    if (is_ultrasonic(divisor)) {
        target = double((divisor + 1) / 2) / divisor;
    } else {
        output_high_ = true;
        units_left_ = half_units(true);
        target = 1;
    }
    add_step(0, target - drive_);
    drive_ = target;
}

void SpeakerSynth::apply_state(const pc::SpeakerState& state) {
    uint32_t divisor = state.divisor == 0 ? pc::kPitLargestDivisor
                                          : std::min(state.divisor, pc::kPitLargestDivisor);
    if (!state.sounding) {
        if (sounding_) {
            add_step(0, -drive_);
            drive_ = 0;
            sounding_ = false;
        }
        return;
    }
    if (!sounding_) {
        sounding_ = true;
        start_counter(divisor);
        return;
    }
    if (divisor == divisor_) return;
    if (is_ultrasonic(divisor) || is_ultrasonic(divisor_)) {
        start_counter(divisor);
        return;
    }
    // A new count carries on from the same point of the cycle, so the tone changes pitch
    // without a jump.
    uint64_t old_half = half_units(output_high_);
    divisor_ = divisor;
    uint64_t new_half = half_units(output_high_);
    double scaled = double(units_left_) * double(new_half) / double(old_half);
    units_left_ = std::max<uint64_t>(1, uint64_t(scaled + 0.5));
}

double SpeakerSynth::drive_sample() {
    const uint64_t sample_units = pc::kPitInputHz;
    if (sounding_ && !is_ultrasonic(divisor_)) {
        while (units_left_ <= sample_units) {
            output_high_ = !output_high_;
            double target = output_high_ ? 1 : 0;
            add_step(double(units_left_) / double(sample_units), target - drive_);
            drive_ = target;
            units_left_ += half_units(output_high_);
        }
        units_left_ -= sample_units;
    }
    ring_[pos_ & kRingMask] += drive_;
    // No later step reaches back this far, so this sample is complete.
    size_t done = (pos_ - kBlepHalfTaps) & kRingMask;
    double x = ring_[done];
    ring_[done] = 0;
    pos_ = (pos_ + 1) & kRingMask;
    return x;
}

double SpeakerSynth::cone(double drive) {
    double hp = hp_gain_ * (drive - hp_x1_) + hp_coeff_ * hp_y1_;
    flush(hp);
    hp_x1_ = drive;
    hp_y1_ = hp;

    double lp = lp_b0_ * hp + lp_b1_ * lp_x1_ + lp_b2_ * lp_x2_ - lp_a1_ * lp_y1_ - lp_a2_ * lp_y2_;
    flush(lp);
    lp_x2_ = lp_x1_;
    lp_x1_ = hp;
    lp_y2_ = lp_y1_;
    lp_y1_ = lp;
    return lp;
}

void SpeakerSynth::render(const pc::SpeakerState& state, int16_t* out, size_t frames) {
    if (frames == 0) return;
    apply_state(state);
    for (size_t n = 0; n < frames; ++n) {
        double v = cone(drive_sample()) * gain_;
        v = std::clamp(v, -32768.0, kInt16Max);
        out[n] = int16_t(v >= 0 ? int(v + 0.5) : -int(-v + 0.5));
    }
}

} // namespace host
