// The command line every host shares, described once: the table of options drives the
// parser, the help text and the synopsis, and tools read it to document the options.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/keys.h"

namespace host {

struct Snapshot {
    uint64_t tick = 0;
    std::string path;
    bool operator==(const Snapshot&) const = default;
};

// How a held key repeats: the host makes the PC keyboard's typematic repeats itself, or the
// desktop's own repeats are taken as they come.
enum class KeyRepeatMode { Pc, System };

// How the picture fills the window: as large as the window allows at its shape, with crisp
// pixels (Fit), or enlarged by whole factors only, the rest black (Integer).
enum class Scaling { Fit, Integer };

// A headless run without --ticks ends once this tick has ended.
constexpr uint64_t kDefaultHeadlessTicks = 100000;
// The largest tick an option can name: some two thousand years of play.
constexpr uint64_t kMaxOptionTick = 1ull << 40;

struct Options {
    std::optional<std::string> data_dir;
    std::optional<uint32_t> seed;
    std::string play_path;
    std::string record_path;
    bool headless = false;
    // The run ends once this tick has ended; headless runs default to kDefaultHeadlessTicks.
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
    Scaling scaling = Scaling::Fit;
    bool run_in_background = false; // keep running when the window loses focus
    KeyRepeatMode key_repeat = KeyRepeatMode::Pc;
    int window_w = 0, window_h = 0; // a size the player gave the window; 0: from the scale
    PadKeys pad_keys = default_pad_keys();
    // The settings file this run read, where what the player changes is written back
    // (empty: none).
    std::string settings_path;
    // Replays of the table's rows.
    std::optional<int> watch_row; // 1..10
    bool list = false;
    bool operator==(const Options&) const = default;
};

// How an option's value is read and checked before it is stored.
enum class ValueKind {
    None,        // a switch: no value
    Text,        // any text, the empty one too
    Folder,      // a folder's name: not empty
    Number,      // a whole number from `min` to `max`, in decimal digits only
    TickAndFile, // TICK:FILE, the tick a number up to kMaxOptionTick, the file not empty
    Choice,      // one of the words of `value_form`, "a|b|c"; `number` is its place
};

// What an option does besides storing its value.
enum class OptionAction { Store, PrintHelp, PrintVersion };

// The value as the parser checked it: `text` always, `number` for Number and TickAndFile
// (for Choice, the place of the word among the choices, from 0), `file` (the text after the
// first colon) for TickAndFile.
struct OptionValue {
    std::string_view text;
    uint64_t number = 0;
    std::string_view file;
};

struct OptionSpec {
    std::string_view name = {};       // "--seed"
    std::string_view alias = {};      // another spelling, not shown in the help ("-h"), or empty
    std::string_view value_form = {}; // "N", "DIR", "TICK:FILE", "pc|system"; empty for a switch
    ValueKind kind = ValueKind::None;
    uint64_t min = 0, max = 0;     // Number's range
    std::string_view refusal = {}; // Number: what the value is not ("not a tick count")
    bool repeats = false;          // may be given more than once, each adding a value
    std::string_view help = {};    // one line of --help
    std::string_view example = {}; // a value it takes, for the tests and the manual
    OptionAction action = OptionAction::Store;
    void (*store)(Options& o, const OptionValue& v) = nullptr;
};

// Every option, in the order --help lists them.
std::span<const OptionSpec> option_table();
// The option of this name or alias; null when there is none.
const OptionSpec* find_option(std::string_view name);
// Checks `value` (null for a switch) against the option's kind and stores it. False with
// `error` set, in the parser's words, when the value is refused.
bool store_option(const OptionSpec& option, const char* value, Options& o, std::string& error);

enum class ParseResult { Run, ExitOk, ExitUsage };

// Parses argv; on ExitOk the help or version text has been printed to `out`, on ExitUsage
// `error` names the problem.
ParseResult parse_options(int argc, char** argv, Options& options, std::string& out,
                          std::string& error);
// The place (from 0) of `word` among the choices "a|b|c"; false when it is none of them.
bool find_choice(std::string_view choices, std::string_view word, uint64_t& place);

std::string usage_text();
std::string version_text();
// "kel [--data-dir DIR] [--seed N] ...", broken into lines of at most `width` characters,
// the later ones indented by four spaces.
std::string synopsis_text(size_t width);

} // namespace host
