// Keyboard events to BIOS keys.
#include "platform/desktop/keyboard.h"

#include <vector>

namespace desktop {

bool Keyboard::handle(const SDL_Event& e, KeyQueue& keys, HostAction& action) const {
    action = HostAction::None;
    switch (e.type) {
    case SDL_KEYDOWN: {
        KeyPress p = map_key_down(e.key.keysym.sym, e.key.keysym.mod);
        if (p.action != HostAction::None) {
            if (!e.key.repeat) action = p.action;
        } else if (p.enters) {
            keys.push_back({p.key, e.key.timestamp});
        }
        return true;
    }
    case SDL_TEXTINPUT: {
        std::vector<BiosKey> typed;
        map_text(e.text.text, typed);
        for (BiosKey k : typed) keys.push_back({k, e.text.timestamp});
        return true;
    }
    default:
        return false;
    }
}

} // namespace desktop
