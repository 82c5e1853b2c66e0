// Two copies of the game, one folder: the kel program run from outside, many times over.
//
//   share_loops pairs N --kel EXE --data DIR --demo FILE [--slow-disk MS] [--work DIR]
//   share_loops kills N --kel EXE --data DIR --demo FILE [--slow-disk MS] [--work DIR]
//
// pairs: two headless games in one fresh folder, let go at the same instant, both playing
// the demo to a new high score and typing a name of their own (the demo's first name key
// becomes A in one copy and B in the other). Afterwards both entries must be in the table,
// neither copy may report a failure, and the table must be whole.
//
// kills: the same pair, but copy A is killed (SIGKILL) at a random moment of its run while
// B plays on. Afterwards the table must be whole (the shipped rows with none, one or both
// entries ranked in, nothing torn or lost) and B's entry must be there.
//
// Both also look at the replays beside the table: the index names only rows the table holds,
// each once, and each of its files is whole and says that row; every entry of a copy that
// was not killed has its replay, and in pairs each replay, watched headless, earns its row.
//
// --slow-disk MS runs each copy under strace with every fsync and rename held back by MS
// milliseconds, as a slow disk would: the saves of the two copies then overlap, and kills
// land in the middle of them. The figures go to standard output; the exit status is 1 when
// anything was lost, torn or reported.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/demo.h"
#include "platform/host/replays.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 10;
constexpr int kTableBytes = 4 + kRows * 26;
constexpr uint16_t kNameOffset = 0x4B45;
const char* const kDataFiles[] = {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"};

struct Row {
    std::string name;
    int level = 0;
    long score = 0;
    bool operator==(const Row&) const = default;
};

struct Table {
    uint16_t header = 0;
    std::vector<Row> rows;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned word(const std::string& b, size_t at) {
    return unsigned(uint8_t(b[at])) | unsigned(uint8_t(b[at + 1])) << 8;
}

// The table as the game reads it; names as text, blanks as spaces, other values as '?'.
Table decode(const std::string& b) {
    Table t;
    t.header = uint16_t(word(b, 0));
    for (int i = 0; i < kRows; ++i) {
        const size_t at = 4 + 26 * size_t(i);
        Row r;
        for (int k = 0; k < 10; ++k) {
            const uint16_t ch = uint16_t(word(b, at + 2 * size_t(k)) - kNameOffset);
            r.name += ch == 0 ? ' ' : ch < 128 ? char(ch) : '?';
        }
        while (!r.name.empty() && r.name.back() == ' ') r.name.pop_back();
        r.level = int16_t(word(b, at + 20));
        r.score = long(int32_t(word(b, at + 22) | word(b, at + 24) << 16));
        t.rows.push_back(r);
    }
    return t;
}

struct Settings {
    std::string kel, data, demo;
    fs::path work;
    int slow_disk_ms = 0;
};

// One copy of the game, started when the gate opens.
struct Copy {
    pid_t pid = -1;
    int status = -1; // exit status, or 128 + signal
    fs::path out;
};

// Forks a copy that waits on `gate` and then runs kel (under strace for a slow disk). Each
// copy is a process group of its own, so that a kill takes strace and kel together.
Copy start_copy(const Settings& s, const fs::path& dir, const fs::path& demo, const int gate[2],
                const std::string& tag) {
    Copy c;
    c.out = dir / ("out-" + tag + ".txt");
    std::vector<std::string> argv;
    if (s.slow_disk_ms > 0) {
        const std::string delay = std::to_string(s.slow_disk_ms) + "ms";
        argv = {"strace", "-f",
                "-o",     "/dev/null",
                "-e",     "trace=fsync,fdatasync,rename,renameat,renameat2",
                "-e",     "inject=fsync,fdatasync,rename,renameat,renameat2:delay_enter=" + delay,
                "--"};
    }
    for (const std::string& a : {s.kel, std::string("--headless"), std::string("--data-dir"),
                                 dir.string(), std::string("--play"), demo.string()})
        argv.push_back(a);
    c.pid = fork();
    if (c.pid == 0) {
        setpgid(0, 0);
        close(gate[1]);
        char byte;
        while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(gate[0]);
        const int fd = ::open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    setpgid(c.pid, c.pid);
    return c;
}

void wait_copy(Copy& c) {
    int st = 0;
    while (waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
    }
    c.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// A fresh folder with the shipped data files.
fs::path fresh_folder(const Settings& s, int round) {
    fs::path dir = s.work / ("round-" + std::to_string(round));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : kDataFiles) fs::copy_file(fs::path(s.data) / f, dir / f);
    return dir;
}

// The demo with its first name key (the first key after the last Down of play) replaced.
std::string demo_with_name(const std::string& demo, char letter, std::string& first_name_key) {
    std::istringstream in(demo);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Name keys follow the game's last arrow key: the first single-letter key after it.
    size_t last_arrow = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(" Down") != std::string::npos ||
            lines[i].find(" Left") != std::string::npos ||
            lines[i].find(" Right") != std::string::npos)
            last_arrow = i;
    for (size_t i = last_arrow + 1; i < lines.size(); ++i) {
        const size_t space = lines[i].find(' ');
        if (space == std::string::npos || lines[i].size() != space + 2) continue;
        first_name_key = lines[i].substr(space + 1);
        lines[i] = lines[i].substr(0, space + 1) + letter;
        std::string outText;
        for (const std::string& l : lines) outText += l + "\n";
        return outText;
    }
    return {};
}

struct Check {
    bool whole = false; // 264 bytes, the shipped rows in order with entries ranked in
    bool has_a = false; // copy A's entry is in the table
    bool has_b = false; // copy B's entry is in the table
    std::string why;    // what is wrong, when not whole
};

// Whether `bytes` is the shipped table with some of the two entries ranked in by the
// game's rule: every row that is not an entry is the next shipped row, and scores never
// rise from one row to the next.
Check check_table(const std::string& bytes, const Table& shipped, const Row& a, const Row& b) {
    Check c;
    if (bytes.size() != size_t(kTableBytes)) {
        c.why = "the table has " + std::to_string(bytes.size()) + " bytes";
        return c;
    }
    const Table t = decode(bytes);
    if (t.header != shipped.header) {
        c.why = "the header word changed";
        return c;
    }
    size_t next_shipped = 0;
    for (int i = 0; i < kRows; ++i) {
        const Row& r = t.rows[size_t(i)];
        if (i > 0 && r.score > t.rows[size_t(i) - 1].score) {
            c.why = "row " + std::to_string(i) + " scores more than the row above it";
            return c;
        }
        if (r == a && !c.has_a) {
            c.has_a = true;
        } else if (r == b && !c.has_b) {
            c.has_b = true;
        } else if (next_shipped < shipped.rows.size() && r == shipped.rows[next_shipped]) {
            ++next_shipped;
        } else {
            c.why = "row " + std::to_string(i) + " (" + r.name + ") is neither a shipped row " +
                    "in its place nor an entry";
            return c;
        }
    }
    c.whole = true;
    return c;
}

size_t temporary_files_left(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("hiscores.kel", 0) == 0 && name != "hiscores.kel") ++n;
    }
    return n;
}

