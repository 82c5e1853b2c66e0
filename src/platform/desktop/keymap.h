// Host keys as BIOS keyboard entries: which SDL key presses are the game's named keys,
// which the host keeps for itself, and the printable characters of text input.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/host/keys.h"

namespace desktop {

struct BiosKey {
    uint8_t ascii = 0; // 0 for an extended key
    uint8_t scan = 0;
    bool operator==(const BiosKey&) const = default;
};

using host::HostAction;

struct KeyPress {
    HostAction action = HostAction::None; // a key the host keeps: never reaches the game
    bool enters = false;                  // `key` goes to the game
    BiosKey key;
};

// A key-down event: a host key of host::host_keys(), or a key of the game. Printable
// characters are not entered here: they arrive as text input, with the keyboard layout and
// Shift applied.
KeyPress map_key_down(SDL_Keycode sym, uint16_t mod);
// The printable ASCII characters of a text-input event, in order; other characters have no
// BIOS code in this game's keyboard and are left out.
void map_text(const char* utf8, std::vector<BiosKey>& out);

// The controller's buttons as the game's keys, as the settings map them (by default the
// D-pad as the arrows, A as Down, B as Enter, Start as Esc, Back as Q: see host::pad_buttons).
class PadMap {
  public:
    explicit PadMap(const host::PadKeys& keys = host::default_pad_keys());
    // The key that `button` (an SDL_GameControllerButton) gives; false for none.
    bool key_of(uint8_t button, BiosKey& key) const;

  private:
    BiosKey keys_[SDL_CONTROLLER_BUTTON_MAX] = {};
    bool mapped_[SDL_CONTROLLER_BUTTON_MAX] = {};
};

// The arrow key of a direction: "Up", "Down", "Left", "Right".
BiosKey arrow(const char* name);

} // namespace desktop
