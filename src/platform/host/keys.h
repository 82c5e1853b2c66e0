// The keys of the game and of the hosts, described once: `kel --help` and the manual list
// them from here, and the desktop's keyboard takes the keys it keeps for itself from here.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace host {

// What a key the host keeps for itself does. Such a key never reaches the game.
enum class HostAction { None, ToggleFullscreen, SavePicture, ToggleMute, VolumeDown, VolumeUp };

struct HostKey {
    std::string_view key; // the key's name, as a demo names it ("F4", "Enter")
    bool with_alt = false;
    HostAction action = HostAction::None;
    std::string_view help = {};
};
// Every host key, in the order the help lists them. The game never reads F1 to F6 but as
// "any key" (their codes 59..64 are no letters), so the host may take them.
std::span<const HostKey> host_keys();

// How much one press of a volume key changes the volume, in percent.
constexpr int kVolumeStep = 10;

// A line of the keys' help: the keys, and what they do.
struct KeyHelp {
    std::string_view keys, help;
};
// The game's own keys.
std::span<const KeyHelp> game_keys();

// A controller's buttons, by the names SDL gives them, and the game's key each one gives
// unless the settings say otherwise: a key as a demo names it, or "none". The left stick is
// always the arrows.
struct PadButton {
    std::string_view name;  // "a", "dpleft"
    std::string_view key;   // "Down", "none"
    std::string_view label; // "A", "D-pad left"
};
constexpr size_t kPadButtons = 15;
std::span<const PadButton> pad_buttons();
using PadKeys = std::array<std::string, kPadButtons>; // a key name for each button
PadKeys default_pad_keys();

// The keys' part of `kel --help`: the game's keys, the window's, and a controller's.
std::string keys_text();

} // namespace host