struct ReplayCheck {
    std::string why;   // what is wrong, empty when nothing is
    bool of_a = false; // copy A's entry has its replay
    bool of_b = false; // copy B's entry has its replay
    int unlinked = 0;  // replay files the index does not name (a copy killed in between)
};

// The row in the replays' words, for comparing with the table's rows as this program reads
// them.
Row row_of(const host::ScoreRow& r) {
    Row out;
    for (uint16_t ch : r.name) out.name += ch == 0 ? ' ' : ch < 128 ? char(ch) : '?';
    while (!out.name.empty() && out.name.back() == ' ') out.name.pop_back();
    out.level = r.level;
    out.score = r.score;
    return out;
}

ReplayCheck check_replays(const Settings& s, const fs::path& dir, const std::string& table,
                          const Row& a, const Row& b, bool watch) {
    ReplayCheck c;
    const fs::path folder = dir / "replays";
    std::vector<host::ReplayEntry> entries;
    if (!fs::exists(folder / "index.txt")) {
        c.why = "no index of replays";
        return c;
    }
    if (!host::parse_replay_index(slurp(folder / "index.txt"), entries)) {
        c.why = "the index of replays is torn";
        return c;
    }
    const Table t = decode(table);
    std::vector<bool> linked(kRows, false);
    for (const host::ReplayEntry& e : entries) {
        const Row r = row_of(e.row);
        int at = -1;
        for (int i = 0; i < kRows && at < 0; ++i)
            if (!linked[size_t(i)] && t.rows[size_t(i)] == r) at = i;
        if (at < 0) {
            c.why = "the index names a row the table does not hold: " + r.name;
            return c;
        }
        linked[size_t(at)] = true;
        host::Demo d;
        std::string error;
        if (!host::parse_demo(slurp(folder / e.file), d, error) || d.row != e.row) {
            c.why = "the replay " + e.file + " is not whole: " + error;
            return c;
        }
        c.of_a = c.of_a || r == a;
        c.of_b = c.of_b || r == b;
        if (watch) {
            const std::string cmd = "'" + s.kel + "' --headless --data-dir '" + dir.string() +
                                    "' --watch " + std::to_string(at + 1) + " >/dev/null 2>&1";
            const int raw = std::system(cmd.c_str());
            if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
                c.why = "the replay " + e.file + " does not earn its row again";
                return c;
            }
        }
    }
    for (const auto& f : fs::directory_iterator(folder)) {
        const std::string name = f.path().filename().string();
        if (name != "index.txt" && name.rfind("index.txt.", 0) != 0 &&
            std::none_of(entries.begin(), entries.end(),
                         [&](const host::ReplayEntry& e) { return e.file == name; }))
            ++c.unlinked;
    }
    return c;
}

