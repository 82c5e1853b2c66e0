// The settings table, and the reading, writing and updating of the file it describes.
#include "platform/host/settings.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "machine/os_files.h"
#include "platform/host/demo.h"
#include "platform/host/printable.h"

namespace host {

namespace {

// A settings file is a few hundred bytes; anything past this is no settings file.
constexpr size_t kMaxSettingsBytes = 64 * 1024;
// The 0 that stands for auto in window_w and window_h lies below both minimums, so a typed "0x0"
// is refused rather than read as auto.
constexpr int kMinWindowW = 320, kMinWindowH = 200, kMaxWindowSide = 16384;

// The whole text must be one decimal number: from_chars stops at the first character it can't use,
// so "12x" leaves ptr short of end and fails, as do "+5" and " 5". A number too large for an int
// comes back as an error in ec. A number that parses but is out of range has already been written
// to `value` when this returns false, so callers must drop the target on failure; apply_settings
// does so by working on a copy.
bool parse_int(std::string_view text, int min, int max, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && value >= min && value <= max;
}

// Case matters, so "Yes" is refused; on refusal `value` keeps what it had.
bool parse_yes_no(std::string_view text, bool& value, std::string& why) {
    if (text == "yes" || text == "no") {
        value = text == "yes";
        return true;
    }
    why = "not yes or no";
    return false;
}

bool store_flag(Options& o, const SettingSpec& self, std::string_view v, std::string& why) {
    bool yes = false;
    if (!parse_yes_no(v, yes, why)) return false;
    // `!=` between two bools flips the answer only for inverted rows. For pause_on_focus_loss,
    // "yes" gives true != true, so run_in_background becomes false; for mute, "yes" gives true !=
    // false, so mute becomes true.
    o.*self.flag = yes != self.inverted;
    return true;
}

std::string format_flag(const Options& o, const SettingSpec& self) {
    // The same flip undoes the one in store_flag, so a stored value is written back as the word
    // that was read: run_in_background false gives false != true, hence "yes".
    return (o.*self.flag != self.inverted) ? "yes" : "no";
}

// A setting that is one of a few words, stored as their place in "a|b|c".
bool parse_choice(std::string_view text, std::string_view choices, int& place, std::string& why) {
    uint64_t found = 0;
    if (!find_choice(choices, text, found)) {
        why = "not one of the words it takes";
        return false;
    }
    // The place counts from 0 in the order of `choices`, so callers that test for 0 depend on the
    // order of the words in the string they pass.
    place = int(found);
    return true;
}

bool store_pad_key(Options& o, size_t button, std::string_view value, std::string& why) {
    uint8_t ascii = 0, scan = 0;
    // The key's codes are looked up only to prove that the name exists and are then dropped.
    // "none" is tested first because it is a value of its own here and needs no key behind it.
    if (value != "none" && !key_from_name(value, ascii, scan)) {
        why = "not the name of a key";
        return false;
    }
    // Kept as the text the player wrote, so the row's format can return it unchanged.
    o.pad_keys[button] = std::string(value);
    return true;
}

// Built once, on the first call, and never changed afterwards, so the pointers from find_setting
// and the span from setting_table stay valid while the program runs. The order of the rows is the
// order of a new file and of the list changed_settings returns. A row's functions are plain
// pointers that can capture nothing; what differs between rows sharing a function travels in the
// row itself, passed as `self`.
const std::vector<SettingSpec>& table() {
    static const std::vector<SettingSpec> rows = [] {
        std::vector<SettingSpec> t = {
            {.key = "window_scale",
             .value_form = "auto|1-16",
             .help = "The window's size when the game starts: N times 320x240 (320x200 with\n"
                     "square pixels); auto: the largest that fits the desktop. --scale N.",
             .store =
                 [](Options& o, const SettingSpec&, std::string_view v, std::string& why) {
                     if (v == "auto") {
                         o.scale = 0;
                         return true;
                     }
                     // Set before the outcome is known, so `why` holds text even when the value is
                     // accepted. Callers must go by the returned bool and not by whether `why` is
                     // empty.
                     why = "not auto or a whole factor from 1 to 16";
                     return parse_int(v, 1, 16, o.scale);
                 },
             .format =
                 [](const Options& o, const SettingSpec&) {
                     return o.scale > 0 ? std::to_string(o.scale) : std::string("auto");
                 }},
            {.key = "window_size",
             .value_form = "auto|WxH",
             .help = "The window's size in pixels, which the game writes here when you resize\n"
                     "the window; auto: window_scale decides. --scale wins over it.",
             .store =
                 [](Options& o, const SettingSpec&, std::string_view v, std::string& why) {
                     if (v == "auto") {
                         o.window_w = o.window_h = 0;
                         return true;
                     }
                     why = "not auto or a size such as 960x720, from 320x200 up";
                     // Splits at the first x: "960x720" gives 960 and 720, while "960x720x2"
                     // leaves "720x2" for the height, which parse_int refuses. The test for npos
                     // has to come before the substr calls, since npos + 1 wraps round to 0.
                     const size_t x = v.find('x');
                     // Parsed into locals so that the width is not stored when the height turns
                     // out bad.
                     int w = 0, h = 0;
                     if (x == std::string_view::npos ||
                         !parse_int(v.substr(0, x), kMinWindowW, kMaxWindowSide, w) ||
                         !parse_int(v.substr(x + 1), kMinWindowH, kMaxWindowSide, h))
                         return false;
                     o.window_w = w;
                     o.window_h = h;
                     return true;
                 },
             .format =
                 [](const Options& o, const SettingSpec&) {
                     // The width alone can decide, because the store above sets both sides or
                     // clears both.
                     return o.window_w > 0
                                ? std::to_string(o.window_w) + "x" + std::to_string(o.window_h)
                                : std::string("auto");
                 }},
            {.key = "fullscreen",
             .value_form = "yes|no",
             .help = "Start in fullscreen. F11 or Alt+Enter turns it on and off, and the game\n"
                     "remembers how you left it. --fullscreen.",
             .store = store_flag,
             .format = format_flag,
             .flag = &Options::fullscreen},
            {.key = "square_pixels",
             .value_form = "yes|no",
             .help = "Show square pixels (16:10) instead of the 4:3 shape of the monitors the\n"
                     "game was made for. --square-pixels.",
             .store = store_flag,
             .format = format_flag,
             .flag = &Options::square_pixels},
            {.key = "scaling",
             .value_form = "fit|integer",
             .help = "fit: the picture as large as the window allows, at its shape, with crisp\n"
                     "pixels. integer: every pixel enlarged by whole factors only, the largest\n"
                     "that fit, the rest black. --scaling.",
             .store =
                 [](Options& o, const SettingSpec&, std::string_view v, std::string& why) {
                     int place = 0;
                     if (!parse_choice(v, "fit|integer", place, why)) return false;
                     o.scaling = place == 0 ? Scaling::Fit : Scaling::Integer;
                     return true;
                 },
             .format =
                 [](const Options& o, const SettingSpec&) {
                     return std::string(o.scaling == Scaling::Fit ? "fit" : "integer");
                 }},
            {.key = "volume",
             .value_form = "0-100",
             .help = "The speaker's volume. F5 and F6 turn it down and up, and the game\n"
                     "remembers where you left it. --volume.",
             .store =
                 [](Options& o, const SettingSpec&, std::string_view v, std::string& why) {
                     why = "not a number from 0 to 100";
                     return parse_int(v, 0, 100, o.volume);
                 },
             .format = [](const Options& o,
                          const SettingSpec&) { return std::to_string(o.volume); }},
            {.key = "mute",
             .value_form = "yes|no",
             .help = "Start with the sound off. F4 turns it off and on, and the game remembers\n"
                     "how you left it. --mute.",
             .store = store_flag,
             .format = format_flag,
             .flag = &Options::mute},
            {.key = "key_repeat",
             .value_form = "pc|system",
             .help = "pc: a key held down repeats as a PC keyboard's does, 500 ms after the\n"
                     "press and then 10.9 times a second. system: at the desktop's own rate.\n"
                     "--key-repeat.",
             .store =
                 [](Options& o, const SettingSpec&, std::string_view v, std::string& why) {
                     int place = 0;
                     if (!parse_choice(v, "pc|system", place, why)) return false;
                     o.key_repeat = place == 0 ? KeyRepeatMode::Pc : KeyRepeatMode::System;
                     return true;
                 },
             .format =
                 [](const Options& o, const SettingSpec&) {
                     return std::string(o.key_repeat == KeyRepeatMode::Pc ? "pc" : "system");
                 }},
            {.key = "pause_on_focus_loss",
             .value_form = "yes|no",
             .help = "The game stands still while its window has no focus, and the title says\n"
                     "so. no: it plays on. --background is no.",
             .store = store_flag,
             .format = format_flag,
             .flag = &Options::run_in_background,
             .inverted = true},
        };
        // The controller's buttons, one line each, named by SDL's names for them.
        for (size_t i = 0; i < kPadButtons; ++i) {
            const PadButton& b = pad_buttons()[i];
            SettingSpec row;
            row.key = "pad_" + std::string(b.name);
            row.value_form = "KEY|none";
            row.help = std::string(b.label);
            row.compact = true;
            // The heading covers the whole group, so only the first button's row carries it;
            // settings_text prints one wherever it finds it.
            if (i == 0)
                row.heading = "The controller's buttons: the key each gives the game, a key as a\n"
                              "demo names it (Up, Down, Left, Right, Enter, Esc, Space, q, A...),\n"
                              "or none. The left stick is always the arrows.";
            row.pad_button = i;
            // The loop's `i` can't be captured in a function pointer, so the button is read back
            // from the row's pad_button.
            row.store = [](Options& o, const SettingSpec& self, std::string_view v,
                           std::string& why) { return store_pad_key(o, self.pad_button, v, why); };
            row.format = [](const Options& o, const SettingSpec& self) {
                return o.pad_keys[self.pad_button];
            };
            t.push_back(row);
        }
        return t;
    }();
    return rows;
}

// Text of nothing but blanks gives an empty view. Stripping '\r' lets a file with CRLF endings
// read the same as one with LF, once apply_settings has cut the line at its '\n'.
std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The key of a settings line, or empty for a comment or a blank line.
std::string_view line_key(std::string_view line) {
    line = trim(line);
    if (line.empty() || line[0] == '#') return {};
    return line.substr(0, line.find_first_of(" \t"));
}

// Reads the whole of a regular file of at most kMaxSettingsBytes. False with `why`.
bool read_settings_file(const std::string& path, std::string& text, std::string& why) {
    std::FILE* f = os::open_regular_file(path, why);
    if (!f) return false;
    text.clear();
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Checked before the append, so `text` never grows past the limit; a file of exactly 65536
        // bytes is still accepted.
        if (text.size() + n > kMaxSettingsBytes) {
            std::fclose(f);
            why = "larger than a settings file can be";
            return false;
        }
        text.append(buf, n);
    }
    // fread returns 0 at the end of the file and on an error alike, so only ferror tells them
    // apart, and it must be asked before the file is closed. On failure `text` may hold part of
    // the file.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) why = "it could not be read";
    return !failed;
}

} // namespace

