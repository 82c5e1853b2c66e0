// The player's own folders as the freedesktop.org conventions name them: where settings
// live ($XDG_CONFIG_HOME, else ~/.config) and where pictures go ($XDG_PICTURES_DIR, as
// xdg-user-dirs keeps it in user-dirs.dirs, else ~/Pictures). On Windows: %APPDATA% and the
// Pictures folder of %USERPROFILE%.
#pragma once

#include <string>

namespace host {

struct XdgInputs {
    std::string home;         // $HOME
    std::string config_home;  // $XDG_CONFIG_HOME
    std::string pictures_dir; // $XDG_PICTURES_DIR
};
// The inputs from this process's environment.
XdgInputs xdg_inputs_from_environment();

// The folder of this game's settings: kel/ in the config folder. Empty without a home.
std::string config_folder(const XdgInputs& in);
// The folder of this game's screenshots: kel/ in the pictures folder. Empty without a home.
std::string pictures_folder(const XdgInputs& in);

// The pictures folder that a user-dirs.dirs text names (XDG_PICTURES_DIR="$HOME/..." or
// "/..."), or empty when it names none.
std::string pictures_dir_in_user_dirs(const std::string& text, const std::string& home);

} // namespace host