bool reports_failure(const Copy& c) {
    return slurp(c.out).find("not found") != std::string::npos;
}

// The entry a copy makes: its name from the demo's name keys with the first one replaced.
Row entry_of(const Settings& s, const std::string& demo_text, const fs::path& dir) {
    // Played alone in a folder of its own, the demo shows which row it makes.
    fs::path demo = dir / "alone.demo";
    std::ofstream(demo) << demo_text;
    int gate[2];
    if (pipe(gate) != 0) std::exit(2);
    Settings fast = s;
    fast.slow_disk_ms = 0;
    Copy c = start_copy(fast, dir, demo, gate, "alone");
    close(gate[0]);
    close(gate[1]);
    wait_copy(c);
    const Table before = decode(slurp(fs::path(s.data) / "hiscores.kel"));
    const Table after = decode(slurp(dir / "hiscores.kel"));
    for (int i = 0; i < kRows; ++i)
        if (!(after.rows[size_t(i)] == before.rows[size_t(i)])) return after.rows[size_t(i)];
    std::fprintf(stderr, "share_loops: the demo makes no entry in the table\n");
    std::exit(2);
}

int run(const std::string& mode, int rounds, const Settings& s) {
    const std::string demo = slurp(s.demo);
    std::string key_a, key_b;
    const std::string demo_a = demo_with_name(demo, 'A', key_a);
    const std::string demo_b = demo_with_name(demo, 'B', key_b);
    if (demo_a.empty() || demo_b.empty()) {
        std::fprintf(stderr, "share_loops: %s has no name keys\n", s.demo.c_str());
        return 2;
    }
    fs::create_directories(s.work);
    const Table shipped = decode(slurp(fs::path(s.data) / "hiscores.kel"));
    const Row a = entry_of(s, demo_a, fresh_folder(s, -1));
    const Row b = entry_of(s, demo_b, fresh_folder(s, -2));

    // How long one copy runs, to spread the kills over it.
    std::mt19937 random(12345);
    double run_ms = 0;
    if (mode == "kills") {
        for (int i = 0; i < 3; ++i) {
            fs::path dir = fresh_folder(s, -3);
            std::ofstream(dir / "a.demo") << demo_a;
            int gate[2];
            if (pipe(gate) != 0) return 2;
            Copy c = start_copy(s, dir, dir / "a.demo", gate, "timed");
            close(gate[0]);
            const auto t0 = Clock::now();
            close(gate[1]);
            wait_copy(c);
            run_ms = std::max(run_ms,
                              std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }

    int lost = 0, failures = 0, torn = 0, killed_during_save = 0, killed_after = 0,
        killed_before = 0, temp_left = 0, b_not_ended = 0, replays_lost = 0, replays_bad = 0,
        replays_unlinked = 0;
    std::string first_fault;
    for (int round = 0; round < rounds; ++round) {
        fs::path dir = fresh_folder(s, round);
        std::ofstream(dir / "a.demo") << demo_a;
        std::ofstream(dir / "b.demo") << demo_b;
        int gate[2];
        if (pipe(gate) != 0) return 2;
        Copy ca = start_copy(s, dir, dir / "a.demo", gate, "a");
        Copy cb = start_copy(s, dir, dir / "b.demo", gate, "b");
        close(gate[0]);
        close(gate[1]); // both copies go
        if (mode == "kills") {
            std::uniform_real_distribution<double> when(0, run_ms);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(when(random)));
            kill(-ca.pid, SIGKILL);
        }
        wait_copy(ca);
        wait_copy(cb);
        // A copy killed outright leaves its strace nothing to do; make sure of the group.
        kill(-ca.pid, SIGKILL);

        const std::string bytes = slurp(dir / "hiscores.kel");
        const Check c = check_table(bytes, shipped, a, b);
        const size_t temps = temporary_files_left(dir);
        auto fault = [&](const std::string& what) {
            if (first_fault.empty())
                first_fault =
                    "round " + std::to_string(round) + ": " + what + " (" + dir.string() + ")";
        };
        if (!c.whole) {
            ++torn;
            fault(c.why);
        }
        const bool a_killed = ca.status == 128 + SIGKILL;
        if (mode == "pairs" || !a_killed) {
            if (ca.status != 1) fault("copy A ended with status " + std::to_string(ca.status));
            if (!c.has_a) ++lost;
        }
        if (cb.status != 1) {
            ++b_not_ended;
            fault("copy B ended with status " + std::to_string(cb.status));
        }
        if (!c.has_b) ++lost;
        if ((mode == "pairs" || !a_killed) && !c.has_a) fault("copy A's entry is lost");
        if (!c.has_b) fault("copy B's entry is lost");
        const ReplayCheck r = check_replays(s, dir, bytes, a, b, mode == "pairs");
        if (!r.why.empty()) {
            ++replays_bad;
            fault(r.why);
        }
        replays_unlinked += r.unlinked;
        if (r.why.empty()) {
            const bool a_counts = mode == "pairs" || !a_killed;
            if ((a_counts && c.has_a && !r.of_a) || (c.has_b && !r.of_b)) {
                ++replays_lost;
                fault("an entry has no replay");
            }
        }
        for (Copy* cp : {&ca, &cb}) {
            if (reports_failure(*cp)) {
                ++failures;
                fault("a copy said: " + slurp(cp->out));
            }
        }
        if (mode == "kills" && a_killed) {
            temp_left += int(temps);
            if (temps > 0)
                ++killed_during_save;
            else if (c.has_a)
                ++killed_after;
            else
                ++killed_before;
        }
        if (first_fault.empty() || first_fault.find(dir.string()) == std::string::npos)
            fs::remove_all(dir);
    }

    if (mode == "pairs") {
        std::printf("pairs run: %d, entries lost: %d, failure messages: %d, tables not whole: %d, "
                    "replays lost: %d, replays or indexes not whole or not matching: %d\n",
                    rounds, lost, failures, torn, replays_lost, replays_bad);
    } else {
        std::printf("kills: %d over runs of %.0f ms (A killed before its save: %d, during it: %d, "
                    "after it: %d; A ended first: %d), tables not whole: %d, entries lost: %d, "
                    "failure messages: %d, temporary files left by killed copies: %d\n",
                    rounds, run_ms, killed_before, killed_during_save, killed_after,
                    rounds - killed_before - killed_during_save - killed_after, torn, lost,
                    failures, temp_left);
        std::printf("replays of entries lost: %d, replays or indexes not whole: %d, replays "
                    "left unlinked by killed copies: %d\n",
                    replays_lost, replays_bad, replays_unlinked);
    }
    if (!first_fault.empty()) std::printf("first fault: %s\n", first_fault.c_str());
    (void)b_not_ended;
    return lost || failures || torn || replays_lost || replays_bad || !first_fault.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: share_loops pairs|kills N --kel EXE --data DIR --demo FILE "
                             "[--slow-disk MS] [--work DIR]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int rounds = std::atoi(argv[2]);
    Settings s;
    s.work = fs::temp_directory_path() / ("kel-share-" + std::to_string(getpid()));
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], value = argv[i + 1];
        if (opt == "--kel")
            s.kel = value;
        else if (opt == "--data")
            s.data = value;
        else if (opt == "--demo")
            s.demo = value;
        else if (opt == "--slow-disk")
            s.slow_disk_ms = std::atoi(value.c_str());
        else if (opt == "--work")
            s.work = value;
        else {
            std::fprintf(stderr, "share_loops: unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    if ((mode != "pairs" && mode != "kills") || rounds <= 0 || s.kel.empty() || s.data.empty() ||
        s.demo.empty()) {
        std::fprintf(stderr, "share_loops: pairs|kills N, --kel, --data and --demo are needed\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const int status = run(mode, rounds, s);
    std::error_code ec;
    if (status == 0) fs::remove_all(s.work, ec);
    return status;
}
