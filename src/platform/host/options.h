// The command line every host shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Snapshot {
    uint64_t tick = 0;
    std::string path;
};

struct Options {
    std::optional<std::string> data_dir;
    std::optional<uint32_t> seed;
    std::string play_path;
    std::string record_path;
    bool headless = false;
    // The run ends once this tick has ended; headless runs default to 100000 ticks.
    std::optional<uint64_t> tick_limit;
    std::vector<Snapshot> snapshots;
    std::string trace_path;
    std::string wav_path;
    // Window and sound comforts (desktop and browser hosts).
    bool fullscreen = false;
    int scale = 0; // 0: the largest whole factor that fits
    int volume = 50;
    bool mute = false;
    bool square_pixels = false;
    bool run_in_background = false; // keep running when the window loses focus
};

enum class ParseResult { Run, ExitOk, ExitUsage };

// Parses argv; on ExitOk the help or version text has been printed to `out`, on ExitUsage
// `error` names the problem.
ParseResult parse_options(int argc, char** argv, Options& options, std::string& out,
                          std::string& error);
std::string usage_text();
std::string version_text();

} // namespace host
