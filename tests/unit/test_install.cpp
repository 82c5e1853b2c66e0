// The game installed as a player installs it: everything under the prefix given at install
// time, found by the programs relative to themselves (the tree can move), the player's
// scores in their own data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "support/run_kel.h"

namespace {

namespace fs = std::filesystem;

int shell(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(Install, EverythingGoesUnderThePrefixAndTheTreeCanMove) {
    const fs::path root = fs::temp_directory_path() / "kel-install";
    fs::remove_all(root);
    fs::create_directories(root / "elsewhere");
    const fs::path prefix = root / "prefix";
    ASSERT_EQ(shell(std::string("'") + KEL_CMAKE + "' --install '" + KEL_BINARY_DIR +
                    "' --prefix '" + prefix.string() + "' >'" + (root / "install.txt").string() +
                    "' 2>&1"),
              0)
        << test::slurp_file(root / "install.txt");
    std::istringstream manifest(
        test::slurp_file(fs::path(KEL_BINARY_DIR) / "install_manifest.txt"));
    int files = 0;
    for (std::string line; std::getline(manifest, line); ++files)
        EXPECT_EQ(line.rfind(prefix.string() + "/", 0), 0u) << line << " is outside the prefix";
    EXPECT_GE(files, 5);
    for (const char* f : {"bin/kel", "share/kel/plate.kel", "share/kel/plate.plt",
                          "share/kel/alpha.kel", "share/kel/hiscores.kel"})
        EXPECT_TRUE(fs::exists(prefix / f)) << f;

#ifdef KEL_WINDOW_PROGRAM
    // Started from a folder without the game, with no display, the installed game finds its
    // data (else it would say "File PLATE.KEL not found!"), makes the player's table from the
    // installed one, and says it needs a monitor. Moved, it does the same.
    const fs::path moved = root / "moved";
    for (const fs::path& tree : {prefix, moved}) {
        SCOPED_TRACE(tree.string());
        if (tree == moved) fs::rename(prefix, moved);
        const fs::path scores = root / ("scores-" + tree.filename().string());
        const std::string run = "cd '" + (root / "elsewhere").string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                                "XDG_DATA_HOME='" +
                                scores.string() + "' '" + (tree / "bin" / "kel").string() +
                                "' >out.txt 2>err.txt";
        EXPECT_EQ(shell(run), 1);
        EXPECT_EQ(test::slurp_file(root / "elsewhere" / "out.txt"),
                  "\aRequires a VGA monitor to play.")
            << test::slurp_file(root / "elsewhere" / "err.txt");
        EXPECT_EQ(test::slurp_file(scores / "kel" / "hiscores.kel"),
                  test::slurp_file(tree / "share" / "kel" / "hiscores.kel"));
    }
#endif
    fs::remove_all(root);
}

} // namespace
