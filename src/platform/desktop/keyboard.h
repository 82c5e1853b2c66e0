// The keyboard as the game's BIOS keys: key-down and text-input events become timed key
// entries, and the keys the host keeps for itself become its actions.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>

#include "platform/desktop/keymap.h"

namespace desktop {

// A key for the game, with the time of the event that made it (SDL's milliseconds).
struct TimedKey {
    BiosKey key;
    uint32_t timestamp_ms = 0;
};
using KeyQueue = std::deque<TimedKey>;

class Keyboard {
  public:
    // Printable keys arrive as text input, with the layout and Shift applied.
    void open() { SDL_StartTextInput(); }

    // Key-down and text-input events: the game's keys go to `keys`, and a host key's action
    // to `action`, once a press (a host key held down does not repeat). A held game key
    // repeats at the host's rate, as the BIOS typematic would. False for other events.
    bool handle(const SDL_Event& e, KeyQueue& keys, HostAction& action) const;
};

} // namespace desktop
