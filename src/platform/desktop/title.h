// The window's title: the game's name and what the host has to say outside the picture
// (the game stands still without the focus, the sound is off, where the last screenshot
// went).
#pragma once

#include <string>

namespace desktop {

struct TitleNews {
    bool suspended = false; // the window lost the focus, and the game stands still
    bool muted = false;     // the sound is off
    int volume_shown = -1;  // a volume just set, in percent; -1: none to show
    std::string screenshot; // where the last screenshot went, or empty
};

std::string window_title(const TitleNews& news);

// `path` with the home folder `home` (if it begins with it) written as "~".
std::string shown_path(const std::string& path, std::string home);

} // namespace desktop
