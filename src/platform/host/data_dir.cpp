// Data folder resolution for windowed runs.
#include "platform/host/data_dir.h"

#include <filesystem>
#include <system_error>

#include "machine/machine.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Picks the assets and scores folders by trying cases in order: an explicit option, the current
// folder, then an installed copy with its scores beside the program or in a per-user folder. A
// folder holds the game when plate.kel is a regular file in it. Only the per-user case writes to
// the disk, and a failed copy there fills the note while the folders are still returned.
bool holds_game(const std::string& dir) {
    std::error_code ec;
    return !dir.empty() && fs::is_regular_file(fs::path(dir) / "plate.kel", ec);
}

} // namespace

DataDirs resolve_data_dirs(const DataDirInputs& in, std::string& note) {
    note.clear();
    if (in.option) return {*in.option, *in.option};
    if (holds_game(in.current_dir) || !holds_game(in.install_dir))
        return {in.current_dir, in.current_dir}; // missing files are the game's to report

    std::error_code ec;
    if (!in.game_dir.empty() &&
        fs::is_regular_file(fs::path(in.game_dir) / pc::kScoresFileName, ec))
        return {in.install_dir, in.game_dir};

    fs::path scores;
    if (!in.app_data.empty())
        scores = fs::path(in.app_data) / "kel";
    else if (!in.xdg_data_home.empty() && fs::path(in.xdg_data_home).is_absolute())
        scores = fs::path(in.xdg_data_home) / "kel";
    else if (!in.home.empty())
        scores = fs::path(in.home) / ".local" / "share" / "kel";
    else
        return {in.install_dir, in.install_dir};

    fs::create_directories(scores, ec);
    fs::path table = scores / pc::kScoresFileName;
    // A table already there is left alone, so the player's scores survive later starts.
    if (!fs::exists(table, ec)) {
        fs::copy_file(fs::path(in.install_dir) / pc::kScoresFileName, table, ec);
        if (ec) note = "cannot create " + table.string() + ": " + ec.message();
    }
    return {in.install_dir, scores.string()};
}

} // namespace host
