// The tables of keys and the help they make.
#include "platform/host/keys.h"

#include <algorithm>

namespace host {

namespace {

// Keeps the tables of window keys, game keys and controller buttons, and builds the help text from
// them. The accessors hand out views of these constant tables, valid for the whole run. The
// default controller mapping and the controller line of the help read the same rows, so a changed
// default shows in both.
constexpr HostKey kHostKeys[] = {
    {.key = "F4", .action = HostAction::ToggleMute, .help = "sound off and on"},
    {.key = "F5", .action = HostAction::VolumeDown, .help = "volume down"},
    {.key = "F6", .action = HostAction::VolumeUp, .help = "volume up"},
    {.key = "F11", .action = HostAction::ToggleFullscreen, .help = "fullscreen on and off"},
    {.key = "Enter",
     .with_alt = true,
     .action = HostAction::ToggleFullscreen,
     .help = "fullscreen on and off"},
    {.key = "F12",
     .action = HostAction::SavePicture,
     .help = "save a screenshot (kel/ in the pictures folder)"},
};

constexpr KeyHelp kGameKeys[] = {
    {"Left, Right", "move the falling block"},
    {"Down", "drop it a row, or land it at once where it cannot fall"},
    {"Esc", "pause; the next key goes on"},
    {"Q", "quit at once"},
    {"any key", "ends the credits and the title"},
    {"A-Z, 0-9, Space", "a name for the high-score table; Backspace goes back, Enter ends it"},
};

// In the order of SDL's button numbers. The browser's page maps a gamepad the same way.
constexpr PadButton kPadButtonTable[kPadButtons] = {
    {"a", "Down", "A"},
    {"b", "Enter", "B"},
    {"x", "none", "X"},
    {"y", "none", "Y"},
    {"back", "q", "Back"},
    {"guide", "none", "Guide"},
    {"start", "Esc", "Start"},
    {"leftstick", "none", "left stick pressed"},
    {"rightstick", "none", "right stick pressed"},
    {"leftshoulder", "none", "left shoulder"},
    {"rightshoulder", "none", "right shoulder"},
    {"dpup", "Up", "D-pad up"},
    {"dpdown", "Down", "D-pad down"},
    {"dpleft", "Left", "D-pad left"},
    {"dpright", "Right", "D-pad right"},
};

std::string host_key_label(const HostKey& k) {
    return (k.with_alt ? "Alt+" : "") + std::string(k.key);
}

// `width` must be at least the longest key text, or the unsigned subtraction wraps. With a width
// of 15, "Down" is followed by 13 spaces, and every help text starts after 19 characters.
void append_rows(std::string& text, std::span<const KeyHelp> rows, size_t width) {
    for (const KeyHelp& row : rows) {
        text.append("  ").append(row.keys).append(width - row.keys.size() + 2, ' ');
        text.append(row.help).append("\n");
    }
}

} // namespace

std::span<const HostKey> host_keys() {
    return kHostKeys;
}

std::span<const KeyHelp> game_keys() {
    return kGameKeys;
}

std::span<const PadButton> pad_buttons() {
    return kPadButtonTable;
}

// The index is the button's number, so the table's order is part of the mapping.
PadKeys default_pad_keys() {
    PadKeys keys;
    for (size_t i = 0; i < kPadButtons; ++i) keys[i] = kPadButtonTable[i].key;
    return keys;
}

std::string keys_text() {
    // The labels are joined at run time, so they are kept here for as long as the rows made from
    // them are in use.
    std::string labels[std::size(kHostKeys)];
    KeyHelp host_rows[std::size(kHostKeys)];
    size_t width = 0;
    for (size_t i = 0; i < std::size(kHostKeys); ++i) {
        labels[i] = host_key_label(kHostKeys[i]);
        host_rows[i] = {labels[i], kHostKeys[i].help};
        width = std::max(width, labels[i].size());
    }
    // Both tables share one width, so their help texts line up in the same column. It must be
    // final before the first row is appended.
    for (const KeyHelp& row : kGameKeys) width = std::max(width, row.keys.size());
    std::string text = "keys of the game:\n";
    append_rows(text, kGameKeys, width);
    text += "keys of the window, never seen by the game:\n";
    append_rows(text, host_rows, width);
    // The controller's buttons by default (the settings file can change them).
    text += "a controller (buttons as the settings file maps them; these by default):\n";
    text += "  D-pad, left stick  the arrows\n  ";
    for (const PadButton& b : kPadButtonTable) {
        // Buttons without a key are left out, and so is the D-pad, which the line above covers.
        // Searching back from position 0 tests for a prefix only. What remains reads "A Down, B
        // Enter, Back Q, Start Esc".
        if (b.key == "none" || b.name.rfind("dp", 0) == 0) continue;
        text.append(b.label).append(" ").append(b.key == "q" ? "Q" : b.key).append(", ");
    }
    // Drops the comma and space after the last button. This relies on the table giving at least
    // one button to list; otherwise it would cut the line's indent.
    text.resize(text.size() - 2);
    return text + "\n";
}

} // namespace host
