// 16-bit mono PCM WAV files, written as they grow. The header's sizes are brought up to
// date after every write, so a run that stops at any point between writes leaves a file
// every player can read; a write the disk refuses part-way is cut back to whole samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

class WavWriter {
  public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Creates or truncates `path`; false when it cannot be written.
    bool open(const std::string& path, uint32_t sample_rate_hz);
    // Appends samples; ignored when not open. Samples past the format's 4 GiB limit are
    // dropped, keeping the file valid.
    void write(const int16_t* samples, size_t count);
    void close(); // patches the header sizes
    bool is_open() const { return file_ != nullptr; }
    uint64_t samples_written() const { return samples_; }
    // False once a write to the file has failed; the file is then closed, and its header
    // counts exactly the whole samples that reached it. error() says why.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

  private:
    void write_header();
    void fail(); // keeps the first reason

    std::FILE* file_ = nullptr;
    uint32_t sample_rate_hz_ = 0;
    uint64_t samples_ = 0;
    bool ok_ = true;
    std::string error_;
};

} // namespace host