std::span<const SettingSpec> setting_table() {
    return table();
}

// An exact, case-sensitive match, or null for an unknown key.
const SettingSpec* find_setting(std::string_view key) {
    for (const SettingSpec& setting : table())
        if (setting.key == key) return &setting;
    return nullptr;
}

// Lines are applied from top to bottom, so when a key appears twice the last accepted line wins.
void apply_settings(std::string_view text, const std::string& where, Options& o,
                    std::vector<std::string>& warnings) {
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines count too, so the number in a warning is the one a text editor
        // shows.
        ++number;
        const std::string_view key = line_key(line);
        if (key.empty()) continue;
        // The value is all that follows the key, inner blanks included. A # counts as a comment
        // only at the start of a line: "volume 50 # loud" has the value "50 # loud", which
        // parse_int refuses.
        const std::string_view value = trim(line.substr(key.size()));
        const SettingSpec* setting = find_setting(key);
        // A store may fill `refusal` even when it accepts, so it is kept apart from `why`, whose
        // emptiness decides below whether the line is applied.
        std::string why, refusal;
        // The store works on a copy, which replaces `o` only when the line is accepted; a
        // half-stored or out-of-range value goes no further.
        Options changed = o;
        if (!setting)
            why = "no such setting";
        else if (value.empty())
            why = "no value";
        else if (!setting->store(changed, *setting, value, refusal))
            why = setting->key + " takes " + setting->value_form + ": " + refusal;
        if (why.empty()) {
            o = changed;
            continue;
        }
        warnings.push_back(where + " line " + std::to_string(number) + ": " + why + ": " +
                           printable(line) + " (the line is left out)");
    }
}

