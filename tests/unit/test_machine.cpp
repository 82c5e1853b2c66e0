// The virtual PC's devices: clock, DAC, PIT and speaker gate, type-ahead buffer, modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "machine/machine.h"
#include "machine/pc.h"
#include "support/test_machine.h"

namespace {

// One tick is 65536 / 1193180 s, about 54.93 ms, and the clock gives whole hundredths of a second
// times ten, so steps alternate unevenly while the error never builds up.
TEST(Clock, RisesByFiftyOrSixtyEachTick) {
    test::fresh_machine();
    std::vector<int32_t> seen;
    for (int i = 0; i < 6; ++i) {
        seen.push_back(pc::clock_ms());
        pc::wait_tick();
    }
    // After 3 ticks 16.47 hundredths have passed, which reads as 160; after 4 it is 21.97, which
    // reads as 210.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 50, 100, 160, 210, 270}));
}

TEST(Clock, MatchesTheTickFormulaOverADay) {
    // The loop runs 1573040 ticks, a full day, so the host's tick limit has to be above that.
    test::fresh_machine().tick_limit = 2'000'000;
    pc::Machine& m = pc::machine();
    for (uint64_t t = 1; t <= 1573040; ++t) {
        m.wait_tick();
        // The clock is compared at 15 spread-out ticks and at the day's last one, which keeps a
        // loop of this length quick.
        if (t % 99991 == 0 || t == 1573040) {
            // The product passes 10^13 by the end of the day, so it needs the 64-bit t; only the
            // result, about 86.4 million, fits int32_t.
            int32_t expected = int32_t(10 * (t * 6553600 / 1193180));
            ASSERT_EQ(m.clock_ms(), expected) << "tick " << t;
            // The step is taken between two values of the formula; the assertion above is what
            // ties the clock itself to it.
            int32_t step = expected - int32_t(10 * ((t - 1) * 6553600 / 1193180));
            ASSERT_TRUE(step == 50 || step == 60);
        }
    }
}

TEST(Clock, StandsStillWhileInterruptsAreDisabled) {
    test::fresh_machine();
    pc::wait_tick();
    pc::disable_interrupts();
    int32_t frozen = pc::clock_ms();
    pc::wait_tick();
    pc::wait_tick();
    EXPECT_EQ(pc::clock_ms(), frozen);
    pc::enable_interrupts();
    pc::wait_tick();
    // Ticks that pass with interrupts off are lost, not caught up: this is the second counted tick
    // (100), not the fourth (210).
    EXPECT_EQ(pc::clock_ms(), 100);
}

TEST(Clock, TimeOfDayIsTheSeedPlusElapsedTime) {
    test::fresh_machine();
    pc::machine().set_time_of_day_s(100000);
    EXPECT_EQ(pc::time_of_day_s(), 100000u);
    // 18 ticks are only 989 ms; the 19th brings 1044 ms and so the first whole second.
    for (int i = 0; i < 19; ++i) pc::wait_tick(); // a little over one second
    EXPECT_EQ(pc::time_of_day_s(), 100001u);
}

TEST(Dac, IndexThenTriplesMovingOnAndWrapping) {
    test::fresh_machine();
    // The index is written once; after every third data byte the DAC moves to the next entry by
    // itself, here from 255 round to 0.
    pc::outb(pc::kPortDacWriteIndex, 255);
    const uint8_t values[] = {63, 1, 2, 64 + 5, 6, 7}; // entries 255 then 0; 6 bits kept
    for (uint8_t v : values) pc::outb(pc::kPortDacData, v);
    const auto* dac = pc::machine().dac();
    EXPECT_EQ(dac[255][0], 63);
    EXPECT_EQ(dac[255][1], 1);
    EXPECT_EQ(dac[255][2], 2);
    EXPECT_EQ(dac[0][0], 5);
    EXPECT_EQ(dac[0][2], 7);
}

// A run of bytes to the data port (REP OUTSB) leaves the DAC and its registers exactly as
// the same bytes written one at a time do: from mid-entry, across the wrap at 256, with
// the two high bits dropped, and whatever the run's length.
TEST(Dac, AStringWriteIsItsBytesWrittenOneByOne) {
    struct Case {
        uint8_t index;
        int lead; // single writes before the run, to start it part-way through an entry
        int count;
    };
    // For example {254, 1, 7}: the run's first 2 bytes finish entry 254, 3 fill entry 255 and 2
    // start entry 0, which the closing single byte completes. {200, 0, 0} is the empty run, and
    // 300 is a length that does not fit in a byte.
    const Case cases[] = {{0, 0, 768}, {255, 0, 6}, {254, 1, 7}, {10, 2, 1},
                          {200, 0, 0}, {100, 1, 2}, {7, 2, 300}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(size_t(c.lead + c.count + 1));
        // Neighbouring bytes differ, so a shifted or skipped byte shows, and many exceed 63, so
        // the masking is exercised too.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
        // The last byte, written singly after the run, shows where the registers stand.
        auto dac_after = [&](bool as_string) {
            test::fresh_machine();
            pc::outb(pc::kPortDacWriteIndex, c.index);
            for (int i = 0; i < c.lead; ++i) pc::outb(pc::kPortDacData, bytes[size_t(i)]);
            // Cleared after the lead bytes, so that the flag speaks for the run alone.
            pc::machine().picture_dirty = false;
            if (as_string) {
                pc::outsb(pc::kPortDacData, bytes.data() + c.lead, c.count);
            } else {
                for (int i = 0; i < c.count; ++i)
                    pc::outb(pc::kPortDacData, bytes[size_t(c.lead + i)]);
            }
            // Must be read before the closing byte, which marks the picture dirty itself. An empty
            // run has to leave the flag clear.
            EXPECT_EQ(pc::machine().picture_dirty, c.count > 0);
            pc::outb(pc::kPortDacData, bytes.back());
            const auto* dac = pc::machine().dac();
            // A copy, because the next call starts a fresh machine and the pointer leads into the
            // machine's own table.
            return std::vector<uint8_t>(&dac[0][0], &dac[0][0] + 3 * pc::kDacEntries);
        };
        EXPECT_EQ(dac_after(true), dac_after(false))
            << "index " << int(c.index) << ", lead " << c.lead << ", count " << c.count;
    }
}

// Every 6-bit level and the 8-bit value that every picture of the game shows for it: the
// window, the browser page, snapshots and the asset tool's sheets and previews. The two
// high bits repeat below the six, so black stays 0, white reaches 255 and the steps are
// even (4, and 5 where the repeated bits carry).
TEST(Dac, EverySixBitLevelWidensToItsEightBitValue) {
    // Each value is v * 4 + v / 16 in whole numbers: 15 gives 60, 16 gives 64 + 1 = 65 and 63
    // gives 252 + 3 = 255.
    const uint8_t widened[64] = {
        0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
        65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
        130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
        195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255,
    };
    for (int v = 0; v < 64; ++v) EXPECT_EQ(pc::dac_to_8bit(uint8_t(v)), widened[v]) << v;
}

TEST(Retrace, StatusPortReportsTheRetrace) {
    test::fresh_machine();
    // The first read after a fresh start already has the bit set, with no tick in between.
    EXPECT_TRUE(pc::inb(pc::kPortInputStatus) & pc::kInputStatusRetrace);
}

TEST(Speaker, SoundsOnlyWithBothGateBitsAndReportsEveryChange) {
    auto& h = test::fresh_machine();
    // Selects channel 2 with its divisor sent as two bytes, low then high, which fixes the order
    // of the writes below.
    pc::outb(pc::kPortPitCommand, 0xB6);
    pc::outb(pc::kPortPitChannel2, 0xA9); // 1193 = 0x04A9: 1000 Hz
    pc::outb(pc::kPortPitChannel2, 0x04);
    EXPECT_TRUE(h.speaker.empty()); // programmed but gated off
    // Bit 0 gates the timer and bit 1 lets its output through to the speaker; one alone gives no
    // sound.
    pc::outb(pc::kPortSpeakerControl, 0x01);
    EXPECT_TRUE(h.speaker.empty());
    pc::outb(pc::kPortSpeakerControl, 0x03);
    pc::wait_tick();
    // The low byte alone reports nothing; the change is reported once the high byte completes the
    // divisor, hence three events in all and not four.
    pc::outb(pc::kPortPitChannel2, 0x54); // 596 = 0x0254 while sounding
    pc::outb(pc::kPortPitChannel2, 0x02);
    // Dropping either gate bit silences the speaker, which the host sees as divisor 0.
    pc::outb(pc::kPortSpeakerControl, 0x02);
    ASSERT_EQ(h.speaker.size(), 3u);
    EXPECT_EQ(h.speaker[0].divisor, 1193u);
    EXPECT_EQ(h.speaker[0].tick, 0u);
    EXPECT_EQ(h.speaker[1].divisor, 596u);
    EXPECT_EQ(h.speaker[1].tick, 1u);
    EXPECT_EQ(h.speaker[2].divisor, 0u);
    // The divisor survives the gate closing: 1193180 * 1000 / 596 is 2001979.8, cut to a whole
    // number.
    EXPECT_EQ(pc::machine().speaker().tone_hz_x1000(), 2001979u);
}

TEST(Speaker, PortReadsBackWhatWasWritten) {
    test::fresh_machine();
    // Both gate bits are clear in this value, so the check covers the port's other bits.
    pc::outb(pc::kPortSpeakerControl, 0x4C);
    EXPECT_EQ(pc::inb(pc::kPortSpeakerControl), 0x4C);
}

// The BIOS ring has 16 places but keeps one empty to tell full from empty. A key that finds it
// full is refused, and those already waiting stay in order.
TEST(Keyboard, FifteenSlotsThenKeysAreDropped) {
    test::fresh_machine();
    pc::Machine& m = pc::machine();
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(m.push_key(uint8_t('a' + i), 0));
    EXPECT_FALSE(m.push_key('z', 0));
    std::string got;
    while (pc::key_waiting()) got += char(pc::read_key());
    EXPECT_EQ(got, "abcdefghijklmno");
}

TEST(Keyboard, ExtendedKeyReadsAsZeroThenScanAndFreesItsSlotAtOnce) {
    test::fresh_machine();
    pc::Machine& m = pc::machine();
    m.push_key(0, 72);
    // With the extended key these 14 fill all 15 slots, so a further key fits only if a slot has
    // been freed.
    for (int i = 0; i < 14; ++i) m.push_key('x', 0);
    EXPECT_EQ(pc::read_key(), 0);
    EXPECT_TRUE(m.push_key('y', 0)); // the 0 freed the slot; the scan code waits beside it
    EXPECT_TRUE(pc::key_waiting());
    // The waiting scan code comes out ahead of the keys still in the buffer; otherwise 'x' would
    // be read as the second half of the extended key.
    EXPECT_EQ(pc::read_key(), 72);
    EXPECT_EQ(pc::read_key(), 'x');
}

TEST(Keyboard, ReadKeyWaitsForTheTickAtWhichAKeyEnters) {
    auto& h = test::fresh_machine();
    h.key_at(5, 'q');
    EXPECT_FALSE(pc::key_waiting());
    // With nothing waiting, read_key lets ticks pass itself until the host delivers the key, and
    // stops at that very tick.
    EXPECT_EQ(pc::read_key(), 'q');
    EXPECT_EQ(pc::machine().tick(), 5u);
    EXPECT_EQ(h.keys_read, std::vector<uint8_t>{'q'});
}

TEST(Mode, SettingGraphicsClearsVideoMemoryAndIsReportedEachTime) {
    auto& h = test::fresh_machine();
    // Graphics mode is set first so that the second, identical call is the one that has to clear
    // the mark; a mode already in force is not skipped.
    pc::bios_set_video_mode(pc::kModeVga320x200);
    pc::vram()[123] = 9;
    pc::bios_set_video_mode(pc::kModeVga320x200);
    EXPECT_EQ(pc::machine().frame_buffer()[123], 0);
    pc::bios_set_video_mode(pc::kModeText80x25);
    EXPECT_EQ(h.modes, (std::vector<uint8_t>{0x13, 0x13, 0x03}));
}

TEST(Files, NamesThatAreNotPlainFileNamesAreRefused) {
    // Each name could lead out of the data folder or names no file in it. The backslash counts as
    // a separator, as in DOS, whatever the host system makes of it.
    test::fresh_machine();
    uint8_t buf[8];
    for (const char* name : {"../plate.kel", "/etc/passwd", "a/b", "..", ".", "", "x\\y"})
        EXPECT_EQ(pc::read_data_file(name, buf, 8, pc::FileMode::Binary), -1) << name;
}

// A file read into a buffer of `capacity` bytes, as DOS delivers it: from a folder and from
// memory alike, never past the buffer.
TEST(Files, ReadsTheWayDosDeliversFromAFolderOrMemory) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        Bytes file;
        int capacity;
        pc::FileMode mode;
        Bytes delivered;
    };
    const auto T = pc::FileMode::Text, B = pc::FileMode::Binary;
    // Capacity counts delivered bytes, not file bytes. With {1, 2, 13, 10} and room for 3, the CR
    // in the last place still looks at the byte beyond, finds LF and is delivered as 10. A CR with
    // no LF after it stays 13, and Ctrl-Z (26) ends text without being delivered.
    const Case cases[] = {
        {"binary takes every byte", {13, 10, 26, 0, 13}, 8, B, {13, 10, 26, 0, 13}},
        {"binary stops at the buffer's end", {1, 2, 3, 4}, 3, B, {1, 2, 3}},
        {"an empty file", {}, 4, T, {}},
        {"no room at all", {1, 2}, 0, T, {}},
        {"CR LF as LF", {1, 13, 10, 2}, 8, T, {1, 10, 2}},
        {"CR LF filling the last place", {1, 13, 10, 2}, 2, T, {1, 10}},
        {"CR as the last byte of the file", {1, 13}, 8, T, {1, 13}},
        {"CR as the last place, LF beyond", {1, 2, 13, 10}, 3, T, {1, 2, 10}},
        {"LF CR stays", {10, 13, 5}, 8, T, {10, 13, 5}},
        {"Ctrl-Z ends it", {1, 26, 2}, 8, T, {1}},
        {"CR before Ctrl-Z", {13, 26, 10}, 8, T, {13}},
    };
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / "kel-machine-files";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        for (bool memory : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (memory ? " (memory)" : " (folder)"));
            test::fresh_machine(dir.string());
            pc::MemoryFiles files;
            if (memory) {
                files.put("plate.kel", c.file.data(), c.file.size());
                pc::machine().set_memory_files(&files);
            } else {
                // Binary keeps the host from translating line ends, and the temporary stream
                // closes at the end of the statement, so the file is complete before it is read.
                std::ofstream(dir / "plate.kel", std::ios::binary)
                    .write(reinterpret_cast<const char*>(c.file.data()),
                           std::streamsize(c.file.size()));
            }
            // Four bytes beyond the capacity are filled as well, so the loop below catches a write
            // past the end as well as one past the delivered count.
            Bytes buffer(size_t(c.capacity) + 4, 0xEE);
            const int n = pc::read_data_file("plate.kel", buffer.data(), c.capacity, c.mode);
            // Detached before the assertion, which can leave the test while files, local to this
            // pass, goes out of scope.
            pc::machine().set_memory_files(nullptr);
            // Has to stop the test on failure: a result of -1 would put the range below before the
            // buffer's start.
            ASSERT_EQ(n, int(c.delivered.size()));
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), c.delivered);
            for (size_t i = size_t(n); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(Files, MemoryFilesAreReplacedWhole) {
    auto& host = test::fresh_machine();
    pc::MemoryFiles files;
    pc::machine().set_memory_files(&files);
    uint8_t buf[8] = {};
    EXPECT_EQ(pc::read_data_file("hiscores.kel", buf, 8, pc::FileMode::Binary), -1);

    const uint8_t first[3] = {1, 2, 3}, second[2] = {7, 8};
    EXPECT_TRUE(pc::replace_data_file("hiscores.kel", first, 3));
    // Shorter than the first content, so a leftover third byte would show as a length of 3 in the
    // read below.
    EXPECT_TRUE(pc::replace_data_file("hiscores.kel", second, 2));
    EXPECT_EQ(pc::read_data_file("hiscores.kel", buf, 8, pc::FileMode::Binary), 2);
    EXPECT_EQ(buf[0], 7);
    // The host is told of every replacement, even when the name repeats.
    EXPECT_EQ(host.files_written, (std::vector<std::string>{"hiscores.kel", "hiscores.kel"}));
    EXPECT_FALSE(pc::replace_data_file("../hiscores.kel", first, 3));
    EXPECT_EQ(files.files.size(), 1u) << "nothing else was written";
    // The machine holds only a pointer to files, which belongs to this test; the reset lets go of
    // it.
    pc::machine().reset();
    EXPECT_EQ(pc::machine().memory_files(), nullptr) << "a reset goes back to the folders";
}

} // namespace
