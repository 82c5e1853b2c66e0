// The replays beside the table: the index's format, linking rows to replays, keeping a
// game's replay as its table is saved, and reading them back for listing and watching.
#include "platform/host/replays.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "machine/machine.h"
#include "machine/os_files.h"

namespace host {

namespace {

// Links the rows of the saved high-score table to demo files through a small text index kept in a
// folder beside the table. When the table is saved, ReplayKeeper matches rows to index entries,
// writes or updates this game's replay, replaces the index, and only then deletes the files it no
// longer names. The keeper remembers its own file, row and key count between saves. Listing and
// watching go through read_kept_table, and a watch plan pairs the parsed demo with a table that
// has a blank bottom row.
constexpr std::string_view kIndexHeader = "kel-replays 1";
constexpr size_t kMaxIndexBytes = 64 * 1024;
constexpr size_t kMaxTableBytes = 64 * 1024;

// An empty folder means the current one; putting the slash in anyway would name the root.
std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    return dir + "/" + std::string(name);
}

// The carriage return is taken off the end only, so an index with CRLF line ends reads like one
// with plain LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// The index in `folder`: false with `why` when it is there but cannot be read as one; no
// index at all reads as an empty one.
bool read_index(const std::string& folder, std::vector<ReplayEntry>& entries, std::string& why) {
    entries.clear();
    const std::string path = join(folder, kReplayIndexName);
    std::string text;
    if (!os::read_regular_file(path, kMaxIndexBytes, text, why)) {
        std::error_code ec;
        // symlink_status does not follow a link, so a link that leads nowhere counts as present
        // and is reported, not mistaken for a missing index. When there is none, `why` still holds
        // the failed read's text although the result is true.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
        why = path + ": " + why;
        return false;
    }
    if (!parse_replay_index(text, entries)) {
        why = path + " is not an index of replays this version of kel knows";
        return false;
    }
    return true;
}

bool read_table(const std::string& scores_dir, kel::HighScoreTable& table, uint16_t& next_color,
                std::string& why) {
    const std::string path = join(scores_dir, pc::kScoresFileName);
    std::string bytes;
    if (!os::read_regular_file(path, kMaxTableBytes, bytes, why)) {
        why = "cannot read " + path + ": " + why;
        return false;
    }
    // Read as the game reads it: what a short file lacks is zero.
    kel::decode_high_scores(reinterpret_cast<const uint8_t*>(bytes.data()),
                            int(std::min(bytes.size(), size_t(kel::kHighScoreFileBytes))), table,
                            next_color);
    return true;
}

// "ZOE7-5000-", the start of a replay's file name: whoever looks in the folder sees whose.
std::string file_prefix(const ScoreRow& row) {
    // With its dots replaced, the name cannot begin with one, which is_replay_file_name would
    // refuse when the index is read back.
    std::string stem = name_word(row.name);
    std::replace(stem.begin(), stem.end(), '.', '_');
    return stem + "-" + std::to_string(row.score) + "-";
}

bool mentions(const std::vector<ReplayEntry>& entries, const std::string& file) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const ReplayEntry& e) { return e.file == file; });
}

} // namespace

// The names come from a text file anyone can edit and are joined to the replays folder, so a slash
// is not allowed and an entry cannot point outside it. The first test also refuses ".demo" alone,
// a leading dot and more than 128 characters.
bool is_replay_file_name(std::string_view name) {
    constexpr std::string_view kSuffix = ".demo";
    if (name.size() <= kSuffix.size() || name.size() > 128 || name.front() == '.' ||
        name.substr(name.size() - kSuffix.size()) != kSuffix)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

// The first line that is neither blank nor a comment must be the header, or the whole text is
// refused; an empty text is refused too. After it, a line that makes no sense is skipped and the
// rest is still read. If two lines name the same file, the first one has it.
bool parse_replay_index(std::string_view text, std::vector<ReplayEntry>& entries) {
    entries.clear();
    bool header = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = trim(text.substr(0, nl));
        // The last line may lack its newline; the text is then emptied, which ends the loop.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        if (!header) {
            if (line != kIndexHeader) return false;
            header = true;
            continue;
        }
        // The file is the last word and everything before it describes the row: "ZOE7 3 5000
        // ZOE7-5000-1.demo" splits before the file's name.
        const size_t last_space = line.find_last_of(" \t");
        if (last_space == std::string_view::npos) continue;
        ReplayEntry e;
        e.file = std::string(line.substr(last_space + 1));
        if (!is_replay_file_name(e.file) || !row_from_words(line.substr(0, last_space), e.row) ||
            mentions(entries, e.file))
            continue;
        entries.push_back(std::move(e));
    }
    return header;
}