// The text reads back through apply_settings: all prose and headings stand behind "# ", which
// line_key skips, and each value is written by the same row that will parse it.
std::string settings_text(const Options& o) {
    std::string text =
        "# KEL's settings, one `key value` a line; a line that starts with # is a comment.\n"
        "# The game reads them when it opens its window; an option on the command line wins\n"
        "# for its run. What you change while playing (fullscreen, volume, sound off, the\n"
        "# window's size) is written back here when the game ends; the rest stays as it is.\n";
    // Each comment quotes the default from here, while the setting's own line takes its value from
    // `o`.
    const Options defaults;
    // Help texts span several lines, and each needs its own "# ", or its later lines would be read
    // as settings.
    auto comment = [&](std::string_view lines) {
        while (!lines.empty()) {
            const size_t end = lines.find('\n');
            text.append("# ").append(lines.substr(0, end)).append("\n");
            lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        }
    };
    for (const SettingSpec& setting : table()) {
        const std::string values =
            setting.value_form + "; default " + setting.format(defaults, setting);
        if (!setting.heading.empty()) {
            text += "\n";
            comment(setting.heading);
        }
        if (setting.compact) {
            comment(setting.help + ": " + values);
        } else {
            text += "\n";
            comment(setting.help);
            comment(values);
        }
        text += setting.key + " " + setting.format(o, setting) + "\n";
    }
    return text;
}

