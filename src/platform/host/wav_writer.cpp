// 16-bit mono PCM WAV files: a RIFF header with one fmt and one data chunk, samples stored
// little-endian whatever the machine's byte order.
#include "platform/host/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machine/os_files.h"

namespace host {
namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint16_t kBytesPerSample = 2;
// RIFF sizes are 32-bit; the whole file, less the 8 bytes before the RIFF size, must fit.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);
constexpr uint64_t kMaxSamples = kMaxDataBytes / kBytesPerSample;

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

} // namespace

WavWriter::~WavWriter() {
    close();
}

bool WavWriter::open(const std::string& path, uint32_t sample_rate_hz) {
    close();
    ok_ = true;
    error_.clear();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        fail();
        return false;
    }
    // Unbuffered: every write reaches the file at once, so what it took is known.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    sample_rate_hz_ = sample_rate_hz;
    samples_ = 0;
    write_header();
    if (!ok_) {
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

void WavWriter::fail() {
    if (!ok_) return;
    ok_ = false;
    error_ = errno ? std::strerror(errno) : "the file took no more";
}

void WavWriter::write_header() {
    uint32_t data_bytes = uint32_t(samples_ * kBytesPerSample);
    uint8_t h[kHeaderBytes];
    std::copy_n("RIFF", 4, h);
    put_u32(h + 4, kHeaderBytes - 8 + data_bytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put_u32(h + 16, 16); // fmt chunk size
    put_u16(h + 20, 1);  // PCM
    put_u16(h + 22, 1);  // mono
    put_u32(h + 24, sample_rate_hz_);
    put_u32(h + 28, sample_rate_hz_ * kBytesPerSample); // bytes per second
    put_u16(h + 32, kBytesPerSample);                   // bytes per frame
    put_u16(h + 34, 16);                                // bits per sample
    std::copy_n("data", 4, h + 36);
    put_u32(h + 40, data_bytes);
    // Flushed at once, so the file on disk is valid whenever a write returns.
    errno = 0;
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
        std::fflush(file_) != 0)
        fail();
}

void WavWriter::write(const int16_t* samples, size_t count) {
    if (!file_ || count == 0) return;
    // The file position is always at the end of the data here.
    count = size_t(std::min<uint64_t>(count, kMaxSamples - samples_));
    uint8_t buf[4096];
    size_t done = 0;
    while (done < count) {
        size_t n = std::min(count - done, sizeof buf / kBytesPerSample);
        for (size_t i = 0; i < n; ++i) put_u16(buf + 2 * i, uint16_t(samples[done + i]));
        errno = 0;
        const size_t bytes = std::fwrite(buf, 1, n * kBytesPerSample, file_);
        samples_ += bytes / kBytesPerSample;
        if (bytes != n * kBytesPerSample) {
            fail();
            // Half a sample that reached the disk goes again, so the header tells the truth.
            if (bytes % kBytesPerSample) os::cut_file(file_, kHeaderBytes + samples_ * 2);
            break;
        }
        done += n;
    }
    const bool failed = !ok_;
    write_header();
    if (failed) {
        // Nothing more goes to a file the disk has refused; its header stays as it is now.
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    if (std::fseek(file_, 0, SEEK_END) != 0) fail();
}

void WavWriter::close() {
    if (!file_) return;
    write_header();
    errno = 0;
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
}

} // namespace host
