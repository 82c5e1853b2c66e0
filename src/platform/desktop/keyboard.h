// The keyboard as the game's BIOS keys: key-down and text-input events become timed key
// entries, and the keys the host keeps for itself become its actions. A held key repeats
// like a PC keyboard's, made here from its press and release (the desktop's own repeats are
// ignored), or, if the player asks for it, at the desktop's own rate.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>

#include "platform/desktop/key_repeat.h"
#include "platform/desktop/keymap.h"
#include "platform/host/options.h"

namespace desktop {

// A key for the game, with the time of the event that made it (SDL's milliseconds).
struct TimedKey {
    BiosKey key;
    uint32_t timestamp_ms = 0;
};
using KeyQueue = std::deque<TimedKey>;

class Keyboard {
  public:
    explicit Keyboard(host::KeyRepeatMode mode = host::KeyRepeatMode::Pc) : mode_(mode) {}

    // Printable keys arrive as text input, with the layout and Shift applied.
    void open() { SDL_StartTextInput(); }

    // Key-down, key-up and text-input events: the game's keys go to `keys`, and a host
    // key's action to `action`, once a press (a host key held down does not repeat). False
    // for other events.
    bool handle(const SDL_Event& e, KeyQueue& keys, HostAction& action);
    // The held key's repeat, when one is due by `now_ms` (at the start of every tick).
    void poll(KeyQueue& keys, uint32_t now_ms);
    // No key is held any more (the window lost the keyboard).
    void release_all();

  private:
    void press(SDL_Scancode scancode, BiosKey key, uint32_t at_ms);

    host::KeyRepeatMode mode_;
    KeyRepeat repeat_;
    SDL_Scancode held_ = SDL_SCANCODE_UNKNOWN; // the key that repeats
    // A printable key went down and its character is still to come as text input.
    SDL_Scancode awaiting_text_ = SDL_SCANCODE_UNKNOWN;
    uint32_t awaiting_since_ms_ = 0;
    // The desktop repeated a printable key: the text input it sends next is not a press.
    bool drop_next_text_ = false;
};

} // namespace desktop