std::string update_settings_text(std::string_view text, const SettingChanges& changes) {
    // The lines, each with its own ending.
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(at, next - at));
        at = next;
    }
    // The changes go in one after another, each seeing the lines left by those before it, so a key
    // listed twice ends with its later value.
    for (const auto& [key, value] : changes) {
        const std::string line = key + " " + value;
        // lines.size() means that no line has the key. The search runs on to the last match
        // because that is the line that takes effect when apply_settings reads the file.
        size_t last = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (line_key(lines[i]) == key) last = i;
        if (last < lines.size()) {
            // The replaced line keeps its own ending: "volume 50\r\n" changed to 70 becomes
            // "volume 70\r\n", and a last line without a newline stays without one. The size test
            // keeps size() - 2 from wrapping below zero.
            const bool crlf =
                lines[last].size() >= 2 && lines[last].rfind("\r\n") == lines[last].size() - 2;
            const bool lf = !lines[last].empty() && lines[last].back() == '\n';
            lines[last] = line + (crlf ? "\r\n" : lf ? "\n" : "");
        } else {
            // Without this newline the added setting would run on from the end of the last line
            // and spoil both.
            if (!lines.empty() && lines.back().back() != '\n') lines.back() += "\n";
            lines.push_back(line + "\n");
        }
    }
    std::string out;
    for (const std::string& l : lines) out += l;
    return out;
}

// Compares the written form and not the fields, so a window's width and height count as one
// setting, and a volume moved from 50 to 70 and back yields nothing and leaves the file's line
// alone.
SettingChanges changed_settings(const Options& before, const Options& after) {
    SettingChanges changes;
    for (const SettingSpec& setting : table())
        if (setting.format(before, setting) != setting.format(after, setting))
            changes.emplace_back(setting.key, setting.format(after, setting));
    return changes;
}

void load_settings(const std::string& path, Options& o, std::vector<std::string>& warnings) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone does not pass for a
    // missing file but goes on to the read.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
    std::string text, why;
    if (!read_settings_file(path, text, why)) {
        warnings.push_back(printable(path, kShownPathBytes) + ": " + why +
                           "; the settings are the defaults");
        return;
    }
    apply_settings(text, printable(path, kShownPathBytes), o, warnings);
}

// The order matters: the folder must exist before it can be locked, and the lock is taken before
// the file is read and held until the new one is in place. Otherwise a copy of the game saving in
// between would have its changes overwritten.
bool save_settings(const std::string& path, const SettingChanges& changes, std::string& why) {
    const std::string folder = os::folder_of(path);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        why = "cannot make the folder: " + ec.message();
        return false;
    }
    // Under the lock, the file as another copy may just have left it, with only this copy's
    // changes written in.
    const int lock = os::lock_folder(folder);
    std::string text;
    bool ok = true;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        ok = read_settings_file(path, text, why);
    } else {
        // Starts from the defaults, not from this run's options, so values given on the command
        // line don't slip into the file; only `changes` are added.
        text = settings_text(Options{});
    }
    std::string updated;
    if (ok) updated = update_settings_text(text, changes);
    // An unchanged file is not rewritten. The second test is for a new file whose changes are none
    // or equal the defaults: `updated` then matches `text`, yet the file still has to be made.
    if (ok && (updated != text || !std::filesystem::exists(path, ec))) {
        ok = os::replace_file(path, reinterpret_cast<const uint8_t*>(updated.data()),
                              updated.size()) != os::Replaced::Failed;
        if (!ok) why = "it could not be written";
    }
    // Failures after the lock was taken are carried in `ok` instead of returning early, so that
    // each path comes through here and releases it.
    if (lock >= 0) os::unlock_folder(lock);
    return ok;
}

} // namespace host
