// The player's settings file: each setting read by its kind, a broken line warned about by
// its number while the rest applies, the file made with every setting explained, changes
// written in without touching the player's own lines, and two copies saving at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/host/settings.h"

namespace {

namespace fs = std::filesystem;

host::Options from_text(const std::string& text, std::vector<std::string>& warnings) {
    host::Options o;
    host::apply_settings(text, "settings.conf", o, warnings);
    return o;
}

size_t pad(const char* name) {
    for (size_t i = 0; i < host::kPadButtons; ++i)
        if (host::pad_buttons()[i].name == name) return i;
    return host::kPadButtons;
}

TEST(Settings, EachSettingTakesItsValuesAndRefusesOthers) {
    struct Case {
        const char* line;
        bool taken;
        void (*want)(host::Options&); // what a taken line does to the defaults
    } cases[] = {
        {"window_scale 3", true, [](host::Options& o) { o.scale = 3; }},
        {"window_scale auto", true, [](host::Options&) {}},
        {"window_scale 0", false, nullptr},
        {"window_scale 17", false, nullptr},
        {"window_size 1000x750", true,
         [](host::Options& o) { o.window_w = 1000, o.window_h = 750; }},
        {"window_size 320x200", true, [](host::Options& o) { o.window_w = 320, o.window_h = 200; }},
        {"window_size 319x200", false, nullptr},
        {"window_size 1000", false, nullptr},
        {"window_size 1000x", false, nullptr},
        {"window_size -5x300", false, nullptr},
        {"fullscreen yes", true, [](host::Options& o) { o.fullscreen = true; }},
        {"fullscreen no", true, [](host::Options&) {}},
        {"fullscreen on", false, nullptr},
        {"square_pixels yes", true, [](host::Options& o) { o.square_pixels = true; }},
        {"scaling integer", true, [](host::Options& o) { o.scaling = host::Scaling::Integer; }},
        {"scaling Integer", false, nullptr},
        {"volume 0", true, [](host::Options& o) { o.volume = 0; }},
        {"volume 100", true, [](host::Options& o) { o.volume = 100; }},
        {"volume 101", false, nullptr},
        {"volume loud", false, nullptr},
        {"mute yes", true, [](host::Options& o) { o.mute = true; }},
        {"key_repeat system", true,
         [](host::Options& o) { o.key_repeat = host::KeyRepeatMode::System; }},
        {"key_repeat fast", false, nullptr},
        {"pause_on_focus_loss no", true, [](host::Options& o) { o.run_in_background = true; }},
        {"pause_on_focus_loss yes", true, [](host::Options&) {}},
        {"pad_x Space", true, [](host::Options& o) { o.pad_keys[pad("x")] = "Space"; }},
        {"pad_a none", true, [](host::Options& o) { o.pad_keys[pad("a")] = "none"; }},
        {"pad_back Q", true, [](host::Options& o) { o.pad_keys[pad("back")] = "Q"; }},
        {"pad_b Return", false, nullptr},
        {"pad_z Enter", false, nullptr},
        {"  volume \t 30  \r", true, [](host::Options& o) { o.volume = 30; }},
        {"volume", false, nullptr},
        {"Volume 30", false, nullptr},
        {"# volume 30", true, [](host::Options&) {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> warnings;
        host::Options o = from_text(std::string(c.line) + "\n", warnings);
        EXPECT_EQ(warnings.empty(), c.taken) << c.line;
        host::Options want;
        if (c.taken) c.want(want);
        EXPECT_EQ(o, want) << c.line << (warnings.empty() ? "" : ": " + warnings[0]);
    }
}

TEST(Settings, ABrokenLineIsNamedOnceAndTheRestApplies) {
    std::vector<std::string> warnings;
    host::Options o = from_text("# mine\n"
                                "volume 30\n"
                                "volume loud\n"
                                "fullscreen yes\r\n"
                                "colour blue\n"
                                "\n"
                                "scaling\n"
                                "mute yes\n"
                                "window_scale \x1b[2J\n",
                                warnings);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings[0], "settings.conf line 3: volume takes 0-100: not a number from 0 to "
                           "100: volume loud (the line is left out)");
    EXPECT_EQ(warnings[1].rfind("settings.conf line 5: no such setting: colour blue", 0), 0u)
        << warnings[1];
    EXPECT_EQ(warnings[2].rfind("settings.conf line 7: no value: scaling", 0), 0u) << warnings[2];
    // What the line holds reaches the terminal escaped.
    EXPECT_EQ(warnings[3].find('\x1b'), std::string::npos) << warnings[3];
    EXPECT_NE(warnings[3].find("line 9"), std::string::npos) << warnings[3];
    host::Options want;
    want.volume = 30;
    want.fullscreen = true;
    want.mute = true;
    EXPECT_EQ(o, want);
    // A later line of a key wins over an earlier one.
    warnings.clear();
    EXPECT_EQ(from_text("volume 10\nvolume 20\n", warnings).volume, 20);
}

TEST(Settings, ANewFileExplainsEverySettingAndReadsBackAsTheDefaults) {
    const std::string text = host::settings_text(host::Options{});
    std::vector<std::string> warnings;
    EXPECT_EQ(from_text(text, warnings), host::Options{});
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    const host::Options defaults;
    for (const host::SettingSpec& setting : host::setting_table()) {
        SCOPED_TRACE(setting.key);
        // Its comment ends with the values it takes and its default, right above its line.
        const std::string line = setting.key + " " + setting.format(defaults, setting) + "\n";
        const std::string values =
            setting.value_form + "; default " + setting.format(defaults, setting) + "\n";
        EXPECT_NE(text.find(values + line), std::string::npos);
        EXPECT_FALSE(setting.help.empty());
    }
    // Written with other values, the file reads back as them.
    host::Options mine;
    mine.scale = 4;
    mine.window_w = 800, mine.window_h = 600;
    mine.volume = 70;
    mine.scaling = host::Scaling::Integer;
    mine.key_repeat = host::KeyRepeatMode::System;
    mine.run_in_background = true;
    mine.pad_keys[pad("y")] = "P";
    EXPECT_EQ(from_text(host::settings_text(mine), warnings), mine);
}

TEST(Settings, ChangesAreWrittenInAndThePlayersLinesStay) {
    struct Case {
        std::string text;
        host::SettingChanges changes;
        std::string want;
    } cases[] = {
        {"# mine\nvolume 30\nfullscreen no\n",
         {{"volume", "60"}},
         "# mine\nvolume 60\nfullscreen no\n"},
        {"volume 30\nvolume 40\n", {{"volume", "60"}}, "volume 30\nvolume 60\n"}, // the last
        {"volume loud\n", {{"volume", "60"}}, "volume 60\n"},                     // mended
        {"  volume 30  \r\nmute no\r\n",
         {{"volume", "60"}, {"mute", "yes"}},
         "volume 60\r\nmute yes\r\n"},
        {"# volume 30\n", {{"volume", "60"}}, "# volume 30\nvolume 60\n"},
        {"mute no", {{"volume", "60"}}, "mute no\nvolume 60\n"},
        {"", {{"window_size", "800x600"}}, "window_size 800x600\n"},
        {"volume 30\n", {}, "volume 30\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::update_settings_text(c.text, c.changes), c.want) << c.text;
}

TEST(Settings, OnlyWhatChangedIsAChange) {
    host::Options before, after;
    EXPECT_TRUE(host::changed_settings(before, after).empty());
    after.volume = 80;
    after.fullscreen = true;
    after.window_w = 1000, after.window_h = 700;
    after.seed = 5; // not a setting
    const host::SettingChanges want = {
        {"window_size", "1000x700"}, {"fullscreen", "yes"}, {"volume", "80"}};
    EXPECT_EQ(host::changed_settings(before, after), want);
}

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kel-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        path = (dir / "kel" / host::kSettingsFileName).string();
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string read(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    fs::path dir;
    std::string path;
};

TEST_F(SettingsFile, SavedIntoTheFileAsItIsNowOrMadeWithTheDefaults) {
    std::string why;
    // No folder, no file: both made, every setting at its default but the change.
    ASSERT_TRUE(host::save_settings(path, {{"volume", "70"}}, why)) << why;
    host::Options want;
    want.volume = 70;
    host::Options o;
    std::vector<std::string> warnings;
    host::load_settings(path, o, warnings);
    EXPECT_EQ(o, want);
    EXPECT_EQ(read(path), host::update_settings_text(host::settings_text({}), {{"volume", "70"}}));
    // The player's own edit stays when the game saves a change of its own.
    std::ofstream(path, std::ios::app) << "# my note\nmute yes\n";
    ASSERT_TRUE(host::save_settings(path, {{"fullscreen", "yes"}}, why)) << why;
    const std::string text = read(path);
    EXPECT_NE(text.find("# my note\nmute yes\n"), std::string::npos);
    EXPECT_NE(text.find("\nfullscreen yes\n"), std::string::npos);
    EXPECT_NE(text.find("\nvolume 70\n"), std::string::npos);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kel"), fs::directory_iterator()), 1);
    // A missing file is no warning; one that is not a file is, and is not written over.
    fs::remove(path);
    host::load_settings(path, o, warnings);
    EXPECT_TRUE(warnings.empty());
    fs::create_directory(path);
    host::load_settings(path, o, warnings);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(host::save_settings(path, {{"volume", "70"}}, why));
    EXPECT_TRUE(fs::is_directory(path));
}

// Two copies of the game end at once, again and again, each saving its own change: the file
// is never torn, and each keeps the last change of either.
TEST_F(SettingsFile, TwoCopiesSavingAtOnceLoseNothing) {
    std::string why;
    ASSERT_TRUE(host::save_settings(path, {}, why)) << why;
    constexpr int kSaves = 200;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        if (children[c] == 0) {
            for (int i = 0; i < kSaves; ++i) {
                // One copy changes the volume, the other the window's size; each finds its own
                // last change in the file still, whatever the other wrote meanwhile.
                host::Options now;
                std::vector<std::string> child_warnings;
                host::load_settings(path, now, child_warnings);
                if (!child_warnings.empty()) _exit(2);
                if (i > 0 && (c == 0 ? now.volume != (i - 1) % 101 : now.window_w != 400 + i - 1))
                    _exit(3);
                const host::SettingChanges change =
                    c == 0
                        ? host::SettingChanges{{"volume", std::to_string(i % 101)}}
                        : host::SettingChanges{{"window_size", std::to_string(400 + i) + "x300"}};
                std::string child_why;
                if (!host::save_settings(path, change, child_why)) _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // 1: a save failed; 2: a torn file; 3: a change of its own was lost.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    host::Options o;
    std::vector<std::string> warnings;
    host::load_settings(path, o, warnings);
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    EXPECT_EQ(o.volume, (kSaves - 1) % 101);
    EXPECT_EQ(o.window_w, 400 + kSaves - 1);
    EXPECT_EQ(o.window_h, 300);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kel"), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

} // namespace
