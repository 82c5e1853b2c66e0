// The kel program where its files are odd: data files and demos that are not files at all,
// outputs that cannot be written (refused before the run, or failing part-way through it),
// and messages that quote what they were given without flooding or steering the terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/run_kel.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;
using namespace std::chrono_literals;
using test::KelResult;
using test::run_kel;

const char* kQuitDemo = "kel-demo 1\nseed 7\n600 Space\n620 Left\n630 Left\n640 Down\n700 q\n";

KelResult kel(const fs::path& dir, std::vector<std::string> args) {
    return run_kel({dir, std::move(args), false, -1, 10s});
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A FIFO, a device or a folder where a data file should be is as good as missing: the game
// says its own words at once (it used to wait on a FIFO for ever), and the host says where
// it looked and what it found.
TEST(OddPlaces, ADataFileThatIsNotAFileIsNotFound) {
    struct Case {
        const char* file;
        const char* kind; // fifo, device, folder, missing
        const char* message;
        const char* why;
    } cases[] = {
        {"plate.kel", "fifo", "\aFile PLATE.KEL not found!", "it is not a regular file"},
        {"plate.plt", "device", "\aFile PLATE.PLT not found!", "it is not a regular file"},
        {"alpha.kel", "folder", "\aFile ALPHA.KEL not found!", "it is a folder"},
        {"hiscores.kel", "fifo", "\aFile HISCORES.KEL not found!", "it is not a regular file"},
        {"plate.kel", "missing", "\aFile PLATE.KEL not found!", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + c.kind);
        ScratchData data("odd");
        const fs::path p = data / c.file;
        fs::remove(p);
        const std::string kind = c.kind;
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
        }
        if (kind == "device") fs::create_symlink("/dev/zero", p);
        if (kind == "folder") fs::create_directory(p);
        write_bytes(data / "q.demo", Bytes(kQuitDemo, kQuitDemo + strlen(kQuitDemo)));
        const KelResult r = kel(data.dir(), {"--headless", "--play", "q.demo"});
        EXPECT_EQ(r.status, 1) << "-1: it hung";
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(r.err, "kel: looked for " + std::string(c.file) + " in the folder " +
                             fs::canonical(data.dir()).string() + ": " + c.why + "\n");
    }
}

TEST(OddPlaces, ADemoThatIsNotAFileIsRefused) {
    ScratchData data("odd");
    ASSERT_EQ(::mkfifo((data / "fifo.demo").c_str(), 0644), 0);
    fs::create_directory(data / "folder.demo");
    for (const char* demo : {"fifo.demo", "/dev/zero", "folder.demo"}) {
        SCOPED_TRACE(demo);
        const KelResult r = kel(data.dir(), {"--headless", "--play", demo});
        EXPECT_EQ(r.status, 2) << "-1: it hung";
        EXPECT_NE(r.err.find(std::string("cannot read demo ") + demo + ": it is "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Every output's place is looked at before the game runs: a refusal leaves no output, no
// table written, and the data files as they were.
TEST(OddPlaces, OutputsThatCannotBeWrittenAreRefusedBeforeTheRun) {
    struct Place {
        std::string path, why;
    };
    const Place places[] = {
        {"missing/out", "there is no folder missing"},
        {"hiscores.kel", "that is the game's own hiscores.kel"},
        {"./plate.kel", "that is the game's own plate.kel"},
        {"sub/../alpha.kel", "that is the game's own alpha.kel"},
        {"plate.plt", "that is the game's own plate.plt"},
        {"folder", "it is a folder"},
    };
    for (const char* option : {"--trace", "--record", "--wav", "--snapshot"}) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(option) + " " + place.path);
            ScratchData data("odd");
            fs::create_directory(data / "sub");
            fs::create_directory(data / "folder");
            write_bytes(data / "q.demo", Bytes(kQuitDemo, kQuitDemo + strlen(kQuitDemo)));
            const Bytes table = read_bytes(data / "hiscores.kel");
            const Bytes plate = read_bytes(data / "plate.kel");
            const std::string value =
                std::string(option) == "--snapshot" ? "650:" + place.path : place.path;
            const KelResult r =
                kel(data.dir(), {"--headless", "--play", "q.demo", option, value, "--trace",
                                 std::string(option) == "--trace" ? value : "t.jsonl"});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err,
                      "kel: " + std::string(option) + " " + place.path + ": " + place.why + "\n");
            EXPECT_EQ(read_bytes(data / "hiscores.kel"), table) << "the game ran";
            EXPECT_EQ(read_bytes(data / "plate.kel"), plate);
            EXPECT_FALSE(fs::exists(data / "t.jsonl"));
        }
    }
}

// A place the player may not write, as the player (root bound by the folder's mode too).
TEST(OddPlaces, AnOutputInAFolderThePlayerCannotWriteIsRefused) {
    ScratchData data("odd");
    write_bytes(data / "q.demo", Bytes(kQuitDemo, kQuitDemo + strlen(kQuitDemo)));
    fs::create_directory(data / "locked");
    ::chmod((data / "locked").c_str(), 0555);
    const KelResult r = run_kel(
        {data.dir(), {"--headless", "--play", "q.demo", "--trace", "locked/t.jsonl"}, true});
    ::chmod((data / "locked").c_str(), 0755);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kel: --trace locked/t.jsonl: the folder locked cannot be written: "
                     "Permission denied\n");
    EXPECT_FALSE(fs::exists(data / "locked" / "t.jsonl"));
}

