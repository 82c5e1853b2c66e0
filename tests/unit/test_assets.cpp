// The asset readers: start-up order and its messages, short and long files, and what a
// DOS text stream does to plate.kel and alpha.kel.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/assets.h"
#include "data/hiscores.h"
#include "game/game.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;

// Starts the program on `dir` and returns what it printed, the status it ended with, and
// whether the display ever left text mode.
struct Start {
    std::string console;
    int status = -1;
    bool graphics = false;
};

// Runs the program on the machine as it stands.
Start run_to_attract_loop() {
    test::TestHost& host = test::host();
    host.tick_limit = 1000; // well into the attract loop
    Start s;
    try {
        kel::game_main();
    } catch (const test::Exit& e) {
        s.status = e.status;
    } catch (const test::KeyStarved&) {
    } catch (const test::TickLimit&) {
    }
    s.console = host.console;
    s.graphics = !host.modes.empty();
    return s;
}

Start start(const fs::path& dir) {
    test::fresh_machine(dir.string());
    return run_to_attract_loop();
}

// The readers take their files from a folder or, the same way, from memory.
class AssetSource : public testing::TestWithParam<bool> {
  protected:
    // Powers on with the scratch folder as the data folder, or with its files in memory.
    void power_on(const ScratchData& data) {
        test::fresh_machine(data.dir().string());
        if (!GetParam()) return;
        files_ = {};
        for (const auto& e : fs::directory_iterator(data.dir())) {
            const Bytes b = read_bytes(e.path());
            files_.put(e.path().filename().string(), b.data(), b.size());
        }
        pc::machine().set_memory_files(&files_);
    }
    Start start_on(const ScratchData& data) {
        power_on(data);
        return run_to_attract_loop();
    }
    void TearDown() override { pc::machine().set_memory_files(nullptr); }
    pc::MemoryFiles files_;
};

INSTANTIATE_TEST_SUITE_P(FolderOrMemory, AssetSource, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "Memory" : "Folder";
                         });

TEST_P(AssetSource, MissingFilesAreFatalInStartUpOrder) {
    struct Case {
        std::vector<const char*> missing;
        const char* message;
    };
    const Case cases[] = {
        {{"plate.kel"}, "File PLATE.KEL not found!"},
        {{"plate.plt"}, "File PLATE.PLT not found!"},
        {{"alpha.kel"}, "File ALPHA.KEL not found!"},
        {{"hiscores.kel"}, "File HISCORES.KEL not found!"},
        {{"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"}, "File PLATE.KEL not found!"},
        {{"plate.plt", "alpha.kel"}, "File PLATE.PLT not found!"},
        // The table is never looked for before the glyphs are read.
        {{"alpha.kel", "hiscores.kel"}, "File ALPHA.KEL not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScratchData data("assets");
        for (const char* f : c.missing) fs::remove(data / f);
        const Start s = start_on(data);
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.console, std::string("\x07") + c.message) << "BEL first, no line break";
        EXPECT_FALSE(s.graphics) << "the message appears on the text screen";
    }
}

TEST(AssetFiles, MissingGlyphsComeAfterTheOtherAssetsAndBeforeTheTable) {
    ScratchData data("assets");
    fs::remove(data / "alpha.kel");
    start(data.dir());
    const Bytes plate = read_bytes(data / "plate.kel");
    EXPECT_TRUE(std::equal(plate.begin() + 2, plate.end(), &kel::block_images[0][0]));
    EXPECT_EQ(kel::palette.entry[14][0], read_bytes(data / "plate.plt")[6 * 14]);
    EXPECT_EQ(kel::high_scores.header_word, 0) << "hiscores.kel is not read";
    EXPECT_EQ(kel::high_scores.score[0], 0);
}

TEST(AssetFiles, AFolderIsNotAFile) {
    ScratchData data("assets");
    fs::remove(data / "plate.plt");
    fs::create_directory(data / "plate.plt");
    EXPECT_EQ(start(data.dir()).console, "\aFile PLATE.PLT not found!");
}

TEST(AssetFiles, EmptyBlockFileLeavesEveryImageColourZero) {
    ScratchData data("assets");
    write_bytes(data / "plate.kel", {});
    test::fresh_machine(data.dir().string());
    kel::read_block_images();
    EXPECT_TRUE(std::all_of(&kel::block_images[0][0], &kel::block_images[5][399] + 1,
                            [](uint8_t v) { return v == 0; }));
    // And the game goes on: the title runs into its attract loop.
    const Start s = start(data.dir());
    EXPECT_EQ(s.status, -1);
    EXPECT_TRUE(s.graphics);
}

