// The kel program from the outside: command line, exit statuses, trace, snapshots and the
// determinism of a replayed demo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "platform/host/options.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// The status stays -1 when the command did not exit normally, which no expected status matches.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// A file that is missing or cannot be opened gives an empty string, not an error, so a test that
// compares two files must also check that they are not empty. Binary mode keeps pictures and sound
// byte for byte.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder holding a copy of the built data files.
fs::path scratch(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / ("kel-cli-" + name);
    // Leftovers of an earlier run, a trace or a picture say, would otherwise satisfy the checks
    // that a file exists. Each caller passes a name of its own, so the tests do not clear each
    // other's folders.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"})
        fs::copy_file(fs::path(test::built_data_dir()) / f, dir / f);
    return dir;
}

// Runs the program through the shell from inside `dir`, so the demo, trace and picture names in
// `args` are relative to it, and both output files land there. The shell splits `args` into words;
// the quotes around the paths keep spaces in them together.
Outcome kel(const fs::path& dir, const std::string& args) {
    std::string cmd =
        "cd '" + dir.string() + "' && '" + KEL_EXE + "' " + args + " >stdout.txt 2>stderr.txt";
    Outcome r;
    int raw = std::system(cmd.c_str());
    // system() gives a wait status, not an exit status, and it is the shell's: the shell passes on
    // the status of its last command, here kel's.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir / "stdout.txt");
    r.err = slurp(dir / "stderr.txt");
    return r;
}

void write(const fs::path& p, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so a program
    // started next reads the whole text.
    std::ofstream(p, std::ios::binary) << text;
}

// Starts the game from the title, moves the first block, then quits.
const char* kQuitDemo = "kel-demo 1\nseed 7\n600 Space\n620 Left\n630 Left\n640 Down\n700 q\n";

TEST(Cli, HelpAndVersionPrintTheTablesTextsWithStatusZero) {
    fs::path dir = scratch("help");
    struct Case {
        const char* args;
        std::string out;
    } cases[] = {
        {"--help", host::usage_text()},
        {"-h", host::usage_text()},
        {"--version", host::version_text()},
    };
    for (const Case& c : cases) {
        Outcome r = kel(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
}

// The command's first line of output, or "" when it fails.
std::string first_line(const std::string& cmd) {
    std::string line;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, p)) line = buf;
        // The exit status is known only once the pipe is closed; a command that printed something
        // and then failed still counts as no answer.
        if (pclose(p) != 0) line.clear();
    }
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

TEST(Cli, VersionNamesTheSourceRevision) {
    const std::string source = KEL_SOURCE_DIR;
    // Asked of git again when the test runs, while kel carries the revision from its build: after
    // a new commit the two can differ until kel is built again. With --always a checkout without
    // tags answers with a commit hash.
    std::string describe =
        first_line("git -C '" + source + "' describe --always --dirty --tags 2>/dev/null");
    if (describe.empty()) GTEST_SKIP() << "the source tree is not a git checkout";
    Outcome version = kel(scratch("version"), "--version");
    EXPECT_EQ(version.out,
              std::string("kel ") + KEL_VERSION_NUMBER + " (revision " + describe + ")\n");
}

TEST(Cli, ATreeWithoutGitOfItsOwnSaysItsRevisionIsUnknown) {
    // A tarball unpacked on its own, and one unpacked inside some other checkout.
    const fs::path alone = fs::path(testing::TempDir()) / "kel-cli-tarball";
    // Git looks for a repository in the parent folders too, so where the build folder lies within
    // a checkout, a plain query from this tree would find that one's revision and pass it off as
    // the tarball's.
    const fs::path inside = fs::path(KEL_BINARY_DIR) / "kel-cli-tarball";
    for (const fs::path& tree : {alone, inside}) {
        fs::remove_all(tree);
        fs::create_directories(tree);
        const fs::path out = tree / "kel_revision.h";
        // The definitions stand before -P because cmake takes them for a script only in that
        // order.
        std::string cmd = "cmake -DSOURCE_DIR='" + tree.string() + "' -DOUTPUT='" + out.string() +
                          "' -P '" + KEL_SOURCE_DIR + "/cmake/revision.cmake'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_NE(slurp(out).find("without git: revision unknown"), std::string::npos) << tree;
        fs::remove_all(tree);
    }
}