// A write that fails once the run is under way (a full disk; /dev/full) is said in one line
// naming the file and the system's reason, the game plays on, and the run ends with status
// 3, never 0 (the end of a demo or of --ticks) or the game's own 1. What was written stays whole: a
// WAV's header counts exactly the samples in it, and no cut or empty PNG is left.
TEST(OddPlaces, AnOutputThatFailsPartWayIsReportedAndTheStatusSaysSo) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int64_t file_size_limit;
        std::string message;
    } cases[] = {
        {"a trace to /dev/full",
         {"--trace", "/dev/full"},
         -1,
         "kel: cannot write /dev/full: No space left on device\n"},
        {"a snapshot to /dev/full",
         {"--snapshot", "650:/dev/full"},
         -1,
         "kel: cannot write /dev/full: No space left on device\n"},
        {"a trace on a disk that fills",
         {"--trace", "t.jsonl"},
         4000,
         "kel: cannot write t.jsonl: File too large\n"},
        {"a WAV on a disk that fills",
         {"--wav", "s.wav"},
         100001, // half a sample at the end
         "kel: cannot write s.wav: File too large\n"},
        {"a recording on a disk that fills",
         {"--record", "r.demo", "--ticks", "3000"},
         300,
         "kel: cannot write r.demo: File too large\n"},
        {"a snapshot on a disk that fills",
         {"--snapshot", "650:p.png"},
         600,
         "kel: cannot write p.png: File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchData data("odd");
        write_bytes(data / "q.demo", Bytes(kQuitDemo, kQuitDemo + strlen(kQuitDemo)));
        // A long recording needs many keys: Space every 20 ticks, which play ignores.
        std::string spaces = "kel-demo 1\nseed 7\n";
        for (int t = 1; t <= 100; ++t) spaces += std::to_string(20 * t) + " Space\n";
        write_bytes(data / "keys.demo", Bytes(spaces.begin(), spaces.end()));
        const bool recording = c.args[0] == "--record";
        std::vector<std::string> args = {"--headless", "--play",
                                         recording ? "keys.demo" : "q.demo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const KelResult r = run_kel({data.dir(), args, false, c.file_size_limit, 10s});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        // The game went on to its end and saved its table.
        EXPECT_EQ(read_bytes(data / "hiscores.kel").size(), 264u);
        if (fs::exists(data / "s.wav")) {
            const Bytes wav = read_bytes(data / "s.wav");
            ASSERT_GE(wav.size(), 44u);
            const auto u32 = [&](size_t at) {
                return uint32_t(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16) |
                       uint32_t(wav[at + 3]) << 24;
            };
            EXPECT_EQ(wav.size() % 2, 0u) << "no half sample";
            EXPECT_EQ(u32(40), wav.size() - 44) << "the data chunk's size";
            EXPECT_EQ(u32(4), wav.size() - 8) << "the RIFF size";
            EXPECT_GT(wav.size(), 90000u);
        }
        EXPECT_FALSE(fs::exists(data / "p.png")) << "a cut PNG was left behind";
    }
}

// What a message quotes of the command line or a demo is a short stretch with control
// characters escaped: a huge value gives a short line, and escape sequences never reach
// the terminal.
TEST(OddPlaces, MessagesQuoteAShortStretchWithControlsEscaped) {
    // A command line takes up to 128 KiB an argument; a demo any size.
    const std::string long_arg(100000, 'K'), huge(1 << 20, 'K');
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string demo; // written to d.demo when not empty
        std::string shown;
    } cases[] = {
        {"an unknown option with an escape sequence",
         {"--bo\x1b[31mgus"},
         "",
         "unknown option: --bo\\x1b[31mgus"},
        {"a huge number",
         {"--seed", long_arg},
         "",
         "--seed: not a number from 0 to 4294967295: " + long_arg.substr(0, 64) +
             "... (100000 bytes)"},
        {"a huge key name",
         {"--play", "d.demo"},
         "kel-demo 1\nseed 1\n5 " + huge + "\n",
         "demo line 3: unknown key: " + huge.substr(0, 64) + "... (1048576 bytes)"},
        {"a key name that sets the terminal's title",
         {"--play", "d.demo"},
         "kel-demo 1\nseed 1\n5 \x1b]0;owned\x07\n",
         "unknown key: \\x1b]0;owned\\x07"},
        {"a demo's name with a line break and a C1 control",
         {"--play", "a\nb\xc2\x9b.demo"},
         "",
         "cannot read demo a\\nb\\xc2\\x9b.demo: "},
        {"a snapshot that is no TICK:FILE",
         {"--snapshot", "x\r\t\\"},
         "",
         "--snapshot: expected TICK:FILE, got x\\r\\t\\\\"},
        {"a name in another script stays as it is",
         {"--play", "дeмо.demo"},
         "",
         "cannot read demo дeмо.demo: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchData data("odd");
        if (!c.demo.empty()) write_bytes(data / "d.demo", Bytes(c.demo.begin(), c.demo.end()));
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const KelResult r = kel(data.dir(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 400u);
        for (char ch : r.err) {
            const unsigned char u = static_cast<unsigned char>(ch);
            EXPECT_TRUE(u >= 0x20 || ch == '\n') << "a control character reached the terminal";
        }
        EXPECT_EQ(count(r.err, "\xc2\x9b"), 0u);
    }
}

} // namespace
