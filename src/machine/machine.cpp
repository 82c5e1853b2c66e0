// The virtual PC's devices and the pc.h services the game calls.
#include "machine/machine.h"

#include <cstdlib>
#include <cstring>

namespace pc {

namespace {
Machine g_machine;
} // namespace

Machine& machine() {
    return g_machine;
}

void Machine::reset() {
    Host* host = host_;
    std::string dir = data_dir_;
    std::string scores_dir = scores_dir_;
    *this = Machine{};
    host_ = host;
    data_dir_ = dir;
    scores_dir_ = scores_dir;
}

void Machine::start() {
    if (host_) host_->begin_tick(*this);
}

void Machine::set_mode(uint8_t mode) {
    if (host_ && !host_->takes_mode(*this, mode)) return;
    video_mode_ = mode;
    if (mode == kModeVga320x200) std::memset(vram_, 0, sizeof vram_);
    picture_dirty = true;
    if (host_) host_->on_mode_set(*this, mode);
}

void Machine::out(uint16_t port, uint8_t value) {
    switch (port) {
    case kPortDacWriteIndex:
        dac_index_ = value;
        dac_component_ = 0;
        break;
    case kPortDacData:
        out_string(port, &value, 1);
        break;
    case kPortPitCommand:
        // Only channel 2 with low/high byte access matters here; a new command restarts
        // the byte sequence.
        if ((value & 0xC0) == 0x80) pit_expect_high_ = false;
        break;
    case kPortPitChannel2:
        if (!pit_expect_high_) {
            pit_low_byte_ = value;
            pit_expect_high_ = true;
        } else {
            pit_divisor_ = uint16_t(pit_low_byte_ | (value << 8));
            pit_expect_high_ = false;
            update_speaker();
        }
        break;
    case kPortSpeakerControl:
        port61_ = value;
        update_speaker();
        break;
    default:
        break;
    }
}

void Machine::out_string(uint16_t port, const uint8_t* data, int count) {
    if (port != kPortDacData) {
        for (int i = 0; i < count; ++i) out(port, data[i]);
        return;
    }
    // The palette's runs, the bulk of all port traffic: the data port's own steps, without
    // going through the port switch for every byte.
    if (count <= 0) return;
    picture_dirty = true;
    if (count == 3 && dac_component_ == 0) {
        // One whole entry, the palette's every write.
        uint8_t* entry = dac_[dac_index_++];
        entry[0] = data[0] & 63;
        entry[1] = data[1] & 63;
        entry[2] = data[2] & 63;
        return;
    }
    // The registers in locals: the bytes written could otherwise be taken for them.
    uint8_t index = dac_index_, component = dac_component_;
    int i = 0;
    auto one_component = [&] {
        dac_[index][component] = data[i++] & 63;
        if (++component == 3) {
            component = 0;
            ++index; // wraps at 256 like the real index register
        }
    };
    while (component != 0 && i < count) one_component();
    // Whole entries, three components at a time, as the palette sends them.
    for (; count - i >= 3; i += 3, ++index) {
        dac_[index][0] = data[i] & 63;
        dac_[index][1] = data[i + 1] & 63;
        dac_[index][2] = data[i + 2] & 63;
    }
    while (i < count) one_component();
    dac_index_ = index;
    dac_component_ = component;
}

uint8_t Machine::in(uint16_t port) {
    switch (port) {
    case kPortSpeakerControl:
        return port61_;
    case kPortInputStatus:
        // The game's computation takes no time, and the host shows the picture between
        // ticks: seen from the game, the display is always in its vertical retrace.
        return kInputStatusRetrace;
    default:
        return 0xFF;
    }
}

void Machine::update_speaker() {
    SpeakerState next;
    next.sounding = (port61_ & 3) == 3;
    next.divisor = pit_divisor_ == 0 ? kPitLargestDivisor : pit_divisor_;
    bool changed =
        next.sounding != speaker_.sounding || (next.sounding && next.divisor != speaker_.divisor);
    speaker_ = next;
    if (changed && host_) host_->on_speaker(*this, next.sounding ? next.divisor : 0);
}

int32_t Machine::clock_ms() const {
    return clock_ms_;
}

uint32_t Machine::time_of_day_s() const {
    // A seed from the command line is taken whole, even past a day's seconds: only its
    // low 16 bits seed the generator anyway.
    uint64_t elapsed_s = bios_ticks_ * kPitTicksPerBiosTick / kPitInputHz;
    return uint32_t(time_of_day_s_ + elapsed_s);
}

void Machine::wait_tick() {
    if (host_) host_->end_tick(*this);
    ++tick_;
    if (interrupts_enabled_) {
        ++bios_ticks_;
        // The BIOS counts timer ticks; DOS reports the time of day in hundredths of a
        // second. Worked out here once a tick, as the game reads it many times in one.
        uint64_t centis = bios_ticks_ * kPitTicksPerBiosTick * 100 / kPitInputHz;
        clock_ms_ = int32_t(uint32_t(centis * 10));
    }
    if (host_) host_->begin_tick(*this);
}

bool Machine::push_key(uint8_t ascii, uint8_t scan) {
    if (key_count_ == kKeyBufferSlots) return false;
    keys_[(key_head_ + key_count_) % kKeyBufferSlots] = uint16_t(scan << 8 | ascii);
    ++key_count_;
    return true;
}

uint8_t Machine::read_key() {
    for (;;) {
        uint8_t code;
        if (pending_scan_ >= 0) {
            code = uint8_t(pending_scan_);
            pending_scan_ = -1;
        } else if (key_count_ > 0) {
            uint16_t entry = keys_[key_head_];
            key_head_ = (key_head_ + 1) % kKeyBufferSlots;
            --key_count_;
            code = uint8_t(entry & 0xFF);
            if (code == 0) pending_scan_ = entry >> 8;
        } else {
            if (host_) host_->key_starved(*this);
            wait_tick();
            continue;
        }
        if (host_) host_->on_key_read(*this, code);
        return code;
    }
}

std::string Machine::data_path(const char* name) const {
    if (!name || !*name) return {};
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') return {};
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return {};
    const std::string& dir = dir_of(name);
    if (dir.empty()) return name;
    return dir + "/" + name;
}

const std::string& Machine::dir_of(const char* name) const {
    if (!scores_dir_.empty() && name && std::strcmp(name, kScoresFileName) == 0) return scores_dir_;
    return data_dir_;
}

// --- pc.h -------------------------------------------------------------------------------
void bios_set_video_mode(uint8_t mode) {
    g_machine.set_mode(mode);
}
uint8_t bios_video_mode() {
    return g_machine.video_mode();
}
uint8_t* vram() {
    return g_machine.vram();
}
void outb(uint16_t port, uint8_t value) {
    g_machine.out(port, value);
}
void outsb(uint16_t port, const uint8_t* data, int count) {
    g_machine.out_string(port, data, count);
}
uint8_t inb(uint16_t port) {
    return g_machine.in(port);
}
void disable_interrupts() {
    g_machine.set_interrupts(false);
}
void enable_interrupts() {
    g_machine.set_interrupts(true);
}
int32_t clock_ms() {
    return g_machine.clock_ms();
}
uint32_t time_of_day_s() {
    return g_machine.time_of_day_s();
}
void wait_tick() {
    g_machine.wait_tick();
}
bool key_waiting() {
    return g_machine.key_waiting();
}
uint8_t read_key() {
    return g_machine.read_key();
}

void console_write(const char* text) {
    if (g_machine.host()) g_machine.host()->console_write(g_machine, text);
}

void exit_process(int status) {
    if (g_machine.host()) g_machine.host()->exit_process(g_machine, status);
    std::_Exit(status);
}

} // namespace pc
