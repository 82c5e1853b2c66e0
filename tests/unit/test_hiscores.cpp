// The high-score file: its layout, short files, and a write that fails part-way without
// losing the table already on disk.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/hiscores.h"
#include "machine/dosfile.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;
using kel::high_scores;

const std::string kMissing = "\aFile HISCORES.KEL not found!";

uint16_t word_at(const Bytes& b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}

// A table that uses every corner of the fields: blanks, a dash, digits, characters only a
// file can hold, negative and extreme levels and scores.
kel::HighScoreTable odd_table() {
    kel::HighScoreTable t;
    t.header_word = 0xBEEF;
    for (int i = 0; i < kel::kHighScoreRows; ++i) {
        for (int k = 0; k < kel::kNameChars; ++k) t.name[i][k] = uint16_t('A' + (i + k) % 26);
        t.level[i] = int16_t(20 - i);
        t.score[i] = 100000 * (10 - i) + i;
    }
    t.name[1][9] = 0;
    t.name[2][0] = '-';
    t.name[3][4] = '7';
    t.name[4][0] = 0xFFFF;
    t.name[5][1] = 0xB4BB; // stored as 0 on disk
    t.level[6] = -32768;
    t.level[7] = 32767;
    t.score[8] = -1;
    t.score[9] = INT32_MIN;
    return t;
}

void expect_same(const kel::HighScoreTable& a, const kel::HighScoreTable& b) {
    EXPECT_EQ(a.header_word, b.header_word);
    for (int i = 0; i < kel::kHighScoreRows; ++i) {
        for (int k = 0; k < kel::kNameChars; ++k)
            EXPECT_EQ(a.name[i][k], b.name[i][k]) << "row " << i << " char " << k;
        EXPECT_EQ(a.level[i], b.level[i]) << "row " << i;
        EXPECT_EQ(a.score[i], b.score[i]) << "row " << i;
    }
}

TEST(HighScoreFile, WrittenFileReadsBackAsTheSameTable) {
    ScratchData data("hs");
    test::TestHost& host = test::fresh_machine(data.dir().string());
    const kel::HighScoreTable table = odd_table();
    high_scores = table;
    kel::write_high_scores(4);
    EXPECT_EQ(host.files_written, std::vector<std::string>{"hiscores.kel"});

    const Bytes b = read_bytes(data / "hiscores.kel");
    ASSERT_EQ(b.size(), 264u);
    EXPECT_EQ(word_at(b, 0), 0xBEEF);
    EXPECT_EQ(word_at(b, 2), 4);
    // Row 3: its fifth name character, its level and its score, at their offsets.
    EXPECT_EQ(word_at(b, 4 + 26 * 3 + 2 * 4), uint16_t('7' + 0x4B45));
    EXPECT_EQ(word_at(b, 24 + 26 * 3), 17);
    EXPECT_EQ(word_at(b, 26 + 26 * 3) | (word_at(b, 28 + 26 * 3) << 16), 700003);
    EXPECT_EQ(word_at(b, 4 + 26 * 1 + 18), 0x4B45); // a blank
    EXPECT_EQ(word_at(b, 4 + 26 * 5 + 2), 0x0000);  // 0xB4BB wraps to 0
    EXPECT_EQ(word_at(b, 4 + 26 * 4), uint16_t(0xFFFF + 0x4B45));
    EXPECT_EQ(high_scores.name[1][9], 0) << "the table in memory keeps the plain characters";

    test::fresh_machine(data.dir().string());
    EXPECT_EQ(kel::read_high_scores(), 4);
    expect_same(high_scores, table);
    EXPECT_EQ(std::distance(fs::directory_iterator(data.dir()), fs::directory_iterator()), 4)
        << "no temporary file is left beside the table";
}

TEST(HighScoreFile, NamesStoredAsTheOffsetReadAsBlanks) {
    ScratchData data("hs");
    Bytes b(264, 0);
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 10; ++k) {
            b[4 + 26 * i + 2 * k] = 0x45;
            b[5 + 26 * i + 2 * k] = 0x4B;
        }
    write_bytes(data / "hiscores.kel", b);
    test::fresh_machine(data.dir().string());
    kel::read_high_scores();
    for (auto& row : high_scores.name)
        for (uint16_t ch : row) EXPECT_EQ(ch, 0);
}

