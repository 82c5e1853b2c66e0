// The game controller as the game's keys: its D-pad and buttons (see keymap.h) and its left
// stick as the arrows, each held one repeating like a held key of a PC keyboard.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/desktop/key_repeat.h"
#include "platform/desktop/keyboard.h"

namespace desktop {

// Which way a stick points. It takes hold past one deflection and lets go only well inside
// it, so a stick held at the edge does not chatter; the larger deflection wins.
class StickDirection {
  public:
    enum Direction { None, Up, Left, Right, Down };
    static constexpr int kTakeHold = 16000; // of 32767
    static constexpr int kLetGo = 8000;

    // The stick is at (x, y); true when that changes its direction.
    bool update(int x, int y);
    Direction direction() const { return direction_; }

  private:
    Direction direction_ = None;
};

class Gamepad {
  public:
    explicit Gamepad(const host::PadKeys& keys = host::default_pad_keys()) : map_(keys) {}
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;
    ~Gamepad() { close(); }

    // Takes controllers as they are plugged in; no controller support is no loss.
    void open() { SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER); }
    void close();

    // Controller events: the keys they enter go to `keys`, at the events' times. False for
    // other events.
    bool handle(const SDL_Event& e, KeyQueue& keys);
    // A held button's or the stick's repeat, when one is due by `now_ms`.
    void poll(KeyQueue& keys, uint32_t now_ms);

  private:
    void stick_moved(KeyQueue& keys, uint32_t at_ms);

    PadMap map_;
    SDL_GameController* pad_ = nullptr;
    StickDirection stick_;
    int stick_x_ = 0, stick_y_ = 0;
    KeyRepeat repeat_;
};

} // namespace desktop
