// The game controller, its stick and their repeat.
#include "platform/desktop/gamepad.h"

#include <cstdlib>

namespace desktop {

// The limit depends on whether a direction is already held: from rest a deflection must exceed
// 16000, but a held one lasts until it is 8000 or less. So x = 10000 keeps Right but does not
// start it. Equal deflections count as horizontal.
bool StickDirection::update(int x, int y) {
    int limit = direction_ != None ? kLetGo : kTakeHold;
    Direction d = None;
    if (std::abs(x) >= std::abs(y) && std::abs(x) > limit) d = x < 0 ? Left : Right;
    if (std::abs(y) > std::abs(x) && std::abs(y) > limit) d = y < 0 ? Up : Down;
    if (d == direction_) return false;
    direction_ = d;
    return true;
}

void Gamepad::close() {
    if (pad_) SDL_GameControllerClose(pad_);
    pad_ = nullptr;
}

bool Gamepad::handle(const SDL_Event& e, KeyQueue& keys) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // One controller at a time: others are passed over while one is open. Here `which` is a
        // device index; in the removal event it is an instance id, hence the comparison below.
        if (!pad_) pad_ = SDL_GameControllerOpen(e.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (pad_ &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
            close();
            // A key held as the controller goes must not repeat on without it.
            repeat_.release_all();
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN: {
        BiosKey k;
        if (map_.key_of(e.cbutton.button, k)) {
            keys.push_back({k, e.cbutton.timestamp});
            // The newest button takes over the repeat, so letting go of an earlier one with a
            // different key changes nothing.
            repeat_.hold(k, e.cbutton.timestamp);
        }
        return true;
    }
    case SDL_CONTROLLERBUTTONUP: {
        BiosKey k;
        if (map_.key_of(e.cbutton.button, k)) repeat_.release(k);
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            stick_x_ = e.caxis.value;
            stick_moved(keys, e.caxis.timestamp);
        } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
            stick_y_ = e.caxis.value;
            stick_moved(keys, e.caxis.timestamp);
        }
        return true;
    default:
        return false;
    }
}

void Gamepad::stick_moved(KeyQueue& keys, uint32_t at_ms) {
    // Each event carries one axis, so the direction is judged from both stored values.
    if (!stick_.update(stick_x_, stick_y_)) return;
    if (stick_.direction() == StickDirection::None) {
        repeat_.release_all();
        return;
    }
    // The stick is always the arrows, whatever the buttons are.
    const char* names[] = {nullptr, "Up", "Left", "Right", "Down"};
    // The names stand in the order of StickDirection's enum; None has returned above, so the null
    // is never used.
    const BiosKey k = arrow(names[stick_.direction()]);
    keys.push_back({k, at_ms});
    repeat_.hold(k, at_ms);
}

void Gamepad::poll(KeyQueue& keys, uint32_t now_ms) {
    if (std::optional<BiosKey> k = repeat_.due(now_ms)) keys.push_back({*k, now_ms});
}

} // namespace desktop