// A short file is read over a zeroed record: a byte it does not reach is 0, so a name
// character reached in part keeps only its low byte, one not reached decodes from 0.
TEST(HighScoreFile, ShortFilesReadOverZeros) {
    const uint16_t kFromZero = uint16_t(0 - 0x4B45);
    const uint16_t kLowByteOfA = uint16_t(uint16_t('A' + 0x4B45) & 0xFF) - 0x4B45;
    struct Case {
        int size;
        uint16_t header, next_color, first_char, second_char;
        int16_t level0;
        int32_t score0;
    };
    // The file: header 0x1234, next colour 3, row 0 "AB..." level 0x0102 score 0x0A0B0C0D.
    const Case cases[] = {
        {0, 0, 0, kFromZero, kFromZero, 0, 0},
        {1, 0x34, 0, kFromZero, kFromZero, 0, 0},
        {3, 0x1234, 0x03, kFromZero, kFromZero, 0, 0},
        {5, 0x1234, 3, uint16_t(kLowByteOfA), kFromZero, 0, 0},
        {6, 0x1234, 3, 'A', kFromZero, 0, 0},
        {8, 0x1234, 3, 'A', 'B', 0, 0},
        {25, 0x1234, 3, 'A', 'B', 0x02, 0},
        {28, 0x1234, 3, 'A', 'B', 0x0102, 0x0C0D},
        {29, 0x1234, 3, 'A', 'B', 0x0102, 0x0B0C0D},
        {30, 0x1234, 3, 'A', 'B', 0x0102, 0x0A0B0C0D},
    };
    kel::HighScoreTable full;
    full.header_word = 0x1234;
    full.name[0][0] = 'A';
    full.name[0][1] = 'B';
    full.level[0] = 0x0102;
    full.score[0] = 0x0A0B0C0D;
    for (int i = 1; i < 10; ++i) full.score[i] = 99;
    uint8_t image[kel::kHighScoreFileBytes];
    kel::encode_high_scores(full, 3, image);

    for (const Case& c : cases) {
        SCOPED_TRACE("file of " + std::to_string(c.size) + " bytes");
        ScratchData data("hs");
        write_bytes(data / "hiscores.kel", Bytes(image, image + c.size));
        test::fresh_machine(data.dir().string());
        EXPECT_EQ(kel::read_high_scores(), c.next_color);
        EXPECT_EQ(high_scores.header_word, c.header);
        EXPECT_EQ(high_scores.name[0][0], c.first_char);
        EXPECT_EQ(high_scores.name[0][1], c.second_char);
        EXPECT_EQ(high_scores.name[0][9], c.size >= 24 ? 0 : kFromZero);
        EXPECT_EQ(high_scores.level[0], c.level0);
        EXPECT_EQ(high_scores.score[0], c.score0);
        EXPECT_EQ(high_scores.score[1], 0) << "a row the file never reaches is zero";
        EXPECT_EQ(high_scores.name[9][0], kFromZero);
    }
}

TEST(HighScoreFile, ExtraBytesAreNotRead) {
    ScratchData data("hs");
    Bytes b = read_bytes(data / "hiscores.kel");
    const Bytes original = b;
    b.resize(400, 0xEE);
    write_bytes(data / "hiscores.kel", b);
    test::fresh_machine(data.dir().string());
    kel::read_high_scores();
    kel::write_high_scores(0);
    Bytes after = read_bytes(data / "hiscores.kel");
    EXPECT_EQ(after.size(), 264u);
    after[2] = original[2], after[3] = original[3]; // the next colour word may differ
    EXPECT_EQ(after, original);
}