// Must stay readable by parse_replay_index: the header goes first, and the '#' line is skipped
// there as a comment.
std::string format_replay_index(const std::vector<ReplayEntry>& entries) {
    std::string text =
        std::string(kIndexHeader) + "\n" +
        "# NAME LEVEL SCORE FILE: a row of hiscores.kel and the file of its replay\n";
    for (const ReplayEntry& e : entries) text += row_words(e.row) + " " + e.file + "\n";
    return text;
}

TableRows rows_of(const kel::HighScoreTable& table) {
    TableRows rows;
    for (int i = 0; i < kel::kHighScoreRows; ++i) {
        for (int k = 0; k < kRowNameChars; ++k) rows[size_t(i)].name[size_t(k)] = table.name[i][k];
        rows[size_t(i)].level = table.level[i];
        rows[size_t(i)].score = table.score[i];
    }
    return rows;
}

bool read_table_rows(const std::string& scores_dir, TableRows& rows, std::string& why) {
    kel::HighScoreTable table;
    uint16_t next_color = 0;
    if (!read_table(scores_dir, table, next_color, why)) return false;
    rows = rows_of(table);
    return true;
}

// Gives for each row the place of its entry, or -1. Each entry is used once, so two equal rows get
// two different replays: with equal entries 0 and 1, the upper row takes 0 and the lower one 1.
// table_saved writes the index in the table's order, which keeps such twins in place from one save
// to the next.
std::array<int, kel::kHighScoreRows>
match_rows(const TableRows& rows, const std::vector<ReplayEntry>& entries, int skip_row) {
    std::array<int, kel::kHighScoreRows> match;
    match.fill(-1);
    std::vector<bool> taken(entries.size(), false);
    for (int i = 0; i < kel::kHighScoreRows; ++i) {
        // The skipped row stays at -1 and uses up no entry. table_saved skips the row just
        // entered, so an older equal row keeps its own replay.
        if (i == skip_row) continue;
        for (size_t e = 0; e < entries.size(); ++e) {
            if (!taken[e] && entries[e].row == rows[size_t(i)]) {
                taken[e] = true;
                match[size_t(i)] = int(e);
                break;
            }
        }
    }
    return match;
}

// An `own_row` inside the table means this game has just entered that row, and a new replay is
// written for it. Any other value only brings the links up to date, and lengthens the replay kept
// earlier if the game has gone on. Problems become warnings in `report`; nothing is returned.
void ReplayKeeper::table_saved(const std::string& scores_dir, int own_row, const Demo& played,
                               ReplayReport& report) {
    const std::string folder = join(scores_dir, kReplaysFolder);
    const bool entering = own_row >= 0 && own_row < kel::kHighScoreRows;
    auto warn = [&](const std::string& what) {
        report.warnings.push_back((entering ? "this game's replay is not kept: "
                                            : "the replays could not be brought up to date: ") +
                                  what);
    };
    kel::HighScoreTable table;
    uint16_t next_color = 0;
    std::string why;
    // Without a readable table or index nothing is changed: going on with empty entries would
    // replace the index and lose its links.
    if (!read_table(scores_dir, table, next_color, why)) return warn(why);
    const TableRows rows = rows_of(table);

    std::vector<ReplayEntry> entries;
    if (!read_index(folder, entries, why)) return warn(why);
    if (entries.empty() && !entering && kept_file_.empty()) return; // nothing to link

    // The rows the table still holds keep their replays, in the table's order.
    const std::array<int, kel::kHighScoreRows> match = match_rows(rows, entries, own_row);
    std::vector<ReplayEntry> next;
    std::string written;
    for (int i = 0; i < kel::kHighScoreRows; ++i) {
        if (i == own_row && entering) {
            std::error_code ec, ec_dir;
            std::filesystem::create_directory(folder, ec);
            // create_directory may report an error although the folder is there; it counts only if
            // there is no folder afterwards.
            if (ec && !std::filesystem::is_directory(folder, ec_dir)) {
                warn("cannot make the folder " + folder + ": " + ec.message());
                // Goes on with the next row, not out of the method: the new row stays without a
                // replay, but the other rows keep theirs and the index is still updated.
                continue;
            }
            Demo replay = played;
            // The row is stored inside the demo too; plan_shared_watch has no index and learns it
            // from there.
            replay.row = rows[size_t(i)];
            const std::string text = format_demo(replay);
            std::string path;
            if (!os::write_unique_file(join(folder, file_prefix(rows[size_t(i)])), ".demo",
                                       reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                       path)) {
                warn("cannot write a new file in " + folder + ": " + std::strerror(errno));
                continue;
            }
            written = path;
            kept_file_ = std::filesystem::path(path).filename().string();
            kept_row_ = rows[size_t(i)];
            // A later save compares the number of keys with this one to see whether the game has
            // gone on since.
            kept_keys_ = played.keys.size();
            next.push_back({rows[size_t(i)], kept_file_});
        } else if (match[size_t(i)] >= 0) {
            next.push_back(entries[size_t(match[size_t(i)])]);
        }
    }

    if (!entering && !kept_file_.empty()) {
        if (!mentions(next, kept_file_)) {
            kept_file_.clear(); // its row has left the table, and the replay with it
        } else if (played.keys.size() != kept_keys_) {
            // The game went on after its entry was saved: the replay ends where it ends.
            Demo replay = played;
            replay.row = kept_row_;
            const std::string text = format_demo(replay);
            const std::string path = join(folder, kept_file_);
            // The file keeps its name, so its index entry stays right. `kept_keys_` moves on only
            // after a successful write, so a failed one is tried again at the next save.
            if (os::replace_file(path, reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size()) == os::Replaced::Failed) {
                warn("cannot write " + path);
            } else {
                kept_keys_ = played.keys.size();
                report.written.push_back(path);
            }
        }
    }

    // Collected before the index is written but deleted after it, so the index on disk does not
    // name a file that this method has already removed.
    std::vector<std::string> dropped;
    for (const ReplayEntry& e : entries)
        if (!mentions(next, e.file)) dropped.push_back(e.file);
    // Order counts in this comparison, and an unchanged index is not written again.
    if (next != entries) {
        const std::string index = format_replay_index(next);
        const std::string index_path = join(folder, kReplayIndexName);
        if (os::replace_file(index_path, reinterpret_cast<const uint8_t*>(index.data()),
                             index.size()) == os::Replaced::Failed) {
            // Without the index the new replay is nobody's, and the old ones stay linked.
            if (!written.empty()) {
                std::remove(written.c_str());
                kept_file_.clear();
                written.clear();
            }
            warn("cannot write " + index_path);
            // Leaves before the deletions below: the index still on disk names those files.
            return;
        }
        report.written.push_back(index_path);
    }
    if (!written.empty()) report.written.push_back(written);
    // Only once the index no longer names them. A copy of this folder elsewhere (a page's
    // storage) may hold them even where this one does not.
    for (const std::string& file : dropped) {
        const std::string path = join(folder, file);
        std::remove(path.c_str());
        // Reported whether or not the file was there to remove.
        report.removed.push_back(path);
    }
}

