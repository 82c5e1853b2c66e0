// The replays kept beside the high-score table: a folder replays/ next to hiscores.kel
// holding the demo of every game that earned a row, and an index that links each row of the
// table to its demo by name, level and score. The table stays exactly the game's own; all
// of this lives beside it, and every read and write of it happens under the table's lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/hiscores.h"
#include "platform/host/demo.h"

namespace host {

constexpr const char* kReplaysFolder = "replays";
constexpr const char* kReplayIndexName = "index.txt";

using TableRows = std::array<ScoreRow, kel::kHighScoreRows>;

struct ReplayEntry {
    ScoreRow row;
    std::string file; // a plain file name in the replays folder
    bool operator==(const ReplayEntry&) const = default;
};

// The index's text. False when the text is not an index of this version; lines that do not
// read as an entry, and entries naming a file an earlier line names, are left out.
bool parse_replay_index(std::string_view text, std::vector<ReplayEntry>& entries);
std::string format_replay_index(const std::vector<ReplayEntry>& entries);
// Whether `name` can be a replay's file: a plain name of letters, digits, '-', '_' and '.',
// not hidden, ending in ".demo".
bool is_replay_file_name(std::string_view name);

TableRows rows_of(const kel::HighScoreTable& table);
// The rows of the table in `scores_dir`, read as the game reads them, by a caller that holds
// the table's lock already. False with `why` when the file cannot be read.
bool read_table_rows(const std::string& scores_dir, TableRows& rows, std::string& why);
// Which entry holds each row's replay (an index into `entries`), or -1: the rows, top down,
// each take the first entry not taken yet with their name, level and score. The row
// `skip_row` takes none.
std::array<int, kel::kHighScoreRows>
match_rows(const TableRows& rows, const std::vector<ReplayEntry>& entries, int skip_row = -1);

// What a save of the table did beside it: the files written, and those the index no longer
// names and that are removed (for hosts whose storage keeps its own copy), and what went
// wrong, each a line for the player.
struct ReplayReport {
    std::vector<std::string> written, removed, warnings;
};

// Keeps the replay of this run's game. Its calls come while the table's lock is held, right
// after the table has been saved.
class ReplayKeeper {
  public:
    // The table in `scores_dir` has just been saved, with this game's own entry in row
    // `own_row` (-1: none); `played` is the run so far. Rows the table no longer holds lose
    // their replays; the entry gets a replay of its own, which later saves bring up to date
    // (the key that leaves the table comes after the entry's save).
    void table_saved(const std::string& scores_dir, int own_row, const Demo& played,
                     ReplayReport& report);

  private:
    std::string kept_file_; // this game's replay, once kept
    ScoreRow kept_row_;
    size_t kept_keys_ = 0; // keys it holds
};

// The table in `scores_dir` and which rows have replays, read under the table's lock.
struct KeptTable {
    kel::HighScoreTable table{};
    uint16_t next_color = 0;
    std::array<std::string, kel::kHighScoreRows> replay_files; // empty: none
};
// With `replay_row` >= 0, `replay_text` gets that row's replay as well. False with `error`
// when the table cannot be read.
bool read_kept_table(const std::string& scores_dir, KeptTable& kept, std::string& error,
                     int replay_row = -1, std::string* replay_text = nullptr);
// The table for `kel --list`: one line for each row, with its replay's file when it has one.
std::string list_text(const KeptTable& kept);
// The same for a page: a JSON array of ten {"name","level","score","replay"} objects, the
// name in the letters the table shows (blanks trimmed, others as '?'), "replay" the file's
// name or "".
std::string rows_json(const KeptTable& kept);

// A replay to watch: the row it must end with, and the table the watched game plays on
// instead of the player's.
struct WatchPlan {
    int row_number = 0; // 1 to 10; 0 for a shared replay, which says its own row
    ScoreRow row;
    Demo demo;
    std::string replay_path;
    uint8_t table_bytes[kel::kHighScoreFileBytes] = {};
    // "the replay of row 3" or "the shared replay", for the messages.
    std::string what() const;
};
// Row `row_number` (1 to 10) of the table in `scores_dir`: its replay plays on the player's
// table without that row and with a blank row at the bottom, so that the game earns its row
// again where it stands now.
bool plan_watch(const std::string& scores_dir, int row_number, WatchPlan& plan, std::string& error);
// A replay from elsewhere (a shared link), which must earn the row its "# row" comment
// names; it plays on `table` (the one the game comes with) with a blank last row.
bool plan_shared_watch(const kel::HighScoreTable& table, uint16_t next_color,
                       const std::string& replay_text, WatchPlan& plan, std::string& error);

} // namespace host
