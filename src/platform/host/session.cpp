// The host behaviour every host shares: demo keys, recording, trace, snapshots, WAV.
#include "platform/host/session.h"

#include <cstdlib>
#include <ctime>

#include "platform/host/png_writer.h"

namespace host {

namespace {

uint32_t real_time_of_day_s() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

} // namespace

Session::Session(const Options& options) : options_(options) {
    wav_synth_.set_volume(options_.volume);
}

Session::~Session() {
    if (trace_) std::fclose(trace_);
}

bool Session::open(std::string& error) {
    if (!options_.play_path.empty() && !load_demo(options_.play_path, demo_, error)) return false;
    if (!options_.play_path.empty()) options_.seed = demo_.seed;
    if (!options_.seed) options_.seed = real_time_of_day_s();
    if (!options_.headless && !options_.tick_limit) {
        // A window runs until the player ends it.
    } else if (!options_.tick_limit) {
        options_.tick_limit = kDefaultHeadlessTicks;
    }
    if (!options_.record_path.empty() && !recorder_.open(options_.record_path, *options_.seed)) {
        error = "cannot write demo " + options_.record_path;
        return false;
    }
    if (!options_.trace_path.empty()) {
        trace_ = std::fopen(options_.trace_path.c_str(), "w");
        if (!trace_) {
            error = "cannot write trace " + options_.trace_path;
            return false;
        }
    }
    if (!options_.wav_path.empty() && !wav_.open(options_.wav_path, wav_synth_.sample_rate_hz())) {
        error = "cannot write " + options_.wav_path;
        return false;
    }
    return open_devices(error);
}

void Session::prepare(pc::Machine& m) {
    m.set_time_of_day_s(*options_.seed);
}

bool Session::enter_key(pc::Machine& m, uint8_t ascii, uint8_t scan) {
    // While a demo still has keys to give, it alone drives the game.
    if (demo_has_more_keys()) return false;
    if (!m.push_key(ascii, scan)) return false;
    recorder_.key(m.tick(), ascii, scan);
    return true;
}

void Session::begin_tick(pc::Machine& m) {
    while (demo_next_ < demo_.keys.size() && demo_.keys[demo_next_].tick <= m.tick()) {
        const DemoKey& k = demo_.keys[demo_next_++];
        if (m.push_key(k.ascii, k.scan)) recorder_.key(m.tick(), k.ascii, k.scan);
    }
    poll_input(m);
}

void Session::end_tick(pc::Machine& m) {
    pc::SpeakerState speaker = m.speaker();
    if (wav_.is_open()) {
        static int16_t samples[4096];
        uint64_t from = pc::tick_start_sample(m.tick(), wav_synth_.sample_rate_hz());
        uint64_t to = pc::tick_start_sample(m.tick() + 1, wav_synth_.sample_rate_hz());
        size_t frames = size_t(to - from);
        wav_synth_.render(speaker, samples, frames);
        wav_.write(samples, frames);
    }
    speaker_tick(m, speaker);
    for (const Snapshot& s : options_.snapshots)
        if (s.tick == m.tick()) write_snapshot(m, s.path);
    present(m);
    if (options_.tick_limit && m.tick() >= *options_.tick_limit) {
        trace(m, "stop", ",\"reason\":\"tick-limit\"");
        finished_snapshots_taken_ = true;
        finish(m);
        end_process(0);
    }
    pace(m);
}

void Session::key_starved(pc::Machine& m) {
    if (options_.headless && !demo_has_more_keys()) stop(m, "demo-end");
}

void Session::stop(pc::Machine& m, const char* reason) {
    trace(m, "stop", std::string(",\"reason\":\"") + reason + "\"");
    finish(m);
    end_process(0);
    std::_Exit(0); // end_process does not return; this only tells the compiler so
}

void Session::console_write(pc::Machine& m, const char* text) {
    (void)m;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void Session::exit_process(pc::Machine& m, int status) {
    trace(m, "exit", ",\"status\":" + std::to_string(status));
    finish(m);
    end_process(status);
    std::_Exit(status);
}

void Session::on_mode_set(pc::Machine& m, uint8_t mode) {
    trace(m, "mode", mode == pc::kModeVga320x200 ? ",\"mode\":\"graphics\"" : ",\"mode\":\"text\"");
}

void Session::on_speaker(pc::Machine& m, uint32_t divisor) {
    trace(m, "speaker", ",\"divisor\":" + std::to_string(divisor));
}

void Session::on_key_read(pc::Machine& m, uint8_t code) {
    trace(m, "key", ",\"code\":" + std::to_string(code));
    key_read(m, code);
}

void Session::on_file_written(pc::Machine& m, const char* name) {
    trace(m, "write", std::string(",\"file\":\"") + name + "\"");
    file_written(m, name);
}

void Session::trace(pc::Machine& m, const char* event, const std::string& fields) {
    if (!trace_) return;
    std::fprintf(trace_, "{\"tick\":%llu,\"event\":\"%s\"%s}\n",
                 static_cast<unsigned long long>(m.tick()), event, fields.c_str());
}

void Session::write_snapshot(pc::Machine& m, const std::string& path) {
    // In text mode the picture is black.
    static const uint8_t black[pc::kVramBytes] = {};
    static const uint8_t black_dac[pc::kDacEntries][3] = {};
    bool graphics = m.graphics_mode();
    if (!write_indexed_png(path, graphics ? m.frame_buffer() : black, pc::kScreenWidth,
                           pc::kScreenHeight, graphics ? m.dac() : black_dac))
        std::fprintf(stderr, "kel: cannot write snapshot %s\n", path.c_str());
}

void Session::finish(pc::Machine& m) {
    if (finished_) return;
    finished_ = true;
    // The picture of the tick in which the run ends, as it ends.
    if (!finished_snapshots_taken_)
        for (const Snapshot& s : options_.snapshots)
            if (s.tick == m.tick()) write_snapshot(m, s.path);
    wav_.close();
    recorder_.close();
    if (trace_) {
        std::fclose(trace_);
        trace_ = nullptr;
    }
    std::fflush(stdout);
    shutdown();
}

void Session::end_process(int status) {
    std::exit(status);
}

} // namespace host