// Reads the table, the index and, if asked, one replay under a single lock, so that they belong
// together. An unreadable table is an error; an unreadable index only prints a message and leaves
// the rows without replays. There is one way out after locking, so the folder is unlocked on
// failure too; an early return would have to keep that.
bool read_kept_table(const std::string& scores_dir, KeptTable& kept, std::string& error,
                     int replay_row, std::string* replay_text) {
    kept = KeptTable{};
    const int lock = os::lock_folder(scores_dir);
    std::string why;
    bool ok = read_table(scores_dir, kept.table, kept.next_color, error);
    std::vector<ReplayEntry> entries;
    const std::string folder = join(scores_dir, kReplaysFolder);
    if (ok && read_index(folder, entries, why)) {
        const std::array<int, kel::kHighScoreRows> match = match_rows(rows_of(kept.table), entries);
        for (size_t i = 0; i < match.size(); ++i)
            if (match[i] >= 0) kept.replay_files[i] = entries[size_t(match[i])].file;
    } else if (ok) {
        std::fprintf(stderr, "kel: %s\n", why.c_str());
    }
    // When the row has no replay, `replay_text` is left alone and the result is still true, so the
    // caller has to look at `replay_files` itself.
    if (ok && replay_text && replay_row >= 0 && replay_row < kel::kHighScoreRows &&
        !kept.replay_files[size_t(replay_row)].empty()) {
        const std::string path = join(folder, kept.replay_files[size_t(replay_row)]);
        if (!os::read_regular_file(path, kMaxDemoBytes, *replay_text, why)) {
            error = "cannot read the replay " + path + ": " + why;
            ok = false;
        }
    }
    os::unlock_folder(lock);
    return ok;
}

