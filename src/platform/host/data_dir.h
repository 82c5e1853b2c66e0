// Where a windowed game finds its data: a folder the player points at, the current folder
// when it holds the game, or else an installed copy whose high-score table lives in the
// player's own data folder, so that the game runs from anywhere once installed. On Windows
// a table beside the program itself keeps the scores there instead (a game carried about
// on a stick).
#pragma once

#include <optional>
#include <string>

namespace host {

struct DataDirs {
    std::string assets; // plate.kel, plate.plt, alpha.kel
    std::string scores; // hiscores.kel
};

struct DataDirInputs {
    std::optional<std::string> option; // --data-dir
    std::string current_dir = ".";
    std::string install_dir;   // the installed data folder; empty when not installed
    std::string xdg_data_home; // $XDG_DATA_HOME, empty when unset
    std::string home;          // $HOME, empty when unset
    std::string game_dir;      // Windows: the program's own folder
    std::string app_data;      // Windows: the player's application data folder
};

// Picks the folders. With the installed copy, creates the player's folder and copies the
// installed high-score table there on first start; `note` then says what went wrong, if
// anything did (the game itself reports a table it cannot read or write).
DataDirs resolve_data_dirs(const DataDirInputs& in, std::string& note);

} // namespace host
