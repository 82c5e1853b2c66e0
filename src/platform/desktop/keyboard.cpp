// Keyboard events to BIOS keys, and the typematic repeat of the key held down.
#include "platform/desktop/keyboard.h"

#include <vector>

namespace desktop {

namespace {

bool is_modifier(SDL_Scancode s) {
    return (s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI) || s == SDL_SCANCODE_CAPSLOCK ||
           s == SDL_SCANCODE_NUMLOCKCLEAR || s == SDL_SCANCODE_SCROLLLOCK || s == SDL_SCANCODE_MODE;
}

} // namespace

void Keyboard::press(SDL_Scancode scancode, BiosKey key, uint32_t at_ms) {
    held_ = scancode;
    repeat_.hold(key, at_ms);
}

void Keyboard::release_all() {
    repeat_.release_all();
    held_ = awaiting_text_ = SDL_SCANCODE_UNKNOWN;
    drop_next_text_ = false;
}

bool Keyboard::handle(const SDL_Event& e, KeyQueue& keys, HostAction& action) {
    action = HostAction::None;
    const bool pc = mode_ == host::KeyRepeatMode::Pc;
    switch (e.type) {
    case SDL_KEYDOWN: {
        const SDL_Scancode scancode = e.key.keysym.scancode;
        const uint32_t at = e.key.timestamp;
        KeyPress p = map_key_down(e.key.keysym.sym, e.key.keysym.mod);
        if (e.key.repeat) {
            if (!pc) {
                if (p.enters) keys.push_back({p.key, at});
            } else if (!p.enters && p.action == HostAction::None && !is_modifier(scancode)) {
                drop_next_text_ = true; // the repeat's character follows as text
            }
            return true;
        }
        if (is_modifier(scancode)) return true;
        // As on a PC, the key pressed last is the one that repeats, whatever it is.
        release_all();
        if (p.action != HostAction::None) {
            action = p.action;
        } else if (p.enters) {
            keys.push_back({p.key, at});
            if (pc) press(scancode, p.key, at);
        } else if (pc) {
            awaiting_text_ = scancode;
            awaiting_since_ms_ = at;
        }
        return true;
    }
    case SDL_KEYUP: {
        if (!pc || e.key.keysym.scancode == SDL_SCANCODE_UNKNOWN) return true;
        if (e.key.keysym.scancode == awaiting_text_) awaiting_text_ = SDL_SCANCODE_UNKNOWN;
        if (e.key.keysym.scancode == held_) {
            // A repeat due before the key came up was made by the keyboard all the same.
            poll(keys, e.key.timestamp);
            release_all();
        }
        return true;
    }
    case SDL_TEXTINPUT: {
        if (pc && drop_next_text_) {
            drop_next_text_ = false;
            return true;
        }
        std::vector<BiosKey> typed;
        map_text(e.text.text, typed);
        for (BiosKey k : typed) keys.push_back({k, e.text.timestamp});
        // The character of the key just pressed is the one it repeats.
        if (pc && awaiting_text_ != SDL_SCANCODE_UNKNOWN && typed.size() == 1)
            press(awaiting_text_, typed.front(), awaiting_since_ms_);
        awaiting_text_ = SDL_SCANCODE_UNKNOWN;
        return true;
    }
    default:
        return false;
    }
}

void Keyboard::poll(KeyQueue& keys, uint32_t now_ms) {
    if (std::optional<BiosKey> k = repeat_.due(now_ms)) keys.push_back({*k, now_ms});
}

} // namespace desktop
