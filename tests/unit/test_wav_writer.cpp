// WAV files as a player reads them: the header describes exactly the samples present, while
// the file grows as well as once it is closed, and samples keep their little-endian order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/wav_writer.h"

namespace {

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("kel_wav_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             name))
        .string();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

std::string tag_at(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + at, b.begin() + at + 4);
}

// Checks that `bytes` is a 16-bit mono PCM WAV at `sample_rate_hz` holding `samples`.
void expect_wav(const std::vector<uint8_t>& bytes, uint32_t sample_rate_hz,
                const std::vector<int16_t>& samples) {
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    ASSERT_EQ(bytes.size(), 44 + data_bytes);
    EXPECT_EQ(tag_at(bytes, 0), "RIFF");
    EXPECT_EQ(u32_at(bytes, 4), 36 + data_bytes);
    EXPECT_EQ(tag_at(bytes, 8), "WAVE");
    EXPECT_EQ(tag_at(bytes, 12), "fmt ");
    EXPECT_EQ(u32_at(bytes, 16), 16u);
    EXPECT_EQ(u16_at(bytes, 20), 1); // PCM
    EXPECT_EQ(u16_at(bytes, 22), 1); // mono
    EXPECT_EQ(u32_at(bytes, 24), sample_rate_hz);
    EXPECT_EQ(u32_at(bytes, 28), sample_rate_hz * 2);
    EXPECT_EQ(u16_at(bytes, 32), 2);
    EXPECT_EQ(u16_at(bytes, 34), 16);
    EXPECT_EQ(tag_at(bytes, 36), "data");
    EXPECT_EQ(u32_at(bytes, 40), data_bytes);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(int16_t(u16_at(bytes, 44 + 2 * i)), samples[i]) << "sample " << i;
}

TEST(WavWriter, HeaderMatchesTheSamplesWhileGrowingAndOnceClosed) {
    const std::string path = temp_path("grow.wav");
    host::WavWriter wav;
    ASSERT_TRUE(wav.open(path, 44100));
    expect_wav(read_bytes(path), 44100, {});

    std::vector<int16_t> written;
    const std::vector<int16_t> chunks[] = {{0, 1, -1, 32767, -32768, 0x1234, -0x1234}, {}, {7}};
    for (const auto& chunk : chunks) {
        wav.write(chunk.data(), chunk.size());
        written.insert(written.end(), chunk.begin(), chunk.end());
        expect_wav(read_bytes(path), 44100, written); // as a run killed here would leave it
    }
    EXPECT_EQ(wav.samples_written(), written.size());
    wav.close();
    EXPECT_FALSE(wav.is_open());
    expect_wav(read_bytes(path), 44100, written);
    EXPECT_TRUE(wav.ok());
    std::filesystem::remove(path);
}

TEST(WavWriter, LongWritesAreKeptWholeAndInOrder) {
    const std::string path = temp_path("long.wav");
    std::vector<int16_t> samples(10007); // spans several internal buffers
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7919);
    {
        host::WavWriter wav;
        ASSERT_TRUE(wav.open(path, 48000));
        wav.write(samples.data(), samples.size());
    } // closed by the destructor
    expect_wav(read_bytes(path), 48000, samples);
    std::filesystem::remove(path);
}

TEST(WavWriter, ReopeningStartsAFreshFile) {
    const std::string first = temp_path("first.wav"), second = temp_path("second.wav");
    const int16_t a[] = {1, 2, 3}, b[] = {4};
    host::WavWriter wav;
    ASSERT_TRUE(wav.open(first, 48000));
    wav.write(a, 3);
    ASSERT_TRUE(wav.open(second, 22050));
    wav.write(b, 1);
    wav.close();
    expect_wav(read_bytes(first), 48000, {1, 2, 3});
    expect_wav(read_bytes(second), 22050, {4});
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

TEST(WavWriter, AnUnwritablePathLeavesTheWriterClosedAndHarmless) {
    host::WavWriter wav;
    EXPECT_FALSE(wav.open(temp_path("no_such_dir") + "/out.wav", 48000));
    EXPECT_FALSE(wav.is_open());
    const int16_t s[] = {1};
    wav.write(s, 1);
    wav.close();
    EXPECT_EQ(wav.samples_written(), 0u);
}

} // namespace
