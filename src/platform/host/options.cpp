// Parsing of the shared command line.
#include "platform/host/options.h"

#include <charconv>
#include <cstring>

namespace host {

namespace {

bool parse_u64(const char* text, uint64_t max, uint64_t& value) {
    if (!text || !*text) return false;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && value <= max;
}

} // namespace

std::string version_text() {
    return std::string("kel ") + KEL_VERSION + "\n";
}

std::string usage_text() {
    return "usage: kel [options]\n"
           "\n"
           "  --data-dir DIR        folder of plate.kel, plate.plt, alpha.kel and hiscores.kel\n"
           "  --seed N              time-of-day seconds that seed the random generator\n"
           "  --play DEMO           take the keys from a demo file (and its seed)\n"
           "  --record DEMO         write this run's seed and keys to a demo file\n"
           "  --headless            no window and no sound device; virtual time runs flat out\n"
           "  --ticks N             headless: end the run once tick N has ended (100000)\n"
           "  --snapshot TICK:FILE  write the picture at the end of TICK as an indexed PNG\n"
           "  --trace FILE          write mode, speaker, key, file and exit events as JSON Lines\n"
           "  --wav FILE            write the speaker's sound as 16-bit mono 48 kHz WAV\n"
           "  --fullscreen          start in desktop fullscreen (Alt+Enter or F11 toggles)\n"
           "  --scale N             window of N x 320x240 pixels\n"
           "  --square-pixels       show square pixels instead of the 4:3 monitor's shape\n"
           "  --background          keep running while the window has no focus\n"
           "  --volume 0-100        speaker volume (50)\n"
           "  --mute                no sound\n"
           "  --help                this text\n"
           "  --version             the version\n";
}

ParseResult parse_options(int argc, char** argv, Options& o, std::string& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        uint64_t n = 0;
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            out = usage_text();
            return ParseResult::ExitOk;
        } else if (!std::strcmp(arg, "--version")) {
            out = version_text();
            return ParseResult::ExitOk;
        } else if (!std::strcmp(arg, "--data-dir")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            if (!*v) {
                error = "--data-dir needs a folder";
                return ParseResult::ExitUsage;
            }
            o.data_dir = v;
        } else if (!std::strcmp(arg, "--seed")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            if (!parse_u64(v, 0xFFFFFFFFull, n)) {
                error = std::string("--seed: not a number from 0 to 4294967295: ") + v;
                return ParseResult::ExitUsage;
            }
            o.seed = uint32_t(n);
        } else if (!std::strcmp(arg, "--play")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            o.play_path = v;
        } else if (!std::strcmp(arg, "--record")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            o.record_path = v;
        } else if (!std::strcmp(arg, "--headless")) {
            o.headless = true;
        } else if (!std::strcmp(arg, "--ticks")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            if (!parse_u64(v, 1ull << 40, n)) {
                error = std::string("--ticks: not a tick count: ") + v;
                return ParseResult::ExitUsage;
            }
            o.tick_limit = n;
        } else if (!std::strcmp(arg, "--snapshot")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            const char* colon = std::strchr(v, ':');
            std::string tick_text = colon ? std::string(v, colon) : std::string();
            if (!colon || !colon[1] || !parse_u64(tick_text.c_str(), 1ull << 40, n)) {
                error = std::string("--snapshot: expected TICK:FILE, got ") + v;
                return ParseResult::ExitUsage;
            }
            o.snapshots.push_back({n, colon + 1});
        } else if (!std::strcmp(arg, "--trace")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            o.trace_path = v;
        } else if (!std::strcmp(arg, "--wav")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            o.wav_path = v;
        } else if (!std::strcmp(arg, "--fullscreen")) {
            o.fullscreen = true;
        } else if (!std::strcmp(arg, "--square-pixels")) {
            o.square_pixels = true;
        } else if (!std::strcmp(arg, "--background")) {
            o.run_in_background = true;
        } else if (!std::strcmp(arg, "--scale")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            if (!parse_u64(v, 16, n) || n < 1) {
                error = std::string("--scale: not a whole factor from 1 to 16: ") + v;
                return ParseResult::ExitUsage;
            }
            o.scale = int(n);
        } else if (!std::strcmp(arg, "--volume")) {
            const char* v = value(arg);
            if (!v) return ParseResult::ExitUsage;
            if (!parse_u64(v, 100, n)) {
                error = std::string("--volume: not a number from 0 to 100: ") + v;
                return ParseResult::ExitUsage;
            }
            o.volume = int(n);
        } else if (!std::strcmp(arg, "--mute")) {
            o.mute = true;
        } else {
            error = std::string("unknown option: ") + arg;
            return ParseResult::ExitUsage;
        }
    }
    if (!o.play_path.empty() && o.seed) {
        error = "--seed cannot be given with --play: the demo's seed line is used";
        return ParseResult::ExitUsage;
    }
    return ParseResult::Run;
}

} // namespace host
