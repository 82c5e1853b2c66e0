// The player's settings: a small file of `key value` lines that a player can read and edit,
// described once by a table that reads it, writes it and documents it. The settings are
// the window's and the sound's comforts and the controller's buttons; they start every
// windowed run, the command line wins over them for its run, and what the player changes
// while playing (fullscreen, volume, sound off, the window's size) is written back when
// the game ends, under the folder's lock and through a file made new, so that two copies
// of the game at once never leave a torn file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/options.h"

namespace host {

// The name of the file in the config folder (see xdg_dirs.h).
constexpr const char* kSettingsFileName = "settings.conf";

struct SettingSpec {
    std::string key;        // "volume"
    std::string value_form; // "0-100", "yes|no"
    std::string help;       // the comment above its line, lines joined by '\n'
    // Checks `value` and stores it; false with `why` when it is refused. `self` is this row.
    bool (*store)(Options& o, const SettingSpec& self, std::string_view value,
                  std::string& why) = nullptr;
    // The value as the file writes it.
    std::string (*format)(const Options& o, const SettingSpec& self) = nullptr;
    size_t pad_button = 0; // for the controller's rows: the button, in pad_buttons()
    // The controller's rows stand together under one comment (`heading`, on the first),
    // each with a one-line comment of its own (`help`).
    std::string heading = {};
    bool compact = false;
    // For a yes|no setting: the field it sets (to its opposite where `inverted`).
    bool Options::*flag = nullptr;
    bool inverted = false;
};

// Every setting, in the order a new file lists them.
std::span<const SettingSpec> setting_table();
const SettingSpec* find_setting(std::string_view key);

// Applies the lines of a settings file to `o`. A line that cannot be read (an unknown key,
// a value out of range, a key without a value) is left out with one warning naming it;
// the rest applies. `where` names the file in the warnings.
void apply_settings(std::string_view text, const std::string& where, Options& o,
                    std::vector<std::string>& warnings);

// A new file: a comment that says what the file is, then each setting with its comment and
// its value in `o` (the defaults, for Options{}).
std::string settings_text(const Options& o);

// `text` with each (key, value) of `changes` written in: the key's last line gets the new
// value (a broken line too), a key without a line is added at the end. Every other line
// stays as it was, byte for byte.
using SettingChanges = std::vector<std::pair<std::string, std::string>>;
std::string update_settings_text(std::string_view text, const SettingChanges& changes);

// The settings of `o` that differ from `before`, as the file writes them.
SettingChanges changed_settings(const Options& before, const Options& after);

// The file at `path`, applied to `o`. A missing file applies nothing and says nothing.
void load_settings(const std::string& path, Options& o, std::vector<std::string>& warnings);

// Writes `changes` into the file at `path` as it is now (made with every setting, at its
// default but for the changes, when there is none), under the lock of its folder, which is
// made when missing. False with `why` when it could not.
bool save_settings(const std::string& path, const SettingChanges& changes, std::string& why);

} // namespace host
