// The soak run: the whole game, headless and in one process, for a day of virtual time in
// the attract loop and then a thousand games with random keys played to their end. It
// reports crashes, hangs (a game whose clock stops, or that never ends), memory growth,
// and a high-score file that is ever anything but a whole, ordered table.
//
//   kel_soak --data-dir DIR [--games N] [--attract-seconds S] [--seed N]
//            [--max-game-ticks N] [--stall-seconds N]
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/hiscores.h"
#include "game/game.h"
#include "game/state.h"
#include "machine/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

struct GameEnded {
    int status;
};
struct TickCap {};
struct Stalled {};

struct Key {
    uint8_t ascii, scan;
};

// The keys of the game: arrows, Esc, Enter, Backspace, Space, Page Down, letters, digits.
const std::vector<Key>& play_keys() {
    static const std::vector<Key> keys = [] {
        std::vector<Key> k = {{0, 75}, {0, 77}, {0, 80},  {0, 72}, {0, 75},  {0, 77},
                              {0, 80}, {27, 1}, {13, 28}, {8, 14}, {32, 57}, {0, 81}};
        for (char c = 'a'; c <= 'z'; ++c) k.push_back({uint8_t(c), 0});
        for (char c = 'A'; c <= 'Z'; ++c) k.push_back({uint8_t(c), 0});
        for (char c = '0'; c <= '9'; ++c) k.push_back({uint8_t(c), 0});
        return k;
    }();
    return keys;
}
bool quits(const Key& k) {
    return k.ascii == 'q' || k.ascii == 'Q' || (k.ascii == 0 && k.scan == 81);
}

// Memory in use, from /proc/self/statm (resident pages).
long rss_kb() {
    long size = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::atomic<uint64_t> g_progress{0}; // ticks ended, for the wall-clock watchdog
std::atomic<int> g_current_game{-1};
std::atomic<uint32_t> g_current_seed{0};

// Plays keys into the machine: random ones per tick until `random_until`, then none but
// what the game waits for (a key while it sits in read_key, a start key while it still
// shows the title), so every game ends by itself: a quit key or a full well.
class SoakHost : public pc::Host {
  public:
    std::mt19937_64 rng;
    uint64_t keys_from = 0;    // random keys from this tick ...
    uint64_t random_until = 0; // ... up to this one
    double key_chance = 0;
    bool allow_quit = true;
    uint64_t tick_cap = 0;
    bool starved = false;
    uint64_t calls_this_tick = 0;
    int text_mode_sets = 0;

    void begin_tick(pc::Machine& m) override {
        calls_this_tick = 0;
        const uint64_t t = m.tick();
        if (t < keys_from) {
            // Nothing yet: not even the title's start key.
        } else if (t < random_until) {
            if (std::uniform_real_distribution<double>(0, 1)(rng) < key_chance) push_random(m);
        } else if (starved) {
            push_random(m);
        } else if (kel::game.drop_quota == 0 && t % 2000 == 0) {
            m.push_key(' ', 57); // still at the title: start the game
        }
        starved = false;
    }
    void end_tick(pc::Machine& m) override {
        g_progress.fetch_add(1, std::memory_order_relaxed);
        if (tick_cap && m.tick() >= tick_cap) throw TickCap{};
    }
    void key_starved(pc::Machine&) override { starved = true; }
    void console_write(pc::Machine&, const char* text) override { console += text; }
    [[noreturn]] void exit_process(pc::Machine&, int status) override { throw GameEnded{status}; }
    void on_mode_set(pc::Machine&, uint8_t mode) override {
        count_call();
        if (mode == pc::kModeText80x25) ++text_mode_sets;
    }
    void on_speaker(pc::Machine&, uint32_t) override { count_call(); }
    void on_key_read(pc::Machine&, uint8_t) override { count_call(); }
    std::string console;

  private:
    // Host calls without a tick in between: a game that keeps calling out but never lets
    // its clock run has stopped.
    void count_call() {
        if (++calls_this_tick > 1000000) throw Stalled{};
    }
    void push_random(pc::Machine& m) {
        const auto& keys = play_keys();
        for (;;) {
            const Key& k = keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(rng)];
            if (!allow_quit && quits(k)) continue;
            m.push_key(k.ascii, k.scan);
            return;
        }
    }
};

struct Outcome {
    enum Kind { Exit, Cap, Stall, Unexpected } kind = Unexpected;
    int status = 0;
    uint64_t ticks = 0;
    int32_t score = 0;
    int16_t level = 0;
    bool quit_key = false;
    std::vector<uint8_t> table;
};

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Outcome run_game(SoakHost& host, const std::string& dir, uint32_t seed) {
    pc::Machine& m = pc::machine();
    m.attach(&host);
    m.reset();
    m.set_data_dir(dir);
    m.set_time_of_day_s(seed);
    kel::reset_all_state();
    host.text_mode_sets = 0;
    host.starved = false;
    host.console.clear();
    Outcome out;
    try {
        m.start();
        kel::game_main();
    } catch (const GameEnded& e) {
        out.kind = Outcome::Exit;
        out.status = e.status;
    } catch (const TickCap&) {
        out.kind = Outcome::Cap;
    } catch (const Stalled&) {
        out.kind = Outcome::Stall;
    } catch (...) {
        out.kind = Outcome::Unexpected;
    }
    out.ticks = m.tick();
    out.score = kel::game.score;
    out.level = kel::game.level;
    out.quit_key = host.text_mode_sets >= 2;
    out.table = read_all(dir + "/hiscores.kel");
    return out;
}

