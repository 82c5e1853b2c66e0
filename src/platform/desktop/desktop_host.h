// The desktop host: the game in an SDL window with speaker sound, keyboard and controller.
#pragma once

#include <memory>
#include <string>

#include "platform/host/options.h"
#include "platform/host/session.h"

namespace host {

// Opens the window; null with `why` set when no window can be opened at all, on a screen
// that somebody can see (SDL's offscreen and dummy drivers count only when SDL_VIDEODRIVER
// names them).
std::unique_ptr<Session> make_desktop_host(const Options& options, std::string& why);

} // namespace host
