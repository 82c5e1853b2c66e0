// The table of options and the parser, help text and synopsis it drives.
#include "platform/host/options.h"

#include <algorithm>
#include <charconv>

#include "kel_revision.h"
#include "platform/host/keys.h"
#include "platform/host/printable.h"

namespace host {

namespace {

// A new option is one more row here; its field in Options, and whatever reads that field.
constexpr OptionSpec kOptions[] = {
    {.name = "--data-dir",
     .value_form = "DIR",
     .kind = ValueKind::Folder,
     .help = "folder of plate.kel, plate.plt, alpha.kel and hiscores.kel",
     .example = "data",
     .store = [](Options& o, const OptionValue& v) { o.data_dir = std::string(v.text); }},
    {.name = "--seed",
     .value_form = "N",
     .kind = ValueKind::Number,
     .max = 0xFFFFFFFFull,
     .refusal = "not a number from 0 to 4294967295",
     .help = "time-of-day seconds that seed the random generator",
     .example = "4660",
     .store = [](Options& o, const OptionValue& v) { o.seed = uint32_t(v.number); }},
    {.name = "--play",
     .value_form = "DEMO",
     .kind = ValueKind::Text,
     .help = "take the keys from a demo file (and its seed)",
     .example = "game.demo",
     .store = [](Options& o, const OptionValue& v) { o.play_path = v.text; }},
    {.name = "--record",
     .value_form = "DEMO",
     .kind = ValueKind::Text,
     .help = "write this run's seed and keys to a demo file",
     .example = "mine.demo",
     .store = [](Options& o, const OptionValue& v) { o.record_path = v.text; }},
    {.name = "--watch",
     .value_form = "N",
     .kind = ValueKind::Number,
     .min = 1,
     .max = 10,
     .refusal = "not a row from 1 to 10",
     .help = "check the replay of the table's row N, then play it on a table of its own",
     .example = "1",
     .store = [](Options& o, const OptionValue& v) { o.watch_row = int(v.number); }},
    {.name = "--list",
     .help = "print the high-score table and the replay of each row that has one",
     .store = [](Options& o, const OptionValue&) { o.list = true; }},
    {.name = "--headless",
     .help = "no window and no sound device; virtual time runs flat out",
     .store = [](Options& o, const OptionValue&) { o.headless = true; }},
    {.name = "--ticks",
     .value_form = "N",
     .kind = ValueKind::Number,
     .max = kMaxOptionTick,
     .refusal = "not a tick count",
     .help = "headless: end the run once tick N has ended (100000)",
     .example = "700",
     .store = [](Options& o, const OptionValue& v) { o.tick_limit = v.number; }},
    {.name = "--snapshot",
     .value_form = "TICK:FILE",
     .kind = ValueKind::TickAndFile,
     .repeats = true,
     .help = "write the picture at the end of TICK as an indexed PNG",
     .example = "700:p.png",
     .store =
         [](Options& o, const OptionValue& v) {
             // Appended, not assigned: "--snapshot 1:a.png --snapshot 2:b.png" leaves two entries,
             // in the order given. `v.file` only points into the argument, so its text is copied
             // into a string here.
             o.snapshots.push_back({v.number, std::string(v.file)});
         }},
    {.name = "--trace",
     .value_form = "FILE",
     .kind = ValueKind::Text,
     .help = "write mode, speaker, key, file and exit events as JSON Lines",
     .example = "t.jsonl",
     .store = [](Options& o, const OptionValue& v) { o.trace_path = v.text; }},
    {.name = "--wav",
     .value_form = "FILE",
     .kind = ValueKind::Text,
     .help = "write the speaker's sound as 16-bit mono 48 kHz WAV",
     .example = "s.wav",
     .store = [](Options& o, const OptionValue& v) { o.wav_path = v.text; }},
    {.name = "--fullscreen",
     .help = "start in desktop fullscreen (Alt+Enter or F11 toggles)",
     .store = [](Options& o, const OptionValue&) { o.fullscreen = true; }},
    {.name = "--scale",
     .value_form = "N",
     .kind = ValueKind::Number,
     .min = 1,
     .max = 16,
     .refusal = "not a whole factor from 1 to 16",
     .help = "window of N x 320x240 pixels (over a size the window was given)",
     .example = "3",
     .store =
         [](Options& o, const OptionValue& v) {
             o.scale = int(v.number);
             // A window size of 0 means "from the scale"; a size already in the options, left as
             // it was, would win over the factor asked for here.
             o.window_w = o.window_h = 0;
         }},
    {.name = "--square-pixels",
     .help = "show square pixels instead of the 4:3 monitor's shape",
     .store = [](Options& o, const OptionValue&) { o.square_pixels = true; }},
    {.name = "--scaling",
     .value_form = "fit|integer",
     .kind = ValueKind::Choice,
     .help = "fill the window at the picture's shape, or enlarge by whole factors only",
     .example = "integer",
     .store =
         [](Options& o, const OptionValue& v) {
             // The number is the word's place in `value_form`: 0 is "fit", 1 is "integer".
             // Swapping the words there would swap their meaning here.
             o.scaling = v.number == 0 ? Scaling::Fit : Scaling::Integer;
         }},
    {.name = "--background",
     .help = "keep running while the window has no focus",
     .store = [](Options& o, const OptionValue&) { o.run_in_background = true; }},
    {.name = "--volume",
     .value_form = "0-100",
     .kind = ValueKind::Number,
     .max = 100,
     .refusal = "not a number from 0 to 100",
     .help = "speaker volume (50)",
     .example = "30",
     .store = [](Options& o, const OptionValue& v) { o.volume = int(v.number); }},
    {.name = "--mute",
     .help = "start with the sound off (F4 turns it on and off)",
     .store = [](Options& o, const OptionValue&) { o.mute = true; }},
    {.name = "--key-repeat",
     .value_form = "pc|system",
     .kind = ValueKind::Choice,
     .help = "a held key repeats as a PC keyboard's (pc), or at the desktop's rate",
     .example = "system",
     .store =
         [](Options& o, const OptionValue& v) {
             // Place 0 is the first word of `value_form`, "pc"; find_choice has let nothing but
             // "system" through for the other branch.
             o.key_repeat = v.number == 0 ? KeyRepeatMode::Pc : KeyRepeatMode::System;
         }},
    {.name = "--help", .alias = "-h", .help = "this text", .action = OptionAction::PrintHelp},
    {.name = "--version", .help = "the version", .action = OptionAction::PrintVersion},
};

constexpr std::string_view kExitStatusText =
    "exit status: 1 whenever the game itself ends, a normal quit included; 0 when a\n"
    "headless run reaches the end of its demo or --ticks; 2 for an unusable command line,\n"
    "demo or output place; 3 when an output (--trace, --record, --wav, --snapshot) could\n"
    "not be written whole, whatever the game's own status.\n";

constexpr std::string_view kSettingsText =
    "settings: $XDG_CONFIG_HOME/kel/settings.conf, else ~/.config/kel/settings.conf, made on\n"
    "the first start with every setting explained in it; the options above win over it for\n"
    "their run, and what you change while playing is written back when the game ends.\n";

// from_chars skips no blanks and takes no sign for an unsigned type, so " 5", "+5" and "-5" fail;
// "5x" fails because `ptr` stops short of the end, and a number too big for 64 bits comes back as
// an error. `value` may already be written when a number above `max` is refused, so go by the
// result alone.
bool parse_u64(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value <= max;
}

// Gives "--seed N", or the bare name for a switch. usage_text both measures and prints this
// string, which keeps the help's column straight.
std::string label(const OptionSpec& option) {
    std::string s(option.name);
    if (!option.value_form.empty()) s.append(" ").append(option.value_form);
    return s;
}

} // namespace

// Cuts one choice after another off the front while `place` counts them. For "integer" in
// "fit|integer" the first bar is at 3, "fit" does not match, four characters go, and the rest
// matches at place 1. Case counts, and a word that holds a bar itself matches nothing. When the
// result is false, `place` is left at the last choice and means nothing.
bool find_choice(std::string_view choices, std::string_view word, uint64_t& place) {
    for (place = 0;; ++place) {
        const size_t bar = choices.find('|');
        // With no bar left, `bar` is npos and substr takes the whole rest, so the last choice is
        // compared before the next line gives up.
        if (choices.substr(0, bar) == word) return true;
        if (bar == std::string_view::npos) return false;
        choices.remove_prefix(bar + 1);
    }
}

std::span<const OptionSpec> option_table() {
    return kOptions;
}

const OptionSpec* find_option(std::string_view name) {
    // The alias is compared only when there is one: an empty argument would otherwise equal the
    // empty alias of the first row and be taken for --data-dir.
    for (const OptionSpec& option : kOptions)
        if (name == option.name || (!option.alias.empty() && name == option.alias)) return &option;
    return nullptr;
}

// Every check comes before the one call of `store`, so a refused value leaves `o` as it was.
// `text` and `file` are views into `value`; a store function that keeps them must copy them.
bool store_option(const OptionSpec& option, const char* value, Options& o, std::string& error) {
    OptionValue v;
    if (option.kind != ValueKind::None) {
        // parse_options passes null when an option that takes a value is the last argument.
        if (!value) {
            error = std::string(option.name) + " needs a value";
            return false;
        }
        v.text = value;
    }
    switch (option.kind) {
    case ValueKind::None:
    case ValueKind::Text:
        break;
    case ValueKind::Folder:
        if (v.text.empty()) {
            error = std::string(option.name) + " needs a folder";
            return false;
        }
        break;
    case ValueKind::Number:
        // The upper end is checked while parsing and the lower end after it: for --watch, 11
        // already fails in parse_u64, while 0 parses and then falls below the minimum of 1. Both
        // give the same refusal text.
        if (!parse_u64(v.text, option.max, v.number) || v.number < option.min) {
            error = std::string(option.name) + ": " + std::string(option.refusal) + ": " +
                    printable(value);
            return false;
        }
        break;
    case ValueKind::Choice:
        // On success `v.number` holds the word's place, which the store functions of the choices
        // compare with 0.
        if (!find_choice(option.value_form, v.text, v.number)) {
            error = std::string(option.name) + ": not one of " + std::string(option.value_form) +
                    ": " + printable(value);
            return false;
        }
        break;
    case ValueKind::TickAndFile: {
        // The first colon splits, so a file name may hold colons itself: "700:a:b.png" is tick 700
        // and file "a:b.png". "700:" is refused for its empty file, ":p.png" because parse_u64
        // takes no empty number.
        size_t colon = v.text.find(':');
        if (colon == std::string_view::npos || colon + 1 == v.text.size() ||
            !parse_u64(v.text.substr(0, colon), kMaxOptionTick, v.number)) {
            error = std::string(option.name) + ": expected " + std::string(option.value_form) +
                    ", got " + printable(value);
            return false;
        }
        v.file = v.text.substr(colon + 1);
        break;
    }
    }
    // --help and --version have no store function; parse_options acts on them before it gets here,
    // but another caller may pass any row of the table.
    if (option.store) option.store(o, v);
    return true;
}

std::string version_text() {
    return std::string("kel ") + KEL_VERSION + " (" + KEL_REVISION + ")\n";
}

// Two passes over the table: the first finds the widest label, the second pads each label to it
// plus two spaces. The widest is "--key-repeat pc|system" with 22 characters, so "--seed N" with 8
// is followed by 16 spaces. A longer label in a new row moves the whole column.
std::string usage_text() {
    size_t width = 0;
    for (const OptionSpec& option : kOptions) width = std::max(width, label(option).size());
    std::string text = "usage: kel [options]\n\n";
    for (const OptionSpec& option : kOptions) {
        std::string l = label(option);
        text.append("  ").append(l).append(width - l.size() + 2, ' ');
        text.append(option.help).append("\n");
    }
    return text + "\n" + std::string(kExitStatusText) + "\n" + keys_text() + "\n" +
           std::string(kSettingsText);
}

// Fills lines greedily and never breaks inside an item. `line` is the length of the current line,
// kept by hand because `text` holds all the lines together.
std::string synopsis_text(size_t width) {
    std::string text = "kel", line_start_pad = "    ";
    size_t line = text.size();
    for (const OptionSpec& option : kOptions) {
        std::string item = "[" + label(option) + "]" + (option.repeats ? "..." : "");
        // The 1 is the space before the item: "kel" and "[--data-dir DIR]" need 3 + 1 + 16 = 20
        // characters. An item that is too long for even a fresh line is still put there whole, so
        // a very small `width` is exceeded.
        if (line + 1 + item.size() > width) {
            text += "\n" + line_start_pad;
            line = line_start_pad.size();
        } else {
            text += " ";
            ++line;
        }
        text += item;
        line += item.size();
    }
    return text + "\n";
}

// Works from left to right, past the program's name in argv[0], and stops at the first problem or
// at the first --help or --version; what follows those is not looked at. A single-valued option
// given twice keeps its last value. Options stored before an error stay in `o`, so it should not
// be used after ExitUsage.
ParseResult parse_options(int argc, char** argv, Options& o, std::string& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const OptionSpec* option = find_option(argv[i]);
        if (!option) {
            error = "unknown option: " + printable(argv[i]);
            return ParseResult::ExitUsage;
        }
        switch (option->action) {
        case OptionAction::PrintHelp:
            out = usage_text();
            return ParseResult::ExitOk;
        case OptionAction::PrintVersion:
            out = version_text();
            return ParseResult::ExitOk;
        case OptionAction::Store:
            break;
        }
        const char* value = nullptr;
        // The next argument is the value whatever it looks like: "--play --mute" plays a file
        // named "--mute". Moving `i` on keeps the value from being read as an option in the next
        // round.
        if (option->kind != ValueKind::None && i + 1 < argc) value = argv[++i];
        if (!store_option(*option, value, o, error)) return ParseResult::ExitUsage;
    }
    // The conflicts are checked once everything is stored, so the order of the options does not
    // matter, and values that were in `o` before the call count too. `o.seed` asks whether a seed
    // is present, so --seed 0 conflicts as well.
    if (!o.play_path.empty() && o.seed) {
        error = "--seed cannot be given with --play: the demo's seed line is used";
        return ParseResult::ExitUsage;
    }
    // `watch_row` is tested for presence; its range was checked when it was stored.
    if (o.watch_row && (!o.play_path.empty() || !o.record_path.empty() || o.seed)) {
        error =
            "--watch plays the row's replay: it cannot be given with --play, --record or --seed";
        return ParseResult::ExitUsage;
    }
    if (o.list && o.watch_row) {
        error = "--list and --watch cannot be given together";
        return ParseResult::ExitUsage;
    }
    return ParseResult::Run;
}

} // namespace host
