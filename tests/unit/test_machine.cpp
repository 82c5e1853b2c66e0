// The virtual PC's devices: clock, DAC, PIT and speaker gate, type-ahead buffer, modes.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "machine/pc.h"
#include "support/test_machine.h"

namespace {

TEST(Clock, RisesByFiftyOrSixtyEachTick) {
    test::fresh_machine();
    std::vector<int32_t> seen;
    for (int i = 0; i < 6; ++i) {
        seen.push_back(pc::clock_ms());
        pc::wait_tick();
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 50, 100, 160, 210, 270}));
}

TEST(Clock, MatchesTheTickFormulaOverADay) {
    test::fresh_machine().tick_limit = 2'000'000;
    pc::Machine& m = pc::machine();
    for (uint64_t t = 1; t <= 1573040; ++t) {
        m.wait_tick();
        if (t % 99991 == 0 || t == 1573040) {
            int32_t expected = int32_t(10 * (t * 6553600 / 1193180));
            ASSERT_EQ(m.clock_ms(), expected) << "tick " << t;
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
    EXPECT_EQ(pc::clock_ms(), 100);
}

TEST(Clock, TimeOfDayIsTheSeedPlusElapsedTime) {
    test::fresh_machine();
    pc::machine().set_time_of_day_s(100000);
    EXPECT_EQ(pc::time_of_day_s(), 100000u);
    for (int i = 0; i < 19; ++i) pc::wait_tick(); // a little over one second
    EXPECT_EQ(pc::time_of_day_s(), 100001u);
}

TEST(Dac, IndexThenTriplesMovingOnAndWrapping) {
    test::fresh_machine();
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

TEST(Dac, EverySixBitLevelWidensToEightBitsEvenly) {
    for (int v = 0; v < 64; ++v) {
        int expected = (v * 255 + 31) / 63; // the nearest 8-bit level
        EXPECT_NEAR(pc::dac_to_8bit(uint8_t(v)), expected, 1) << v;
    }
    EXPECT_EQ(pc::dac_to_8bit(0), 0);
    EXPECT_EQ(pc::dac_to_8bit(63), 255);
}

TEST(Retrace, StatusPortReportsTheRetrace) {
    test::fresh_machine();
    EXPECT_TRUE(pc::inb(pc::kPortInputStatus) & pc::kInputStatusRetrace);
}

TEST(Speaker, SoundsOnlyWithBothGateBitsAndReportsEveryChange) {
    auto& h = test::fresh_machine();
    pc::outb(pc::kPortPitCommand, 0xB6);
    pc::outb(pc::kPortPitChannel2, 0xA9); // 1193 = 0x04A9: 1000 Hz
    pc::outb(pc::kPortPitChannel2, 0x04);
    EXPECT_TRUE(h.speaker.empty()); // programmed but gated off
    pc::outb(pc::kPortSpeakerControl, 0x01);
    EXPECT_TRUE(h.speaker.empty());
    pc::outb(pc::kPortSpeakerControl, 0x03);
    pc::wait_tick();
    pc::outb(pc::kPortPitChannel2, 0x54); // 596 = 0x0254 while sounding
    pc::outb(pc::kPortPitChannel2, 0x02);
    pc::outb(pc::kPortSpeakerControl, 0x02);
    ASSERT_EQ(h.speaker.size(), 3u);
    EXPECT_EQ(h.speaker[0].divisor, 1193u);
    EXPECT_EQ(h.speaker[0].tick, 0u);
    EXPECT_EQ(h.speaker[1].divisor, 596u);
    EXPECT_EQ(h.speaker[1].tick, 1u);
    EXPECT_EQ(h.speaker[2].divisor, 0u);
    EXPECT_EQ(pc::machine().speaker().tone_hz_x1000(), 2001979u);
}

TEST(Speaker, PortReadsBackWhatWasWritten) {
    test::fresh_machine();
    pc::outb(pc::kPortSpeakerControl, 0x4C);
    EXPECT_EQ(pc::inb(pc::kPortSpeakerControl), 0x4C);
}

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
    for (int i = 0; i < 14; ++i) m.push_key('x', 0);
    EXPECT_EQ(pc::read_key(), 0);
    EXPECT_TRUE(m.push_key('y', 0)); // the 0 freed the slot; the scan code waits beside it
    EXPECT_TRUE(pc::key_waiting());
    EXPECT_EQ(pc::read_key(), 72);
    EXPECT_EQ(pc::read_key(), 'x');
}

TEST(Keyboard, ReadKeyWaitsForTheTickAtWhichAKeyEnters) {
    auto& h = test::fresh_machine();
    h.key_at(5, 'q');
    EXPECT_FALSE(pc::key_waiting());
    EXPECT_EQ(pc::read_key(), 'q');
    EXPECT_EQ(pc::machine().tick(), 5u);
    EXPECT_EQ(h.keys_read, std::vector<uint8_t>{'q'});
}

TEST(Mode, SettingGraphicsClearsVideoMemoryAndIsReportedEachTime) {
    auto& h = test::fresh_machine();
    pc::bios_set_video_mode(pc::kModeVga320x200);
    pc::vram()[123] = 9;
    pc::bios_set_video_mode(pc::kModeVga320x200);
    EXPECT_EQ(pc::machine().frame_buffer()[123], 0);
    pc::bios_set_video_mode(pc::kModeText80x25);
    EXPECT_EQ(h.modes, (std::vector<uint8_t>{0x13, 0x13, 0x03}));
}

TEST(Files, NamesThatAreNotPlainFileNamesAreRefused) {
    test::fresh_machine();
    uint8_t buf[8];
    for (const char* name : {"../plate.kel", "/etc/passwd", "a/b", "..", ".", "", "x\\y"})
        EXPECT_EQ(pc::read_data_file(name, buf, 8, pc::FileMode::Binary), -1) << name;
}

} // namespace