TEST(HighScoreFile, MissingFileEndsTheProgramWithItsMessage) {
    ScratchData data("hs");
    fs::remove(data / "hiscores.kel");
    test::TestHost& host = test::fresh_machine(data.dir().string());
    try {
        kel::read_high_scores();
        FAIL() << "read_high_scores returned";
    } catch (const test::Exit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(host.console, kMissing);
    EXPECT_EQ(host.console.size(), 29u) << "BEL, the text, and no line break";
}

TEST(HighScoreFile, WriteCreatesTheFileWhenThereIsNone) {
    ScratchData data("hs");
    fs::remove(data / "hiscores.kel");
    test::fresh_machine(data.dir().string());
    high_scores = odd_table();
    kel::write_high_scores(0);
    test::fresh_machine(data.dir().string());
    kel::read_high_scores();
    expect_same(high_scores, odd_table());
}

// Names left beside the table (the temporary name of an older version, a link planted to
// some other file) neither stop the write nor are written through or removed: each save
// makes a temporary file of its own, under a name nobody could have planted.
TEST(HighScoreFile, NamesLeftBesideTheTableAreNotWrittenThrough) {
    ScratchData data("hs");
    const Bytes victim = {1, 2, 3};
    write_bytes(data / "victim", victim);
    fs::create_symlink(data / "victim", data / "hiscores.kel.new");
    test::fresh_machine(data.dir().string());
    high_scores = odd_table();
    kel::write_high_scores(0);
    kel::write_high_scores(0);
    EXPECT_EQ(read_bytes(data / "victim"), victim);
    EXPECT_EQ(read_bytes(data / "hiscores.kel").size(), 264u);
    EXPECT_TRUE(fs::is_symlink(data / "hiscores.kel.new"));
    EXPECT_EQ(std::distance(fs::directory_iterator(data.dir()), fs::directory_iterator()), 6);
}

TEST(HighScoreFile, WriteKeepsThePlayersPermissions) {
    ScratchData data("hs");
    fs::permissions(data / "hiscores.kel", fs::perms::owner_read | fs::perms::owner_write);
    test::fresh_machine(data.dir().string());
    kel::read_high_scores();
    kel::write_high_scores(0);
    EXPECT_EQ(fs::status(data / "hiscores.kel").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Every way the write can fail leaves the old file as it was, ends the program with the
// writer's message and status 1, and reports no file written. A folder that takes no new
// file is not one of them while the table itself can be written: it is rewritten in place.
class FailedWrite : public testing::Test {
  protected:
    void TearDown() override { pc::file_faults() = {}; }

    // Reads the table, then saves another one (odd_table) with next colour 5.
    static bool save_another(const fs::path& dir, test::TestHost*& host) {
        host = &test::fresh_machine(dir.string());
        kel::read_high_scores();
        high_scores = odd_table();
        try {
            kel::write_high_scores(5);
        } catch (const test::Exit& e) {
            EXPECT_EQ(e.status, 1);
            pc::file_faults() = {};
            return false;
        }
        pc::file_faults() = {};
        return true;
    }

    static size_t files_in(const fs::path& dir) {
        return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    void expect_old_file_kept(const fs::path& dir) {
        const Bytes before = read_bytes(dir / "hiscores.kel");
        ASSERT_EQ(before.size(), 264u);
        const size_t files = files_in(dir);
        test::TestHost* host = nullptr;
        EXPECT_FALSE(save_another(dir, host)) << "the write reported success";
        EXPECT_EQ(host->console, kMissing);
        EXPECT_TRUE(host->files_written.empty());
        EXPECT_EQ(read_bytes(dir / "hiscores.kel"), before);
        EXPECT_EQ(files_in(dir), files) << "no temporary file is left";
    }

    void expect_saved_in_place(const fs::path& dir) {
        const size_t files = files_in(dir);
        test::TestHost* host = nullptr;
        EXPECT_TRUE(save_another(dir, host)) << host->console;
        EXPECT_EQ(host->console, "");
        EXPECT_EQ(host->files_written, std::vector<std::string>{"hiscores.kel"});
        uint8_t image[kel::kHighScoreFileBytes];
        kel::encode_high_scores(odd_table(), 5, image);
        EXPECT_EQ(read_bytes(dir / "hiscores.kel"), Bytes(image, image + sizeof image));
        EXPECT_EQ(files_in(dir), files);
    }
};

TEST_F(FailedWrite, NoTemporaryFileButTheTableTakesTheNewOneInPlace) {
    ScratchData data("hs");
    pc::file_faults().fail_create = true;
    expect_saved_in_place(data.dir());
}

TEST_F(FailedWrite, NoTemporaryFileAndTheTableCannotBeRewrittenEither) {
    ScratchData data("hs");
    pc::file_faults().fail_create = true;
    pc::file_faults().fail_in_place = true;
    expect_old_file_kept(data.dir());
}

TEST_F(FailedWrite, ShortWrites) {
    for (int taken : {0, 1, 100, 263}) {
        SCOPED_TRACE("the disk takes " + std::to_string(taken) + " bytes");
        ScratchData data("hs");
        pc::file_faults().short_write_bytes = taken;
        expect_old_file_kept(data.dir());
    }
}

TEST_F(FailedWrite, RenameRefused) {
    ScratchData data("hs");
    pc::file_faults().fail_rename = true;
    expect_old_file_kept(data.dir());
}

TEST_F(FailedWrite, TheTableIsAFolder) {
    ScratchData data("hs");
    fs::remove(data / "hiscores.kel");
    fs::create_directories(data / "hiscores.kel" / "x");
    test::TestHost& host = test::fresh_machine(data.dir().string());
    high_scores = odd_table();
    EXPECT_THROW(kel::write_high_scores(0), test::Exit);
    EXPECT_EQ(host.console, kMissing);
    EXPECT_TRUE(fs::is_directory(data / "hiscores.kel" / "x"));
    EXPECT_EQ(files_in(data.dir()), 4u);
}

// Real file systems that refuse: a read-only folder, a full disk, no inode left. As root
// these need a small file system of their own; without the rights to mount one the root
// cases are skipped.
class MountedFolder {
  public:
    MountedFolder(const fs::path& at, const std::string& options) : at_(at) {
        fs::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~MountedFolder() {
        if (mounted_) ::umount(at_.c_str());
        std::error_code ec;
        fs::remove_all(at_, ec);
    }
    bool mounted() const { return mounted_; }
    bool remount_read_only() {
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    fs::path at_;
    bool mounted_ = false;
};

fs::path mount_point(const char* name) {
    return fs::path(testing::TempDir()) / (std::string("kel-mnt-") + name);
}

void copy_data(const fs::path& to) {
    for (const char* f : {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"})
        fs::copy_file(fs::path(test::built_data_dir()) / f, to / f);
}

// A folder the player cannot write, holding a table the player can: see
// SharedTable.AFolderThePlayerCannotWriteStillTakesTheirScore, run as an ordinary user.
// A file system mounted read-only takes neither.
TEST_F(FailedWrite, ReadOnlyFileSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file system of its own";
    MountedFolder folder(mount_point("ro"), "size=64k");
    if (!folder.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    copy_data(mount_point("ro"));
    ASSERT_TRUE(folder.remount_read_only());
    expect_old_file_kept(mount_point("ro"));
}

TEST_F(FailedWrite, DiskFull) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file system of its own";
    // Two pages: one holds the old table, a filler takes the other.
    MountedFolder folder(mount_point("full"), "size=8k");
    if (!folder.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    fs::copy_file(fs::path(test::built_data_dir()) / "hiscores.kel",
                  mount_point("full") / "hiscores.kel");
    write_bytes(mount_point("full") / "filler", Bytes(4096, 0));
    ASSERT_EQ(fs::file_size(mount_point("full") / "filler"), 4096u);
    expect_old_file_kept(mount_point("full"));
}

TEST_F(FailedWrite, NoInodeLeftRewritesTheTableInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file system of its own";
    // The folder itself and the old table use the only two inodes: nothing can be created,
    // but the table's own bytes can be written over.
    MountedFolder folder(mount_point("inodes"), "size=64k,nr_inodes=2");
    if (!folder.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    fs::copy_file(fs::path(test::built_data_dir()) / "hiscores.kel",
                  mount_point("inodes") / "hiscores.kel");
    expect_saved_in_place(mount_point("inodes"));
}

} // namespace