// A whole table, its rows in order from the best down.
bool table_whole(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != size_t(kel::kHighScoreFileBytes)) return false;
    kel::HighScoreTable t;
    uint16_t next = 0;
    kel::decode_high_scores(bytes.data(), int(bytes.size()), t, next);
    for (int i = 1; i < kel::kHighScoreRows; ++i)
        if (t.score[i] > t.score[i - 1]) return false;
    return next < 6;
}

void on_fatal_signal(int sig) {
    char msg[160];
    int n = std::snprintf(msg, sizeof msg,
                          "\nkel_soak: CRASH (signal %d) in game %d, seed %u, after %" PRIu64
                          " ticks in all\n",
                          sig, g_current_game.load(), g_current_seed.load(), g_progress.load());
    if (n > 0) (void)!write(2, msg, size_t(n));
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string make_scratch(const std::string& data_dir) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kel-soak-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return {};
    std::string dir(buf.data());
    for (const char* name : {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"}) {
        std::vector<uint8_t> bytes = read_all(data_dir + "/" + name);
        if (bytes.empty()) return {};
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return dir;
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    std::string data_dir = "data";
    int games = 1000;
    double attract_s = 86400;
    uint64_t master_seed = 1;
    uint64_t max_game_ticks = 2000000;
    int stall_s = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], val = argv[i + 1];
        if (opt == "--data-dir")
            data_dir = val;
        else if (opt == "--games")
            games = std::atoi(val.c_str());
        else if (opt == "--attract-seconds")
            attract_s = std::atof(val.c_str());
        else if (opt == "--seed")
            master_seed = std::strtoull(val.c_str(), nullptr, 10);
        else if (opt == "--max-game-ticks")
            max_game_ticks = std::strtoull(val.c_str(), nullptr, 10);
        else if (opt == "--stall-seconds")
            stall_s = std::atoi(val.c_str());
        else {
            std::fprintf(stderr, "kel_soak: unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    const std::string dir = make_scratch(data_dir);
    if (dir.empty()) {
        std::fprintf(stderr, "kel_soak: cannot copy the data files of %s\n", data_dir.c_str());
        return 2;
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, on_fatal_signal);

    // The watchdog: a game whose clock has not moved for stall_s seconds of wall time hangs.
    std::thread([stall_s] {
        uint64_t last = g_progress.load();
        auto since = Clock::now();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            uint64_t now = g_progress.load();
            if (now != last) {
                last = now;
                since = Clock::now();
            } else if (seconds_since(since) > stall_s) {
                std::fprintf(stderr,
                             "\nkel_soak: HANG: game %d (seed %u) has not ticked for %d s\n",
                             g_current_game.load(), g_current_seed.load(), stall_s);
                std::_Exit(3);
            }
        }
    }).detach();

    int problems = 0;
    SoakHost host;

    // A day in the attract loop: no key at all.
    {
        const uint64_t ticks = uint64_t(attract_s * pc::kPitInputHz / pc::kPitTicksPerBiosTick);
        // Random keys "forever", at a chance of 0: no key at all, not even a start key.
        host.random_until = ~uint64_t(0);
        host.key_chance = 0;
        host.tick_cap = ticks;
        const long rss0 = rss_kb();
        const auto t0 = Clock::now();
        g_current_game = -1;
        g_current_seed = 4660;
        Outcome o = run_game(host, dir, 4660);
        const double wall = seconds_since(t0);
        const long rss1 = rss_kb();
        const bool ok = o.kind == Outcome::Cap && o.ticks == ticks && kel::game.drop_quota == 0;
        if (!ok) ++problems;
        std::printf("attract loop: %" PRIu64 " ticks (%.0f s of virtual time) in %.1f s of wall "
                    "time, %.0f ticks/s; %s; RSS %ld -> %ld KB\n",
                    o.ticks, double(o.ticks) * pc::kPitTicksPerBiosTick / pc::kPitInputHz, wall,
                    double(o.ticks) / wall,
                    ok ? "still in the attract loop at the end" : "FAILED: left the attract loop",
                    rss0, rss1);
        std::fflush(stdout);
    }

    // A game played across the clock's wrap, about 24.8 days in: the title stands until a
    // minute before it, then random keys start a game and play on past it.
    {
        const uint64_t wrap_tick = uint64_t((uint64_t(1) << 31) * pc::kPitInputHz /
                                            (uint64_t(pc::kPitTicksPerBiosTick) * 1000));
        host.rng.seed(master_seed);
        host.keys_from = wrap_tick - 1100;
        host.random_until = wrap_tick + 20000;
        host.key_chance = 0.2;
        host.allow_quit = false;
        host.tick_cap = wrap_tick + max_game_ticks;
        g_current_game = -2;
        g_current_seed = 1;
        const auto t0 = Clock::now();
        Outcome o = run_game(host, dir, 1);
        const bool ok =
            o.kind == Outcome::Exit && o.status == 1 && o.ticks > wrap_tick && table_whole(o.table);
        if (!ok) ++problems;
        std::printf(
            "clock wrap: a game played from tick %" PRIu64 " across the wrap at tick %" PRIu64
            " %s after %" PRIu64 " ticks of play (%.1f s of wall time)\n",
            host.keys_from, wrap_tick, ok ? "ended as games end" : "FAILED to end as games end",
            o.ticks - host.keys_from, seconds_since(t0));
        host.keys_from = 0;
        std::fflush(stdout);
    }

    // A thousand games.
    std::mt19937_64 pick(master_seed * 7919 + 1);
    int ended = 0, by_quit = 0, by_full_well = 0, capped = 0, stalled = 0, unexpected = 0,
        bad_status = 0, bad_table = 0, replays = 0, replay_mismatch = 0;
    uint64_t all_ticks = 0, longest = 0;
    int32_t best_score = 0;
    int16_t best_level = 0;
    const long rss_before = rss_kb();
    const auto t0 = Clock::now();
    for (int g = 0; g < games; ++g) {
        const uint32_t seed = uint32_t(pick() % 86400);
        const uint64_t key_seed = pick();
        auto setup = [&] {
            host.rng.seed(key_seed);
            host.random_until = std::uniform_int_distribution<uint64_t>(0, 20000)(host.rng);
            host.key_chance = std::uniform_real_distribution<double>(0.01, 0.5)(host.rng);
            host.allow_quit = host.rng() % 2 == 0;
            host.tick_cap = max_game_ticks;
        };
        const std::vector<uint8_t> table_before = read_all(dir + "/hiscores.kel");
        setup();
        g_current_game = g;
        g_current_seed = seed;
        Outcome o = run_game(host, dir, seed);
        all_ticks += o.ticks;
        longest = std::max(longest, o.ticks);
        auto report = [&](const char* what) {
            std::printf("game %d (seed %u, key seed %" PRIu64 "): %s after %" PRIu64 " ticks\n", g,
                        seed, key_seed, what, o.ticks);
        };
        switch (o.kind) {
        case Outcome::Exit:
            ++ended;
            if (o.status != 1) ++bad_status, report("exit status other than 1");
            (o.quit_key ? by_quit : by_full_well)++;
            break;
        case Outcome::Cap:
            ++capped, report("HANG: still running at the tick cap");
            break;
        case Outcome::Stall:
            ++stalled, report("HANG: its clock stopped");
            break;
        case Outcome::Unexpected:
            ++unexpected, report("CRASH: unexpected exception");
            break;
        }
        if (!table_whole(o.table)) ++bad_table, report("the high-score file is not a whole table");
        if (!host.console.empty()) report(("console: " + host.console).c_str());
        best_score = std::max(best_score, o.score);
        best_level = std::max(best_level, o.level);
        // Every hundredth game again, from the same table: the same keys give the same game.
        if (g % 100 == 0) {
            std::ofstream(dir + "/hiscores.kel", std::ios::binary)
                .write(reinterpret_cast<const char*>(table_before.data()),
                       std::streamsize(table_before.size()));
            setup();
            Outcome again = run_game(host, dir, seed);
            ++replays;
            if (again.kind != o.kind || again.ticks != o.ticks || again.score != o.score ||
                again.level != o.level || again.table != o.table)
                ++replay_mismatch, report("the same game played again went differently");
        }
    }
    const double wall = seconds_since(t0);
    const long rss_after = rss_kb();
    problems += capped + stalled + unexpected + bad_status + bad_table + replay_mismatch;
    std::printf("games: %d played, %d ended by the game (%d by a quit key, %d by a full well), "
                "%d hung at the tick cap, %d stalled, %d crashed, %d with an exit status other "
                "than 1, %d left a damaged table\n",
                games, ended, by_quit, by_full_well, capped, stalled, unexpected, bad_status,
                bad_table);
    std::printf("games: %" PRIu64
                " ticks in all (%.1f hours of virtual time), longest game %" PRIu64
                " ticks, best score %d at level %d; %.1f s of wall time, %.0f ticks/s\n",
                all_ticks, double(all_ticks) * pc::kPitTicksPerBiosTick / pc::kPitInputHz / 3600,
                longest, best_score, best_level, wall, double(all_ticks) / wall);
    std::printf("replays: %d games played twice, %d differed\n", replays, replay_mismatch);
    std::printf("memory: RSS %ld KB before the games, %ld KB after (%+ld KB)\n", rss_before,
                rss_after, rss_after - rss_before);
    std::printf("%s\n", problems ? "soak: PROBLEMS FOUND" : "soak: no problems");
    return problems ? 1 : 0;
}
