// The host behaviour every host shares: demo keys, recording, trace, snapshots, WAV.
#include "platform/host/session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

#include "machine/os_files.h"
#include "platform/host/png_writer.h"
#include "platform/host/printable.h"

namespace host {

namespace {

uint32_t real_time_of_day_s() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

volatile std::sig_atomic_t g_quit_signal = 0;

#ifdef _WIN32
// Windows says Ctrl+C, Ctrl+Break and the closing of the console to a handler of its own.
BOOL WINAPI note_console_event(DWORD event) {
    // Asked twice: the system's own handler ends the program now.
    if (g_quit_signal) return FALSE;
    g_quit_signal = std::sig_atomic_t(event + 1);
    // A closed console ends the process as soon as this returns: the game first gets the
    // ticks it needs to end its own way.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4000);
    return TRUE;
}

void take_quit_signals() {
    SetConsoleCtrlHandler(note_console_event, TRUE);
}
#else
extern "C" void note_quit_signal(int sig) {
    if (g_quit_signal) {
        // Asked twice: the player means it now.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_quit_signal = sig;
}

// Takes the signals that end a game and are still as the system left them (not ignored, as
// nohup does, nor taken by a library such as SDL, which turns interrupt and terminate into
// a quit event of its own).
void take_quit_signals() {
    for (int sig : {SIGHUP, SIGQUIT, SIGINT, SIGTERM}) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction want {};
        want.sa_handler = note_quit_signal;
        sigemptyset(&want.sa_mask);
        want.sa_flags = SA_RESTART;
        sigaction(sig, &want, nullptr);
    }
}
#endif

constexpr const char* kDataFiles[] = {"plate.kel", "plate.plt", "alpha.kel", pc::kScoresFileName};

// The same place, as far as the names can tell, for files that do not exist yet.
std::string absolute_path(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    if (ec) p = std::filesystem::absolute(path, ec).lexically_normal();
    return p.string();
}

// Whether output may go to `path`: a place that takes a file, and not one of the game's
// own data files (a trace over the table would replace the scores).
bool output_place_ok(const std::string& path, std::string& why) {
    for (const char* name : kDataFiles) {
        const std::string data = pc::machine().data_path(name);
        if (os::same_file(path, data) || absolute_path(path) == absolute_path(data)) {
            why = std::string("that is the game's own ") + name;
            return false;
        }
    }
    return os::can_write_output(path, why);
}

} // namespace

Session::Session(const Options& options) : options_(options) {
    wav_synth_.set_volume(options_.volume);
}

Session::~Session() {
    if (trace_) std::fclose(trace_);
}

void Session::watch(const WatchPlan& plan) {
    watch_ = std::make_unique<Watch>();
    watch_->plan = plan;
    demo_ = plan.demo;
    options_.seed = plan.demo.seed;
}

bool Session::open(std::string& error) {
    if (!options_.play_path.empty() && !load_demo(options_.play_path, demo_, error)) return false;
    if (!options_.play_path.empty()) options_.seed = demo_.seed;
    if (!options_.seed) options_.seed = real_time_of_day_s();
    if (!options_.headless && !options_.tick_limit) {
        // A window runs until the player ends it.
    } else if (!options_.tick_limit) {
        // A watched replay of a long game plays to its end.
        const uint64_t last = watch_ && !demo_.keys.empty() ? demo_.keys.back().tick : 0;
        options_.tick_limit = last + kDefaultHeadlessTicks;
    }
    played_.seed = *options_.seed;
    if (watch_) {
        watch_->folder = os::make_private_folder("kel-watch");
        const std::string table = watch_->folder + "/" + pc::kScoresFileName;
        if (watch_->folder.empty() ||
            os::replace_file(table, watch_->plan.table_bytes, sizeof watch_->plan.table_bytes) ==
                os::Replaced::Failed) {
            error = "cannot make a private table to watch the replay on";
            return false;
        }
    }
    // Every output is looked at before any is made, so that a refusal leaves nothing behind.
    std::vector<std::pair<const char*, std::string>> outputs = {
        {"--record", options_.record_path},
        {"--trace", options_.trace_path},
        {"--wav", options_.wav_path},
    };
    for (const Snapshot& snap : options_.snapshots) outputs.push_back({"--snapshot", snap.path});
    for (const auto& [option, path] : outputs) {
        std::string why;
        if (!path.empty() && !output_place_ok(path, why)) {
            error = std::string(option) + " " + printable(path, kShownPathBytes) + ": " + why;
            return false;
        }
    }
    const auto cannot_open = [&](const std::string& path, const std::string& why) {
        error = "cannot write " + printable(path, kShownPathBytes) + ": " + why;
        return false;
    };
    if (!options_.record_path.empty() && !recorder_.open(options_.record_path, *options_.seed))
        return cannot_open(options_.record_path, recorder_.error());
    if (!options_.trace_path.empty()) {
        trace_ = std::fopen(options_.trace_path.c_str(), "wb");
        if (!trace_) return cannot_open(options_.trace_path, std::strerror(errno));
    }
    if (!options_.wav_path.empty() && !wav_.open(options_.wav_path, wav_synth_.sample_rate_hz()))
        return cannot_open(options_.wav_path, wav_.error());
    if (!open_devices(error)) return false;
    take_quit_signals();
    return true;
}

void Session::prepare(pc::Machine& m) {
    m.set_time_of_day_s(*options_.seed);
    // A watched game saves its entry in a table of its own, never in the player's.
    if (watch_) m.set_scores_dir(watch_->folder);
}

bool Session::enter_key(pc::Machine& m, uint8_t ascii, uint8_t scan) {
    // While a demo still has keys to give, it alone drives the game.
    if (demo_has_more_keys()) return false;
    if (!m.push_key(ascii, scan)) return false;
    record(m, ascii, scan);
    return true;
}

void Session::record(pc::Machine& m, uint8_t ascii, uint8_t scan) {
    played_.keys.push_back({m.tick(), ascii, scan});
    recorder_.key(m.tick(), ascii, scan);
    if (!recorder_.ok() && !recorder_reported_) {
        recorder_reported_ = true;
        output_failed(options_.record_path, recorder_.error());
    }
}

void Session::begin_tick(pc::Machine& m) {
    while (demo_next_ < demo_.keys.size() && demo_.keys[demo_next_].tick <= m.tick()) {
        const DemoKey& k = demo_.keys[demo_next_++];
        if (m.push_key(k.ascii, k.scan)) record(m, k.ascii, k.scan);
    }
    poll_input(m);
    // From the first tick on the data files are read, and the game can end its own way.
    if (quit_signalled() && m.tick() > 0) quit_for_player(m);
}

bool Session::quit_signalled() {
    return g_quit_signal != 0;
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
        if (!wav_.ok() && !wav_reported_) {
            wav_reported_ = true;
            output_failed(options_.wav_path, wav_.error());
        }
    }
    speaker_tick(m, speaker);
    for (const Snapshot& s : options_.snapshots)
        if (s.tick == m.tick()) write_snapshot(m, s.path);
    present(m);
    if (options_.tick_limit && m.tick() >= *options_.tick_limit) {
        trace(m, "stop", ",\"reason\":\"tick-limit\"");
        finished_snapshots_taken_ = true;
        finish(m);
        end_process(final_status(0));
    }
    pace(m);
}

