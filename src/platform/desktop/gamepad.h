// The game controller as the game's keys: its D-pad and buttons (see keymap.h) and its left
// stick as the arrows, each held one repeating like a held key.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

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

// A held key that enters again and again: first after `delay_us`, then every `interval_us`.
class KeyRepeat {
  public:
    KeyRepeat(uint64_t delay_us, uint64_t interval_us)
        : delay_us_(delay_us), interval_us_(interval_us) {}

    // `key` went down at `now_us` (it has entered once already).
    void hold(BiosKey key, uint64_t now_us);
    // Stops repeating `key`, if it is the one held.
    void release(BiosKey key);
    void release_all() { holding_ = false; }
    // The held key if a repeat is due by `now_us`; one a call, the next an interval later.
    std::optional<BiosKey> due(uint64_t now_us);

  private:
    uint64_t delay_us_, interval_us_;
    bool holding_ = false;
    BiosKey held_{};
    uint64_t next_us_ = 0;
};

class Gamepad {
  public:
    static constexpr uint64_t kRepeatDelayUs = 400000;
    static constexpr uint64_t kRepeatUs = 66000;

    Gamepad() = default;
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;
    ~Gamepad() { close(); }

    // Takes controllers as they are plugged in; no controller support is no loss.
    void open() { SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER); }
    void close();

    // Controller events: the keys they enter go to `keys`. False for other events.
    bool handle(const SDL_Event& e, KeyQueue& keys, uint64_t now_us);
    // A held button's or the stick's repeat, when due.
    void poll(KeyQueue& keys, uint64_t now_us);

  private:
    void stick_moved(KeyQueue& keys, uint64_t now_us);

    SDL_GameController* pad_ = nullptr;
    StickDirection stick_;
    int stick_x_ = 0, stick_y_ = 0;
    KeyRepeat repeat_{kRepeatDelayUs, kRepeatUs};
};

} // namespace desktop