TEST(AssetFiles, ShortPaletteFillsWhatItReaches) {
    ScratchData data("assets");
    Bytes plt(1536);
    for (size_t k = 0; k < plt.size(); k += 2) plt[k] = uint8_t(1 + (k / 2) % 63);
    write_bytes(data / "plate.plt", Bytes(plt.begin(), plt.begin() + 1530));
    test::fresh_machine(data.dir().string());
    kel::read_palette_file();
    for (int i = 0; i < 255; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(kel::palette.entry[i][c], plt[size_t(6 * i + 2 * c)]);
    EXPECT_EQ(kel::palette.entry[255][0] | kel::palette.entry[255][1] | kel::palette.entry[255][2],
              0);

    // A second, shorter read keeps what the first gave beyond its end: entry 0 changes,
    // and only the low byte of entry 1's red.
    write_bytes(data / "plate.plt", {9, 0, 9, 0, 9, 0, 0x2A});
    kel::read_palette_file();
    EXPECT_EQ(kel::palette.entry[0][0], 9);
    EXPECT_EQ(kel::palette.entry[0][2], 9);
    EXPECT_EQ(kel::palette.entry[1][0], 0x2A);
    EXPECT_EQ(kel::palette.entry[1][1], plt[8]);
    EXPECT_EQ(kel::palette.entry[254][2], plt[6 * 254 + 4]);
}

TEST(AssetFiles, GlyphFileEndingInsideGlyphF) {
    ScratchData data("assets");
    const Bytes full = read_bytes(data / "alpha.kel");
    ASSERT_EQ(full.size(), 3602u);
    write_bytes(data / "alpha.kel", Bytes(full.begin(), full.begin() + 2 + 5 * 100 + 37));
    test::fresh_machine(data.dir().string());
    kel::read_glyphs();
    EXPECT_TRUE(std::equal(full.begin() + 2, full.begin() + 2 + 537, &kel::glyphs[0][0]));
    EXPECT_TRUE(std::all_of(&kel::glyphs[5][37], &kel::glyphs[35][99] + 1,
                            [](uint8_t v) { return v == 0; }));
}

TEST_P(AssetSource, LongFilesAreReadOnlyAsFarAsTheRecords) {
    ScratchData data("assets");
    for (const char* f : {"plate.kel", "plate.plt", "alpha.kel"}) {
        Bytes b = read_bytes(data / f);
        b.resize(b.size() + 500, 0x77);
        write_bytes(data / f, b);
    }
    const Bytes plate = read_bytes(data / "plate.kel"), alpha = read_bytes(data / "alpha.kel"),
                plt = read_bytes(data / "plate.plt");
    power_on(data);
    kel::read_block_images();
    kel::read_palette_file();
    kel::read_glyphs();
    EXPECT_TRUE(std::equal(plate.begin() + 2, plate.begin() + 2402, &kel::block_images[0][0]));
    EXPECT_TRUE(std::equal(alpha.begin() + 2, alpha.begin() + 3602, &kel::glyphs[0][0]));
    EXPECT_EQ(kel::palette.entry[255][2], plt[1534] | (plt[1535] << 8));
}

// plate.kel and alpha.kel are DOS text streams: CR LF arrives as LF and Ctrl-Z ends the
// data. plate.plt is binary and takes both as they are.
TEST_P(AssetSource, TextStreams) {
    struct Case {
        const char* what;
        Bytes file;   // the start of plate.kel
        Bytes image0; // what block image 0 starts with
    };
    const Case cases[] = {
        {"plain bytes", {1, 2, 3, 4, 5}, {3, 4, 5, 0}},
        {"CR LF in the lead bytes", {13, 10, 2, 3, 4}, {3, 4, 0}},
        {"CR LF in an image", {1, 2, 13, 10, 7}, {10, 7, 0}},
        {"CR alone and LF alone", {1, 2, 13, 7, 10, 13}, {13, 7, 10, 13, 0}},
        {"CR CR LF", {1, 2, 13, 13, 10, 9}, {13, 10, 9, 0}},
        {"Ctrl-Z ends the data", {1, 2, 5, 26, 6, 7}, {5, 0, 0}},
        {"Ctrl-Z in the lead bytes", {26, 2, 3}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchData data("assets");
        write_bytes(data / "plate.kel", c.file);
        power_on(data);
        kel::read_block_images();
        EXPECT_TRUE(std::equal(c.image0.begin(), c.image0.end(), kel::block_images[0]));
    }

    ScratchData data("assets");
    write_bytes(data / "plate.plt", {13, 10, 26, 0, 13, 10});
    write_bytes(data / "alpha.kel", {0, 0, 13, 10, 1, 26, 1});
    power_on(data);
    kel::read_palette_file();
    kel::read_glyphs();
    EXPECT_EQ(kel::palette.entry[0][0], 13 | 10 << 8);
    EXPECT_EQ(kel::palette.entry[0][1], 26);
    EXPECT_EQ(kel::palette.entry[0][2], 13 | 10 << 8);
    EXPECT_EQ(kel::glyphs[0][0], 10);
    EXPECT_EQ(kel::glyphs[0][1], 1);
    EXPECT_EQ(kel::glyphs[0][2], 0);
}

} // namespace
