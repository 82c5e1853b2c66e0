// A headless player that earns a place in the high-score table and records the game as a
// demo, for the browser test that reloads the page and looks for the new score. It reads
// the well from the game's state, so the demo follows the game as it is built today.
//
//   score_bot --data-dir DIR --seed N --record OUT.demo [--lazy] [--name NAME] [--goal N]
//
// It skips the credits, starts a game, places each block where it makes the most points,
// gives up once the score beats the goal (4500 unless --goal gives one), enters the name
// (WEB unless --name gives one: letters and digits) and leaves the table. --lazy presses
// Down only once a block and nothing at all once the goal is beaten, so that the blocks
// mostly fall by themselves and the demo has few keys (for tests that press each by hand).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/state.h"
#include "machine/machine.h"
#include "platform/host/options.h"
#include "platform/host/session.h"

namespace {

constexpr int32_t kDefaultGoal = 4500;
constexpr uint64_t kCreditsKeyTick = 5;
constexpr uint64_t kStartKeyTick = 30; // waits in the buffer until the attract loop
constexpr const char* kDefaultName = "WEB";

// The row a block dropped into column c comes to rest in, or -1 when the column is full.
int landing_row(int c) {
    int r = -1;
    while (r + 1 < kel::kWellRows && kel::game.cell(c, r + 1) == 0) ++r;
    return r;
}

// The points a block of `cell` resting at (c, r) makes by lines of three through it.
int points_at(int c, int r, kel::Cell cell) {
    static const int kLines[12][4] = {
        {0, -1, 0, -2}, {0, -1, 0, 1},  {0, 1, 0, 2},     {-1, 0, -2, 0},
        {-1, 0, 1, 0},  {1, 0, 2, 0},   {-1, -1, -2, -2}, {1, -1, 2, -2},
        {-1, -1, 1, 1}, {1, -1, -1, 1}, {-1, 1, -2, 2},   {1, 1, 2, 2},
    };
    auto same = [&](int cc, int rr) {
        return cc >= 0 && cc < kel::kWellColumns && rr >= 0 && rr < kel::kWellRows &&
               kel::game.cell(cc, rr) == cell;
    };
    int points = 0;
    for (const auto& l : kLines)
        if (same(c + l[0], r + l[1]) && same(c + l[2], r + l[3])) points += 1000;
    // One neighbour of the same colour sets up a later line.
    for (int dc = -1; dc <= 1; ++dc)
        for (int dr = -1; dr <= 1; ++dr)
            if ((dc || dr) && same(c + dc, r + dr)) points += 10;
    return points + r; // lower is safer
}

class ScoreBot : public host::Session {
  public:
    using Session::Session;

    void key_starved(pc::Machine& m) override {
        (void)m;
        if (kel::game.drops > 0) starved_ = true;
    }

  protected:
    void poll_input(pc::Machine& m) override {
        if (m.tick() == kCreditsKeyTick || m.tick() == kStartKeyTick) enter(m, "Space");
        if (starved_) {
            starved_ = false;
            // The name, then Enter, then a key that leaves the table.
            if (name_next_ < name_.size()) {
                const char letter[2] = {name_[name_next_], 0};
                enter(m, letter);
            } else if (name_next_ == name_.size()) {
                enter(m, "Enter");
            } else if (name_next_ == name_.size() + 1) {
                enter(m, "Space");
            }
            ++name_next_;
            return;
        }
        if (kel::game.drops == 0 || m.keys_buffered() > 0) return;
        if (kel::game.row < 0 || kel::game.row >= kel::kRestRow) return;
        if (lazy_ && kel::game.score > goal_) return; // the blocks end the game by themselves
        if (kel::game.drops != planned_drop_) {
            planned_drop_ = kel::game.drops;
            target_ = choose_column();
            dropped_ = false;
        }
        if (kel::game.column > target_) {
            enter(m, "Left");
        } else if (kel::game.column < target_) {
            enter(m, "Right");
        } else if (!lazy_ || !dropped_) {
            enter(m, "Down");
            dropped_ = true;
        }
    }

  public:
    bool lazy_ = false;
    int32_t goal_ = kDefaultGoal;
    std::string name_ = kDefaultName;

  private:
    int choose_column() {
        const kel::Cell cell = kel::Cell(kel::game.color + 1);
        if (kel::game.score > goal_) return kel::kEntryColumn; // end the game quickly
        // The falling block stands in the well; it is not in its own way.
        kel::Cell& self = kel::game.cell(kel::game.column, kel::game.row);
        const kel::Cell saved = self;
        self = 0;
        int best = kel::kEntryColumn, best_points = -1;
        for (int c = 0; c < kel::kWellColumns; ++c) {
            int r = landing_row(c);
            // Keep the entry column clear of the top: a block there ends the game.
            if (r < 0 || (c == kel::kEntryColumn && r < 3)) continue;
            if (!reachable(c)) continue;
            int p = points_at(c, r, cell);
            if (p > best_points) best = c, best_points = p;
        }
        self = saved;
        return best;
    }

    static bool reachable(int c) {
        int step = c < kel::game.column ? -1 : 1;
        for (int x = kel::game.column; x != c; x += step)
            if (kel::game.cell(x + step, kel::game.row) != 0) return false;
        return true;
    }

    void enter(pc::Machine& m, const char* name) {
        uint8_t ascii = 0, scan = 0;
        host::key_from_name(name, ascii, scan);
        enter_key(m, ascii, scan);
    }

    bool starved_ = false;
    bool dropped_ = false;
    size_t name_next_ = 0;
    int planned_drop_ = -1;
    int target_ = kel::kEntryColumn;
};

} // namespace

int main(int argc, char** argv) {
    // The bot's own options come first; the rest is the game's command line.
    bool lazy = false;
    long goal = kDefaultGoal;
    std::string name = kDefaultName;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--lazy")) {
            lazy = true;
        } else if (!std::strcmp(argv[i], "--goal") && i + 1 < argc) {
            goal = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--name") && i + 1 < argc) {
            name = argv[++i];
            for (char c : name)
                if (!std::isupper(uint8_t(c)) && !std::isdigit(uint8_t(c))) {
                    std::fprintf(stderr, "score_bot: --name takes A-Z and 0-9\n");
                    return 2;
                }
        } else {
            args.push_back(argv[i]);
        }
    }
    argc = int(args.size());
    argv = args.data();
    host::Options options;
    std::string out, error;
    if (host::parse_options(argc, argv, options, out, error) != host::ParseResult::Run) {
        std::fprintf(stderr, "score_bot: %s\n", error.c_str());
        return 2;
    }
    options.headless = true;
    ScoreBot bot(options);
    bot.lazy_ = lazy;
    bot.goal_ = int32_t(goal);
    bot.name_ = name;
    if (!bot.open(error)) {
        std::fprintf(stderr, "score_bot: %s\n", error.c_str());
        return 2;
    }
    pc::Machine& m = pc::machine();
    m.set_data_dir(options.data_dir.value_or("."));
    m.attach(&bot);
    bot.prepare(m);
    m.start();
    kel::game_main();
}