TEST(Cli, UnusableArgumentsAndMalformedDemosExitWithStatusTwoBeforeAnythingStarts) {
    fs::path dir = scratch("bad");
    write(dir / "bad.demo", "kel-demo 1\nseed 3\n10 Space\n5 q\n");
    struct Case {
        std::string args, message;
    } cases[] = {
        {"--headless --bogus", "unknown option"},
        {"--headless --play bad.demo --trace t.jsonl", "line 4"},
        {"--headless --play missing.demo", "missing.demo"},
        {"--headless --play bad.demo --seed 3", "--seed"},
    };
    for (const Case& c : cases) {
        Outcome r = kel(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // The first demo case asks for a trace, and its absence shows that the demo was refused
        // before the trace file was created.
        EXPECT_FALSE(fs::exists(dir / "t.jsonl")) << c.args;
    }
}

TEST(Cli, QuitWritesTheTableAndExitsWithStatusOne) {
    fs::path dir = scratch("quit");
    write(dir / "q.demo", kQuitDemo);
    // Tick 650 lies between the last move at 640 and the quit at 700, so the picture is due while
    // the game is still running.
    Outcome r = kel(dir, "--headless --play q.demo --trace t.jsonl --snapshot 650:p.png");
    EXPECT_EQ(r.status, 1);
    std::string trace = slurp(dir / "t.jsonl");
    // Searching backwards from position 0 can match only at the start, so the switch to graphics
    // must be the very first event.
    EXPECT_EQ(trace.rfind("{\"tick\":0,\"event\":\"mode\",\"mode\":\"graphics\"}\n", 0), 0u);
    // One unbroken string, so no other event may come between these: the key (113 is 'q'), text
    // mode set twice, the table written, then the exit.
    EXPECT_NE(trace.find("{\"tick\":700,\"event\":\"key\",\"code\":113}\n"
                         "{\"tick\":700,\"event\":\"mode\",\"mode\":\"text\"}\n"
                         "{\"tick\":700,\"event\":\"mode\",\"mode\":\"text\"}\n"
                         "{\"tick\":700,\"event\":\"write\",\"file\":\"hiscores.kel\"}\n"
                         "{\"tick\":700,\"event\":\"exit\",\"status\":1}\n"),
              std::string::npos)
        << trace;
    EXPECT_TRUE(fs::exists(dir / "p.png"));
    EXPECT_FALSE(fs::exists(dir / "hiscores.kel.new"));
}

TEST(Cli, HeadlessRunsEndAtTheDemosEndOrTheTickLimit) {
    fs::path dir = scratch("stop");
    write(dir / "none.demo", "kel-demo 1\nseed 1\n");
    // With no key the title never ends: only the tick limit stops it.
    Outcome limit =
        kel(dir, "--headless --play none.demo --ticks 50 --trace t1.jsonl --snapshot 50:end.png");
    // Status 0 tells a run stopped from outside apart from the game's own exit, which gives 1 in
    // the quit test. The picture is asked for at tick 50, the limit itself, so the last tick must
    // still be drawn.
    EXPECT_EQ(limit.status, 0);
    std::string t1 = slurp(dir / "t1.jsonl");
    EXPECT_NE(t1.find("{\"tick\":50,\"event\":\"stop\",\"reason\":\"tick-limit\"}\n"),
              std::string::npos)
        << t1;
    EXPECT_TRUE(fs::exists(dir / "end.png"));
    // A game left alone fills its well; the table then waits for a key that never comes.
    write(dir / "alone.demo", "kel-demo 1\nseed 1\n600 Space\n");
    Outcome end = kel(dir, "--headless --play alone.demo --trace t2.jsonl");
    EXPECT_EQ(end.status, 0);
    std::string t2 = slurp(dir / "t2.jsonl");
    EXPECT_NE(t2.find("\"event\":\"stop\",\"reason\":\"demo-end\"}\n"), std::string::npos);
    // The game was still waiting when the run stopped, so the trace has a stop event and no exit
    // event.
    EXPECT_EQ(t2.find("\"event\":\"exit\""), std::string::npos);
}

TEST(Cli, TheSameDemoGivesTheSameTraceSnapshotsSoundAndFiles) {
    std::string results[2][4];
    for (int run = 0; run < 2; ++run) {
        // A folder for each run, so the second starts from the pristine table and not from the one
        // the first has written.
        fs::path dir = scratch("same" + std::to_string(run));
        write(dir / "q.demo", kQuitDemo);
        Outcome r = kel(dir, "--headless --play q.demo --trace t.jsonl --snapshot 300:a.png "
                             "--snapshot 660:b.png --wav s.wav");
        EXPECT_EQ(r.status, 1);
        results[run][0] = slurp(dir / "t.jsonl");
        results[run][1] = slurp(dir / "a.png") + slurp(dir / "b.png");
        results[run][2] = slurp(dir / "hiscores.kel");
        results[run][3] = slurp(dir / "s.wav");
    }
    for (int i = 0; i < 4; ++i) {
        // Without this, a file missing from both runs would read as two equal empty strings and
        // pass.
        EXPECT_FALSE(results[0][i].empty()) << i;
        EXPECT_EQ(results[0][i], results[1][i]) << i;
    }
}

TEST(Cli, RecordingAndReplayingGiveTheSameRun) {
    fs::path dir = scratch("record");
    write(dir / "q.demo", kQuitDemo);
    // The second run has no source but the recording, so equal traces show that it holds the seed
    // and every key at its tick. The text is compared as well, as a recording could replay alike
    // and still be written differently.
    Outcome first = kel(dir, "--headless --play q.demo --record again.demo --trace t1.jsonl");
    Outcome second = kel(dir, "--headless --play again.demo --trace t2.jsonl");
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(slurp(dir / "t1.jsonl"), slurp(dir / "t2.jsonl"));
    EXPECT_EQ(slurp(dir / "again.demo"),
              "kel-demo 1\nseed 7\n600 Space\n620 Left\n630 Left\n640 Down\n700 q\n");
}

// kel answers, replays and records without a window: none of that may load the window's
// or the sound's libraries (they cost more than the whole of a short replay).
TEST(Cli, HeadlessRunsAndTheTextsLoadNoWindowOrSoundLibrary) {
    fs::path dir = scratch("libraries");
    for (const char* args : {"--version", "--help", "--headless --ticks 1"}) {
        // LD_DEBUG=libs makes the dynamic loader report on standard error the libraries it looks
        // for, so stderr.txt becomes the list to search. The variable has to stand right before
        // the program, which is why kel() is not used here.
        std::string cmd = "cd '" + dir.string() + "' && LD_DEBUG=libs '" + KEL_EXE + "' " + args +
                          " >stdout.txt 2>stderr.txt";
        int raw = std::system(cmd.c_str());
        // A program that failed early might not have got as far as loading the libraries, so its
        // list would prove nothing.
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << args;
        std::string loaded = slurp(dir / "stderr.txt");
        // The names carry no version, so each matches whichever one is installed; "libGL" also
        // catches libraries whose names merely begin that way, such as libGLX.
        for (const char* lib : {"libSDL2", "libasound", "libpulse", "libX11", "libxcb",
                                "libwayland", "libGL", "libEGL"})
            EXPECT_EQ(loaded.find(lib), std::string::npos) << args << " loads " << lib;
    }
}

#ifdef KEL_WINDOW_PROGRAM
// kel hands a game in a window to the window's program beside it; when that is missing
// it says why and gives the game's own message, as when no window can open.
TEST(Cli, AWindowWithoutTheWindowsProgramSaysSoAndEnds) {
    fs::path dir = scratch("no-window-program");
    fs::create_directories(dir / "bin");
    // Only kel is copied, so the folder it runs from has no kel-desktop. The data files stay one
    // level up, in the current folder, which --data-dir names.
    fs::copy_file(KEL_EXE, dir / "bin" / "kel");
    std::string cmd = "cd '" + dir.string() + "' && bin/kel --data-dir . >stdout.txt 2>stderr.txt";
    int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
    EXPECT_EQ(slurp(dir / "stdout.txt"), "\aRequires a VGA monitor to play.");
    std::string err = slurp(dir / "stderr.txt");
    // Only the start is compared, as the rest of the message depends on where the test runs.
    EXPECT_EQ(err.rfind("kel: cannot open a window: no kel-desktop beside ", 0), 0u) << err;
}
#endif

} // namespace
