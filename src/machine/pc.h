// The game's only view of the machine: the handful of BIOS, DOS and port services a
// mode-13h game of its day used. Everything here is provided by the virtual PC
// (machine.cpp), which hands the waiting, presenting and exiting to the active host.
#pragma once

#include <cstdint>

namespace pc {

// --- Hardware constants, each named once -------------------------------------------
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kVramBytes = kScreenWidth * kScreenHeight; // mode 13h frame buffer at A000h
constexpr int kDacEntries = 256;
constexpr uint32_t kPitInputHz = 1193180;      // the 8253/8254 input clock
constexpr uint32_t kPitLargestDivisor = 65536; // a programmed divisor of 0 counts 65536
constexpr uint32_t kPitTicksPerBiosTick = kPitLargestDivisor; // channel 0 runs with divisor 0
constexpr int kKeyBufferSlots = 15;                           // the BIOS type-ahead buffer

// BIOS video modes.
constexpr uint8_t kModeText80x25 = 0x03;
constexpr uint8_t kModeVga320x200 = 0x13;

// I/O ports.
constexpr uint16_t kPortPitChannel2 = 0x42;
constexpr uint16_t kPortPitCommand = 0x43;
constexpr uint16_t kPortSpeakerControl = 0x61;
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;
constexpr uint16_t kPortInputStatus = 0x3DA;
constexpr uint8_t kInputStatusRetrace = 0x08;

// --- Video BIOS and memory ---------------------------------------------------------
// INT 10h, AH=00h. Setting mode 13h clears the frame buffer; mode 3 is the text screen.
// A display that cannot show the mode keeps the one it has.
void bios_set_video_mode(uint8_t mode);
// INT 10h, AH=0Fh: the mode the display is in.
uint8_t bios_video_mode();
// The 64000 bytes of video memory (segment A000h).
uint8_t* vram();

// --- Ports and interrupts ----------------------------------------------------------
void outb(uint16_t port, uint8_t value);
// REP OUTSB: `count` bytes to one port, in order, exactly as that many outb calls would.
void outsb(uint16_t port, const uint8_t* data, int count);
uint8_t inb(uint16_t port);
void disable_interrupts(); // CLI
void enable_interrupts();  // STI

// --- Clock ---------------------------------------------------------------------------
// Milliseconds since program start, advancing once per BIOS timer tick (50 or 60 at a time).
int32_t clock_ms();
// Seconds since midnight, for seeding the random generator.
uint32_t time_of_day_s();
// Let the clock run on to the next timer tick. Every wait of the game ends here: it is where
// the host presents, feeds the speaker, takes input and, in a browser, yields.
void wait_tick();

// --- Keyboard (BIOS type-ahead buffer, read as DOS getch does) ----------------------
bool key_waiting();
// The next key code 0..255; an extended key reads as 0 and then its scan code.
// Waits (through wait_tick) while no key is waiting.
uint8_t read_key();

// --- DOS ----------------------------------------------------------------------------
// Console output of a plain message, no line break added.
void console_write(const char* text);
// Ends the program with an exit status.
[[noreturn]] void exit_process(int status);

enum class FileMode : uint8_t { Binary, Text };
// Reads up to `capacity` bytes of the data file `name` (a fixed lower-case name, never a
// path) into `buffer`. Text mode delivers what a DOS text stream delivers: CR LF as LF, and
// the data ending at the first Ctrl-Z. Returns the number of bytes delivered, or -1 when
// the file cannot be opened or is not a file at all (a folder, a FIFO, a device).
int read_data_file(const char* name, uint8_t* buffer, int capacity, FileMode mode);
// Replaces the data file `name` with `size` bytes so that, whatever happens part-way, either
// the whole old file or the whole new one is on disk. In a folder that takes no new file,
// the file itself is rewritten in place. Returns false when neither could be done; the old
// file is then as it was unless the rewrite in place failed part-way.
bool replace_data_file(const char* name, const uint8_t* data, int size);
// File sharing, as DOS's SHARE gave it: between lock and unlock no other copy of the game
// (another program, another browser tab) reads or writes the data files of `name`'s folder
// under this lock; one asking for it waits. Hold it only for a read and the write that
// follows it, never across a wait.
void lock_data_file(const char* name);
void unlock_data_file(const char* name);

} // namespace pc
