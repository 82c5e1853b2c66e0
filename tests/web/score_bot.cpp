// A headless player that earns a place in the high-score table and records the game as a
// demo, for the browser test that reloads the page and looks for the new score. It reads
// the well from the game's state, so the demo follows the game as it is built today.
//
//   score_bot --data-dir DIR --seed N --record OUT.demo
//
// It skips the credits, starts a game, places each block where it makes the most points,
// gives up once the score beats kGoalScore, enters the name WEB and leaves the table.
#include <cstdio>
#include <string>

#include "game/game.h"
#include "game/state.h"
#include "machine/machine.h"
#include "platform/host/options.h"
#include "platform/host/session.h"

namespace {

constexpr int32_t kGoalScore = 4500;
constexpr uint64_t kCreditsKeyTick = 5;
constexpr uint64_t kStartKeyTick = 30; // waits in the buffer until the attract loop
constexpr const char* kName[] = {"W", "E", "B", "Enter", "Space"};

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
            if (name_next_ < sizeof kName / sizeof kName[0]) enter(m, kName[name_next_++]);
            return;
        }
        if (kel::game.drops == 0 || m.keys_buffered() > 0) return;
        if (kel::game.row < 0 || kel::game.row >= kel::kRestRow) return;
        if (kel::game.drops != planned_drop_) {
            planned_drop_ = kel::game.drops;
            target_ = choose_column();
        }
        if (kel::game.column > target_)
            enter(m, "Left");
        else if (kel::game.column < target_)
            enter(m, "Right");
        else
            enter(m, "Down");
    }

  private:
    int choose_column() {
        const kel::Cell cell = kel::Cell(kel::game.color + 1);
        if (kel::game.score > kGoalScore) return kel::kEntryColumn; // end the game quickly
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
    size_t name_next_ = 0;
    int planned_drop_ = -1;
    int target_ = kel::kEntryColumn;
};

} // namespace

int main(int argc, char** argv) {
    host::Options options;
    std::string out, error;
    if (host::parse_options(argc, argv, options, out, error) != host::ParseResult::Run) {
        std::fprintf(stderr, "score_bot: %s\n", error.c_str());
        return 2;
    }
    options.headless = true;
    ScoreBot bot(options);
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
