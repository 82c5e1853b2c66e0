// The desktop host: the game in an SDL window with speaker sound, keyboard and controller.
#pragma once

#include <memory>

#include "platform/host/options.h"
#include "platform/host/session.h"

namespace host {

// Opens the window; null when no window can be opened at all.
std::unique_ptr<Session> make_desktop_host(const Options& options);

} // namespace host
