// Key translation. The codes come from the demo key names, so that a key typed in the
// window and the same key written in a demo enter the same BIOS entry.
#include "platform/desktop/keymap.h"

#include "platform/host/demo.h"

namespace desktop {

namespace {

BiosKey named(const char* name) {
    BiosKey k;
    host::key_from_name(name, k.ascii, k.scan);
    return k;
}

const char* name_of_key(SDL_Keycode sym, uint16_t mod) {
    bool numlock = (mod & KMOD_NUM) != 0;
    switch (sym) {
    case SDLK_ESCAPE:
        return "Esc";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "Enter";
    case SDLK_BACKSPACE:
        return "Backspace";
    case SDLK_TAB:
        return "Tab";
    case SDLK_UP:
        return "Up";
    case SDLK_DOWN:
        return "Down";
    case SDLK_LEFT:
        return "Left";
    case SDLK_RIGHT:
        return "Right";
    case SDLK_PAGEUP:
        return "PageUp";
    case SDLK_PAGEDOWN:
        return "PageDown";
    case SDLK_HOME:
        return "Home";
    case SDLK_END:
        return "End";
    case SDLK_INSERT:
        return "Insert";
    case SDLK_DELETE:
        return "Delete";
    case SDLK_F1:
        return "F1";
    case SDLK_F2:
        return "F2";
    case SDLK_F3:
        return "F3";
    case SDLK_F4:
        return "F4";
    case SDLK_F5:
        return "F5";
    case SDLK_F6:
        return "F6";
    case SDLK_F7:
        return "F7";
    case SDLK_F8:
        return "F8";
    case SDLK_F9:
        return "F9";
    case SDLK_F10:
        return "F10";
    default:
        break;
    }
    // Without Num Lock the keypad is the cursor block, as on the PC; with it, its digits
    // come as text.
    if (numlock) return nullptr;
    switch (sym) {
    case SDLK_KP_8:
        return "Up";
    case SDLK_KP_2:
        return "Down";
    case SDLK_KP_4:
        return "Left";
    case SDLK_KP_6:
        return "Right";
    case SDLK_KP_9:
        return "PageUp";
    case SDLK_KP_3:
        return "PageDown";
    case SDLK_KP_7:
        return "Home";
    case SDLK_KP_1:
        return "End";
    case SDLK_KP_0:
        return "Insert";
    case SDLK_KP_PERIOD:
        return "Delete";
    default:
        return nullptr;
    }
}

} // namespace

KeyPress map_key_down(SDL_Keycode sym, uint16_t mod) {
    KeyPress p;
    const bool alt = (mod & KMOD_ALT) != 0;
    // The function keys beyond the PC's first ten have no code in this game's keyboard: they
    // can only be the host's.
    const bool host_only = sym == SDLK_F11 || sym == SDLK_F12;
    const char* name = sym == SDLK_F11 ? "F11" : sym == SDLK_F12 ? "F12" : name_of_key(sym, mod);
    if (!name) return p;
    for (const host::HostKey& k : host::host_keys()) {
        if (k.key == name && (alt || !k.with_alt)) {
            p.action = k.action;
            return p;
        }
    }
    if (!host_only) {
        p.enters = true;
        p.key = named(name);
    }
    return p;
}

void map_text(const char* utf8, std::vector<BiosKey>& out) {
    if (!utf8) return;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(utf8); *c; ++c) {
        // Bytes of multi-byte characters are all 0x80 and above, so they are skipped here.
        if (*c < 0x20 || *c > 0x7E) continue;
        if (*c == ' ') {
            out.push_back(named("Space"));
        } else {
            char name[2] = {char(*c), 0};
            out.push_back(named(name));
        }
    }
}

PadMap::PadMap(const host::PadKeys& keys) {
    for (size_t i = 0; i < host::kPadButtons; ++i) {
        const std::string name(host::pad_buttons()[i].name);
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
        if (button == SDL_CONTROLLER_BUTTON_INVALID || keys[i] == "none") continue;
        BiosKey k;
        if (!host::key_from_name(keys[i], k.ascii, k.scan)) continue;
        keys_[button] = k;
        mapped_[button] = true;
    }
}

bool PadMap::key_of(uint8_t button, BiosKey& key) const {
    if (button >= SDL_CONTROLLER_BUTTON_MAX || !mapped_[button]) return false;
    key = keys_[button];
    return true;
}

BiosKey arrow(const char* name) {
    return named(name);
}

} // namespace desktop