void Session::key_starved(pc::Machine& m) {
    if (options_.headless && !demo_has_more_keys()) stop(m, "demo-end");
}

void Session::stop(pc::Machine& m, const char* reason) {
    if (watch_ && !demo_has_more_keys()) watch_->played_out = true;
    trace(m, "stop", std::string(",\"reason\":\"") + reason + "\"");
    finish(m);
    end_process(final_status(0));
    std::_Exit(0); // end_process does not return; this only tells the compiler so
}

void Session::console_write(pc::Machine& m, const char* text) {
    (void)m;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void Session::quit_for_player(pc::Machine& m) {
    if (watch_) watch_->stopped_by_player = true;
    if (on_quit_request) on_quit_request();
    exit_process(m, 1);
}

void Session::exit_process(pc::Machine& m, int status) {
    // A game that ends by itself has been played out, whatever keys its replay had left.
    if (watch_ && !watch_->stopped_by_player) watch_->played_out = true;
    trace(m, "exit", ",\"status\":" + std::to_string(status));
    finish(m);
    end_process(final_status(status));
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
    if (std::strcmp(name, pc::kScoresFileName) == 0) table_saved(m);
}

void Session::table_saved(pc::Machine& m) {
    if (!own_entry_row) return;
    const int row = own_entry_row();
    const std::string& dir = m.dir_of(pc::kScoresFileName);
    if (watch_) {
        TableRows rows;
        std::string why;
        if (row >= 0 && row < kel::kHighScoreRows && !watch_->result &&
            read_table_rows(dir, rows, why))
            watch_->result = rows[size_t(row)];
        return;
    }
    // The table is on disk already: whatever happens to the replay, the score is kept.
    ReplayReport report;
    keeper_.table_saved(dir, row, played_, report);
    for (const std::string& w : report.warnings) std::fprintf(stderr, "kel: %s\n", w.c_str());
    replays_changed(m, report);
}

void Session::report_watch() {
    const WatchPlan& plan = watch_->plan;
    const std::string what = plan.what();
    const char* against = plan.row_number ? "the table" : "the row it names";
    const char* holds = plan.row_number ? "the row holds" : "it names";
    if (!watch_->result && !watch_->played_out) {
        // Stopped by the player or the tick limit: the replay proved nothing either way.
        std::fprintf(stderr, "kel: %s was not played to its end: not checked\n", what.c_str());
    } else if (watch_->result == plan.row) {
        // A window shows it; a headless check says it.
        if (options_.headless)
            std::printf("kel: %s matches %s: %s\n", what.c_str(), against,
                        describe_row(plan.row).c_str());
    } else {
        const std::string ends = watch_->result ? "it ends with " + describe_row(*watch_->result)
                                                : "it ends without an entry in the table";
        std::fprintf(stderr, "kel: %s does not match %s (%s; %s %s): it is no proof of that row\n",
                     what.c_str(), against, ends.c_str(), holds, describe_row(plan.row).c_str());
    }
    std::error_code ec;
    if (!watch_->folder.empty()) std::filesystem::remove_all(watch_->folder, ec);
}

int Session::final_status(int status) const {
    if (output_failed_) return kOutputFailedStatus;
    if (!watch_) return status;
    return watch_->result == watch_->plan.row ? 0 : 1;
}

void Session::on_file_unreadable(pc::Machine& m, const char* name, const char* why) {
    std::fprintf(stderr, "kel: looked for %s in the folder %s: %s\n", name,
                 printable(absolute_path(m.dir_of(name)), kShownPathBytes).c_str(), why);
    std::fflush(stderr);
}

void Session::output_failed(const std::string& path, const std::string& why) {
    output_failed_ = true;
    std::fprintf(stderr, "kel: cannot write %s: %s\n", printable(path, kShownPathBytes).c_str(),
                 why.c_str());
    std::fflush(stderr);
}

void Session::trace(pc::Machine& m, const char* event, const std::string& fields) {
    if (!trace_) return;
    errno = 0;
    std::fprintf(trace_, "{\"tick\":%llu,\"event\":\"%s\"%s}\n",
                 static_cast<unsigned long long>(m.tick()), event, fields.c_str());
    if (std::ferror(trace_)) {
        output_failed(options_.trace_path, errno ? std::strerror(errno) : "write error");
        std::fclose(trace_);
        trace_ = nullptr;
    }
}

namespace {

// The picture as PNG bytes, each pixel enlarged x_factor x y_factor times; in text mode it
// is black.
bool picture_png(pc::Machine& m, std::vector<uint8_t>& png, int x_factor = 1, int y_factor = 1) {
    static const uint8_t black[pc::kVramBytes] = {};
    static const uint8_t black_dac[pc::kDacEntries][3] = {};
    const bool graphics = m.graphics_mode();
    const uint8_t* pixels = graphics ? m.frame_buffer() : black;
    if (x_factor == 1 && y_factor == 1)
        return encode_indexed_png(pixels, pc::kScreenWidth, pc::kScreenHeight,
                                  graphics ? m.dac() : black_dac, png);
    const int w = pc::kScreenWidth * x_factor, h = pc::kScreenHeight * y_factor;
    std::vector<uint8_t> big(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            big[size_t(y) * size_t(w) + size_t(x)] =
                pixels[(y / y_factor) * pc::kScreenWidth + x / x_factor];
    return encode_indexed_png(big.data(), w, h, graphics ? m.dac() : black_dac, png);
}

} // namespace

void Session::write_snapshot(pc::Machine& m, const std::string& path) {
    std::vector<uint8_t> png;
    std::string why = "the picture could not be encoded";
    if (!picture_png(m, png) || !os::write_file(path, png.data(), png.size(), why))
        output_failed(path, why);
}

std::string Session::save_screenshot(pc::Machine& m, const std::string& folder, int x_factor,
                                     int y_factor, std::string& why) {
    std::vector<uint8_t> png;
    why = "the picture could not be encoded";
    if (!picture_png(m, png, x_factor, y_factor)) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        why = "cannot make the folder " + printable(folder, kShownPathBytes) + ": " + ec.message();
        return {};
    }
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/kel-%04d.png", n);
        const std::string path = folder + name;
        errno = 0;
        if (os::write_file(path, png.data(), png.size(), why, true)) return path;
        if (errno != EEXIST) return {};
        why = "every name from kel-0001.png to kel-9999.png is taken";
    }
    return {};
}

void Session::finish(pc::Machine& m) {
    if (finished_) return;
    finished_ = true;
    // The picture of the tick in which the run ends, as it ends.
    if (!finished_snapshots_taken_)
        for (const Snapshot& s : options_.snapshots)
            if (s.tick == m.tick()) write_snapshot(m, s.path);
    wav_.close();
    if (!wav_.ok() && !wav_reported_) {
        wav_reported_ = true;
        output_failed(options_.wav_path, wav_.error());
    }
    recorder_.close();
    if (watch_) report_watch();
    if (trace_) {
        errno = 0;
        if (std::fclose(trace_) != 0)
            output_failed(options_.trace_path, errno ? std::strerror(errno) : "write error");
        trace_ = nullptr;
    }
    if (!recorder_.ok() && !recorder_reported_) {
        recorder_reported_ = true;
        output_failed(options_.record_path, recorder_.error());
    }
    std::fflush(stdout);
    shutdown();
}

void Session::end_process(int status) {
    std::exit(status);
}

} // namespace host
