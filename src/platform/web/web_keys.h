// Browser key events as the keys of a demo file, so that a key typed in the page enters the
// BIOS buffer exactly as the same key in a demo does.
#pragma once

#include <string_view>

namespace web {

// The demo name ("Esc", "Left", "q") of the key behind a keydown event with the given
// KeyboardEvent.key and KeyboardEvent.code, or empty when the game has no such key.
std::string_view key_name_for_event(std::string_view key, std::string_view code);

} // namespace web
