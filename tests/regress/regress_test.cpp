// Replays the demos of cases.txt through the headless game and compares trace, snapshot
// hashes and the written high-score file with tests/regress/expected. With
// KEL_REGRESS_UPDATE=1 in the environment it writes the expectations instead.
// KEL_REGRESS_KEL and KEL_REGRESS_DATA name another kel and its data folder to replay with,
// such as an installed package's, in place of this build's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <sstream>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Case {
    std::string name, demo;
    std::vector<uint64_t> ticks;
};

std::vector<Case> load_cases() {
    std::vector<Case> cases;
    std::ifstream in(std::string(KEL_REGRESS_DIR) + "/cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Case c;
        words >> c.name >> c.demo;
        uint64_t t;
        while (words >> t) c.ticks.push_back(t);
        cases.push_back(c);
    }
    return cases;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint64_t fnv1a(const uint8_t* data, size_t size, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// The hash of what a snapshot shows: its 256 palette colours and its 64000 pixels, so that
// it does not depend on how the PNG was compressed.
std::string picture_hash(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return "unreadable";
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    std::vector<uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, colormap.data()))
        return "unreadable";
    // Hash the colour each pixel shows, which stays the same however the map is ordered.
    uint64_t h = 1469598103934665603ull;
    for (uint8_t index : pixels) h = fnv1a(&colormap[size_t(index) * 3], 3, h);
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Names the case in failure messages instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string from_env(const char* name, const char* otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? v : otherwise;
}

class Regress : public testing::TestWithParam<Case> {};

TEST_P(Regress, ReplaysAsExpected) {
    const Case& c = GetParam();
    fs::path dir = fs::path(testing::TempDir()) / ("kel-regress-" + c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path data = from_env("KEL_REGRESS_DATA", KEL_DATA_DIR);
    for (const char* f : {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"})
        fs::copy_file(data / f, dir / f);
    const std::string kel = from_env("KEL_REGRESS_KEL", KEL_EXE);
    std::string cmd = "cd '" + dir.string() + "' && '" + kel + "' --headless --play '" +
                      KEL_DEMO_DIR + "/" + c.demo + "' --trace trace.jsonl";
    for (uint64_t t : c.ticks)
        cmd += " --snapshot " + std::to_string(t) + ":snap" + std::to_string(t) + ".png";
    cmd += " >stdout.txt 2>&1";
    int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));

    std::ostringstream summary;
    summary << "exit " << WEXITSTATUS(raw) << "\n";
    for (uint64_t t : c.ticks) {
        fs::path snap = dir / ("snap" + std::to_string(t) + ".png");
        summary << "snapshot " << t << " " << (fs::exists(snap) ? picture_hash(snap) : "none")
                << "\n";
    }
    std::string scores = slurp(dir / "hiscores.kel");
    char h[32];
    std::snprintf(h, sizeof h, "%016llx",
                  static_cast<unsigned long long>(
                      fnv1a(reinterpret_cast<const uint8_t*>(scores.data()), scores.size())));
    summary << "hiscores.kel " << h << "\n";
    std::string trace = slurp(dir / "trace.jsonl");

    fs::path expected = fs::path(KEL_REGRESS_DIR) / "expected";
    fs::path trace_file = expected / (c.name + ".trace.jsonl");
    fs::path summary_file = expected / (c.name + ".summary");
    if (std::getenv("KEL_REGRESS_UPDATE")) {
        std::ofstream(trace_file, std::ios::binary) << trace;
        std::ofstream(summary_file, std::ios::binary) << summary.str();
        return;
    }
    ASSERT_TRUE(fs::exists(summary_file)) << "no expectations: run make regress-update";
    EXPECT_EQ(summary.str(), slurp(summary_file)) << "snapshots in " << dir;
    EXPECT_EQ(trace, slurp(trace_file)) << "trace in " << dir / "trace.jsonl";
}

INSTANTIATE_TEST_SUITE_P(Demos, Regress, testing::ValuesIn(load_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

} // namespace