namespace {

// A name as the table shows it: blanks as spaces, what the font cannot show as '?'.
std::string shown_name(const ScoreRow& row) {
    std::string name;
    for (uint16_t ch : row.name) {
        // Quotes and backslashes become '?' here, and rows_json relies on that when it writes
        // names unescaped.
        const bool shown = (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-';
        name += ch == 0 ? ' ' : shown ? char(ch) : '?';
    }
    return name;
}

} // namespace

std::string list_text(const KeptTable& kept) {
    const TableRows rows = rows_of(kept.table);
    std::string text = "row  name        level     score  replay\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string name = shown_name(rows[i]);
        char line[96];
        // The widths follow the heading above: the level ends in column 22 (3 + 2 + 10 + 1 + 6)
        // and the score in column 32. Change both together.
        std::snprintf(line, sizeof line, "%3zu  %-10s %6d %9ld", i + 1, name.c_str(),
                      int(rows[i].level), long(rows[i].score));
        text += line;
        if (!kept.replay_files[i].empty())
            text += std::string("  ") + kReplaysFolder + "/" + kept.replay_files[i];
        text += "\n";
    }
    return text;
}

// Writes one object per row, blank rows included, so a place in the array is the row's number less
// one. A row without a replay has an empty string there.
std::string rows_json(const KeptTable& kept) {
    const TableRows rows = rows_of(kept.table);
    std::string json = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string name = shown_name(rows[i]);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // Names and replay files hold only letters, digits and a few marks: nothing to escape.
        json += std::string(i ? "," : "") + "{\"name\":\"" + name +
                "\",\"level\":" + std::to_string(rows[i].level) +
                ",\"score\":" + std::to_string(rows[i].score) + ",\"replay\":\"" +
                kept.replay_files[i] + "\"}";
    }
    return json + "]";
}

std::string WatchPlan::what() const {
    // plan_watch numbers rows from 1, which leaves 0 to stand for a replay that came without a row
    // number.
    return row_number ? "the replay of row " + std::to_string(row_number) : "the shared replay";
}

namespace {

// `table` without row `row`, and a blank row at the bottom, as the file holds it.
void table_without(kel::HighScoreTable table, int row, uint16_t next_color,
                   uint8_t bytes[kel::kHighScoreFileBytes]) {
    // Moves the rows below up by one, from the top down, so each is read before it is overwritten.
    // With ten rows, removing index 8 copies 9 into 8 and blanks 9; `last` keeps i + 1 inside the
    // table. `table` is a copy, so the caller's stays whole.
    for (int i = row; i < kel::kHighScoreRows; ++i) {
        const bool last = i + 1 == kel::kHighScoreRows;
        for (int k = 0; k < kel::kNameChars; ++k)
            table.name[i][k] = last ? 0 : table.name[i + 1][k];
        table.level[i] = last ? int16_t(0) : table.level[i + 1];
        table.score[i] = last ? 0 : table.score[i + 1];
    }
    kel::encode_high_scores(table, next_color, bytes);
}

} // namespace

bool plan_shared_watch(const kel::HighScoreTable& table, uint16_t next_color,
                       const std::string& replay_text, WatchPlan& plan, std::string& error) {
    plan = WatchPlan{};
    if (!parse_demo(replay_text, plan.demo, error)) return false;
    // A demo that parses need not name its row, but a shared one has no index entry to supply it.
    if (!plan.demo.row) {
        error = "the replay does not say which row it earned (no \"# row\" line)";
        return false;
    }
    plan.row = *plan.demo.row;
    // Given the last index, table_without shifts nothing and only blanks the bottom row.
    table_without(table, kel::kHighScoreRows - 1, next_color, plan.table_bytes);
    return true;
}

// Takes a row number from 1 and fills the plan step by step, so after a failure `plan` may be
// partly set and only `error` is of use.
bool plan_watch(const std::string& scores_dir, int row_number, WatchPlan& plan,
                std::string& error) {
    plan = WatchPlan{};
    plan.row_number = row_number;
    const int row = row_number - 1;
    // Checked before any reading, since `row` indexes the arrays below.
    if (row < 0 || row >= kel::kHighScoreRows) {
        error = "there is no row " + std::to_string(row_number) + " in the table";
        return false;
    }
    KeptTable kept;
    std::string text;
    if (!read_kept_table(scores_dir, kept, error, row, &text)) return false;
    plan.row = rows_of(kept.table)[size_t(row)];
    // Must come before the parsing: for a row without a replay read_kept_table succeeds and leaves
    // `text` empty.
    if (kept.replay_files[size_t(row)].empty()) {
        error =
            "row " + std::to_string(row_number) + " (" + describe_row(plan.row) + ") has no replay";
        return false;
    }
    plan.replay_path = join(join(scores_dir, kReplaysFolder), kept.replay_files[size_t(row)]);
    if (!parse_demo(text, plan.demo, error)) {
        error = plan.replay_path + ": " + error;
        return false;
    }
    // The watched row itself is taken out, so the replay starts from a table that does not yet
    // hold the score it is about to earn.
    table_without(kept.table, row, kept.next_color, plan.table_bytes);
    return true;
}

} // namespace host
