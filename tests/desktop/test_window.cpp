// The desktop host as a player meets it, on a private X server (Xvfb): the window shows
// the same picture as a headless run of the same tick, keys typed into it move the block,
// its sound device plays what the headless WAV holds, and closing it ends the game the way
// Q does. Skipped when Xvfb, xdotool or ImageMagick are not installed (failed in CI).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "machine/machine.h"
#include "platform/desktop/layout.h"
#include "platform/host/settings.h"
#include "support/need.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kKel = KEL_EXE;
const std::string kData = KEL_DATA_DIR;

bool on_path(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A child process with extra environment, its output in files.
struct Child {
    pid_t pid = -1;
    int status = -1;

    void start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const fs::path& out, const fs::path& cwd = ".") {
        pid = fork();
        if (pid == 0) {
            for (const auto& [k, v] : env) {
                if (v.empty())
                    unsetenv(k.c_str());
                else
                    setenv(k.c_str(), v.c_str(), 1);
            }
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    // The exit status, or -1 if the child has not ended within `limit`.
    int wait_exit(std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    void signal(int sig) const {
        if (pid > 0) kill(pid, sig);
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool wait_for_file(const fs::path& p, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(p)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A private X server for the whole test program.
class XServer {
  public:
    static XServer& get() {
        static XServer x;
        return x;
    }
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

  private:
    // Two servers started at one moment can pick the same display number, and the one that
    // loses the lock exits at once instead of taking the next: start again, a little later
    // each time, and the next free number is taken.
    XServer() {
        if (!on_path("Xvfb")) return;
        for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) {
            if (attempt > 0) usleep(useconds_t((50 + 100 * attempt + getpid() % 97) * 1000));
            if (!start()) return;
        }
    }

    // One server: false when it cannot be started at all, true when it ran (display_ set)
    // or died early (display_ empty, so that it may be tried again).
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            close(fds[0]);
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            // Without -noreset the server resets as its last client leaves (the probe below),
            // and drops a client that connects meanwhile: kel, on a busy machine.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n <= 0) return reap();
        // The display number comes when the server listens; on a busy machine give it a
        // while more until a client really gets through (ten seconds were once too few
        // under ThreadSanitizer), unless the server has died.
        std::string display = ":" + std::to_string(std::atoi(buf));
        std::string probe = "DISPLAY=" + display + " xdotool getdisplaygeometry >/dev/null 2>&1";
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (std::system(probe.c_str()) == 0) {
                display_ = display;
                return true;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            usleep(100 * 1000);
        }
        reap(); // alive but never answering: another try would wait as long again
        return false;
    }

    // A server that never got going: ended, and its number left for another try.
    bool reap() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        return true;
    }

    pid_t pid_ = -1;
    std::string display_;
};

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

// Reads a binary PPM as ImageMagick writes it.
bool read_ppm(const fs::path& p, Image& img) {
    std::ifstream f(p, std::ios::binary);
    std::string magic;
    int fields[3] = {};
    f >> magic;
    for (int& v : fields) {
        while (f >> std::ws && f.peek() == '#') f.ignore(1 << 20, '\n'); // comments
        f >> v;
    }
    img.w = fields[0];
    img.h = fields[1];
    int maxval = fields[2];
    if (magic != "P6" || maxval != 255 || img.w <= 0 || img.h <= 0) return false;
    f.get();
    img.rgb.resize(size_t(img.w) * img.h * 3);
    f.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
    return bool(f);
}

bool to_ppm(const fs::path& in, const std::string& format, const fs::path& out) {
    return std::system(
               ("convert " + format + in.string() + " -depth 8 ppm:" + out.string()).c_str()) == 0;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
            KEL_NEED(on_path(tool)) << tool << " is not installed";
        KEL_NEED(fs::exists(fs::path(kData) / "plate.kel")) << "no data files built";
        KEL_NEED(XServer::get().ok()) << "Xvfb did not start";
        dir = fs::temp_directory_path() /
              ("kel-window-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "home");
        for (const char* f : {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"})
            fs::copy_file(fs::path(kData) / f, dir / "data" / f);
    }
    void TearDown() override {
        if (!HasFailure() && !dir.empty()) fs::remove_all(dir);
    }

    std::map<std::string, std::string> window_env(bool disk_audio = false) const {
        std::map<std::string, std::string> env = {
            {"DISPLAY", XServer::get().display()},
            {"WAYLAND_DISPLAY", ""},
            {"SDL_VIDEODRIVER", "x11"},
            {"KEL_NO_MESSAGE_BOX", "1"},
            {"KEL_HOLD_WINDOW", (dir / "held").string()},
            // The player's own folders are the test's: nothing of theirs is read or written.
            {"HOME", (dir / "home").string()},
            {"XDG_CONFIG_HOME", ""},
            {"XDG_PICTURES_DIR", ""},
        };
        if (disk_audio) {
            env["SDL_AUDIODRIVER"] = "disk";
            env["SDL_DISKAUDIOFILE"] = (dir / "device.raw").string();
        } else {
            env["SDL_AUDIODRIVER"] = "dummy";
        }
        return env;
    }

    std::string x(const std::string& command) const {
        return "DISPLAY=" + XServer::get().display() + " " + command;
    }

    // The window's size now, as "640x480".
    std::string window_geometry() const {
        std::FILE* p = popen(x("xdotool search --name '^KEL' getwindowgeometry").c_str(), "r");
        std::string all;
        char buf[256];
        while (p && std::fgets(buf, sizeof buf, p)) all += buf;
        if (p) pclose(p);
        const size_t at = all.find("Geometry: ");
        if (at == std::string::npos) return all;
        return all.substr(at + 10, all.find('\n', at) - at - 10);
    }

    // The window's title now.
    std::string window_title() const {
        std::string title;
        std::FILE* p = popen(x("xdotool search --name '^KEL' getwindowname").c_str(), "r");
        char buf[512] = {};
        if (p && std::fgets(buf, sizeof buf, p)) title = buf;
        if (p) pclose(p);
        while (!title.empty() && title.back() == '\n') title.pop_back();
        return title;
    }

    // xdotool's key actions ("key Left", "keydown Left sleep 2 keyup Left") in the window.
    bool type_into_window(const std::string& actions) const {
        return std::system(
                   x("xdotool search --name '^KEL' windowfocus --sync " + actions).c_str()) == 0;
    }

    // The window's pixels (or, for `whole_screen`, the screen's).
    void grab_window(Image& win, bool whole_screen = false) {
        std::string id;
        {
            std::FILE* p = popen(x("xdotool search --name '^KEL'").c_str(), "r");
            char buf[64] = {};
            if (p && std::fgets(buf, sizeof buf, p)) id = buf;
            if (p) pclose(p);
        }
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        ASSERT_FALSE(id.empty()) << "no window";
        if (whole_screen) id = "root";
        ASSERT_EQ(
            std::system(x("import -window " + id + " -depth 8 ppm:" + (dir / "window.ppm").string())
                            .c_str()),
            0);
        ASSERT_TRUE(read_ppm(dir / "window.ppm", win));
    }

    // The window's picture (or, for `whole_screen`, the screen's), read at the centre of
    // each of the 320x200 pixels.
    void screenshot(bool square_pixels, Image& picture, bool whole_screen = false) {
        Image win;
        grab_window(win, whole_screen);
        if (HasFatalFailure()) return;
        desktop::Rect r = desktop::fit_picture(win.w, win.h, square_pixels);
        ASSERT_GT(r.w, 0);
        picture.w = pc::kScreenWidth;
        picture.h = pc::kScreenHeight;
        picture.rgb.resize(size_t(picture.w) * picture.h * 3);
        for (int y = 0; y < picture.h; ++y) {
            for (int x = 0; x < picture.w; ++x) {
                int wx = r.x + int((x + 0.5) * r.w / picture.w);
                int wy = r.y + int((y + 0.5) * r.h / picture.h);
                std::memcpy(&picture.rgb[(size_t(y) * picture.w + x) * 3], win.at(wx, wy), 3);
            }
        }
    }

    void headless_snapshot(const fs::path& demo, uint64_t tick, Image& picture) {
        fs::path png = dir / ("headless-" + std::to_string(tick) + ".png");
        std::string cmd = kKel + " --headless --data-dir " + (dir / "data").string() + " --play " +
                          demo.string() + " --ticks " + std::to_string(tick) + " --snapshot " +
                          std::to_string(tick) + ":" + png.string() + " > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(to_ppm(png, "png:", dir / "headless.ppm"));
        ASSERT_TRUE(read_ppm(dir / "headless.ppm", picture));
        ASSERT_EQ(picture.w, pc::kScreenWidth);
    }

    // Kept beside the test's files when it fails, to be looked at.
    static void write_ppm(const fs::path& p, const Image& img) {
        std::ofstream f(p, std::ios::binary);
        f << "P6\n" << img.w << " " << img.h << "\n255\n";
        f.write(reinterpret_cast<const char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
    }

    static int differing_pixels(const Image& a, const Image& b) {
        int n = 0;
        for (size_t i = 0; i < a.rgb.size(); i += 3)
            if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0) ++n;
        return n;
    }

    fs::path write_demo(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p) << text;
        return p;
    }

    fs::path dir;
};

// Skips the credits at tick 5; a key waiting in the attract loop starts the game (tick 208).
const char* kStartDemo = "kel-demo 1\nseed 7\n5 Space\n70 Space\n";

// The ticks at which a recording entered `key`.
std::vector<uint64_t> ticks_of(const std::string& recording, const std::string& key) {
    std::vector<uint64_t> ticks;
    std::istringstream lines(recording);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        uint64_t tick = 0;
        std::string name;
        if (fields >> tick >> name && name == key) ticks.push_back(tick);
    }
    return ticks;
}

// 16-bit mono samples of a WAV file (the 44-byte header skipped) or of a raw device file.
std::vector<int16_t> samples(const std::string& bytes, size_t skip) {
    std::vector<int16_t> s((bytes.size() - std::min(skip, bytes.size())) / 2);
    std::memcpy(s.data(), bytes.data() + skip, s.size() * 2);
    return s;
}

constexpr int kLoud = 2000;

// Where each tone starts after at least 5 ms of quiet.
std::vector<size_t> onsets(const std::vector<int16_t>& s, uint32_t rate_hz) {
    std::vector<size_t> out;
    size_t quiet = rate_hz;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) < kLoud) {
            ++quiet;
            continue;
        }
        if (quiet >= rate_hz / 200) out.push_back(i);
        quiet = 0;
    }
    return out;
}

// Whether s[from, to) sounds, and its pitch from its rising zero crossings: 0 when it holds
// too few periods to tell (a low tone in a short span, depending on where its wave stands).
struct Sound {
    bool loud = false;
    double hz = 0;
};
Sound sound_of(const std::vector<int16_t>& s, size_t from, size_t to, uint32_t rate_hz) {
    int peak = 0;
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = from + 1; i < to && i < s.size(); ++i) {
        peak = std::max(peak, std::abs(int(s[i])));
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (!crossings++) first = i;
            last = i;
        }
    }
    Sound out;
    out.loud = peak >= kLoud;
    if (out.loud && crossings >= 3) out.hz = double(crossings - 1) * rate_hz / double(last - first);
    return out;
}

using i64 = long long; // what %lld reads

// What the host's figures say of the sound stream (see the desktop host's Stats): where it
// began, its lead, and each disturbance that moved or cut it on a busy machine.
struct StreamFigures {
    i64 start = -1, lead = -1;
    std::vector<std::pair<i64, i64>> rebased, late_ticks, sound_skips;
};

// The number after "key": in the host's one-line JSON, or -1.
i64 json_number(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atoll(json.c_str() + at + key.size() + 3);
}

// The pairs of "key":[[a,b],...].
std::vector<std::pair<i64, i64>> json_pairs(const std::string& json, const std::string& key) {
    std::vector<std::pair<i64, i64>> out;
    size_t at = json.find("\"" + key + "\":[");
    if (at == std::string::npos) return out;
    const char* p = json.c_str() + at + key.size() + 4;
    i64 a = 0, b = 0;
    int used = 0;
    while (std::sscanf(p, "[%lld,%lld]%n", &a, &b, &used) == 2) {
        out.push_back({a, b});
        p += used;
        if (*p == ',') ++p;
    }
    return out;
}

StreamFigures read_figures(const fs::path& p) {
    std::string json = slurp(p);
    StreamFigures f;
    f.start = json_number(json, "stream_start");
    f.lead = json_number(json, "lead_samples");
    f.rebased = json_pairs(json, "rebased");
    f.late_ticks = json_pairs(json, "late_ticks");
    f.sound_skips = json_pairs(json, "sound_skips");
    return f;
}

// Where the device file holds the start of tick t (before any silence the device played
// while it was still paused), or -1 where some of the tick was skipped or came late.
i64 device_index(const StreamFigures& fig, uint64_t t, uint32_t rate) {
    i64 pos = fig.start + fig.lead + i64(pc::tick_start_sample(t, rate));
    for (const auto& [tick, shift] : fig.rebased)
        if (uint64_t(tick) <= t) pos += shift;
    i64 end = pos + i64(pc::tick_start_sample(t + 1, rate) - pc::tick_start_sample(t, rate));
    for (const auto& [tick, lost] : fig.late_ticks)
        if (uint64_t(tick) == t && lost > 0) return -1;
    i64 index = pos;
    for (const auto& [at, skipped] : fig.sound_skips) {
        if (at + skipped <= pos)
            index -= skipped;
        else if (at < end)
            return -1;
    }
    return index;
}

TEST_F(WindowTest, PictureAndSoundAreThoseOfTheHeadlessRun) {
    const uint64_t kTick = 260; // the game's first block is falling, the level's jingle played
    fs::path demo = write_demo("start.demo", kStartDemo);
    Child kel;
    auto env = window_env(true);
    env["KEL_DESKTOP_STATS"] = (dir / "stats.json").string();
    kel.start({kKel, "--data-dir", (dir / "data").string(), "--play", demo.string(), "--ticks",
               std::to_string(kTick), "--scale", "2"},
              env, dir / "kel.out");
    // A stall such as a busy machine makes, between two of the title's tunes: the schedule
    // starts afresh and the sound device skips what it missed.
    std::this_thread::sleep_for(6900ms);
    kel.signal(SIGSTOP);
    std::this_thread::sleep_for(300ms);
    kel.signal(SIGCONT);
    ASSERT_TRUE(wait_for_file(dir / "held", 60s)) << slurp(dir / "kel.out");
    EXPECT_EQ(slurp(dir / "held"), std::to_string(kTick) + "\n");

    Image window, headless;
    screenshot(false, window);
    kel.signal(SIGTERM);
    EXPECT_EQ(kel.wait_exit(10s), 0) << slurp(dir / "kel.out");
    headless_snapshot(demo, kTick, headless);
    EXPECT_EQ(differing_pixels(window, headless), 0);
    if (HasFailure()) write_ppm(dir / "window-sampled.ppm", window);

    // The device's stream: the same tones at the same ticks, one fixed latency later, but
    // for what a busy machine did to it, which the host reports: a re-based schedule moves
    // the ticks from there on later, a stalled device skips part of the stream, and a tick
    // computed too late is partly not heard.
    std::string cmd = kKel + " --headless --data-dir " + (dir / "data").string() + " --play " +
                      demo.string() + " --ticks " + std::to_string(kTick) + " --wav " +
                      (dir / "headless.wav").string() + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const uint32_t rate = 48000;
    StreamFigures fig = read_figures(dir / "stats.json");
    ASSERT_GE(fig.start, 0) << slurp(dir / "stats.json");
    ASSERT_GE(fig.lead, 0);
    EXPECT_FALSE(fig.rebased.empty()) << "the stall went unseen";
    EXPECT_FALSE(fig.sound_skips.empty()) << "the stall went unheard";
    std::vector<int16_t> want = samples(slurp(dir / "headless.wav"), 44);
    std::vector<int16_t> got = samples(slurp(dir / "device.raw"), 0);

    auto device_at = [&](uint64_t t) { return device_index(fig, t, rate); };
    auto tick_of = [&](size_t sample) {
        uint64_t t = sample * pc::kPitInputHz / (uint64_t(pc::kPitTicksPerBiosTick) * rate);
        while (pc::tick_start_sample(t + 1, rate) <= sample) ++t;
        while (t > 0 && pc::tick_start_sample(t, rate) > sample) --t;
        return t;
    };
    std::vector<size_t> want_on = onsets(want, rate), got_on = onsets(got, rate);
    ASSERT_GE(want_on.size(), 4u);
    ASSERT_FALSE(got_on.empty());

    // A disturbance also moves the wave's phase for the rest of the tone it cuts into and
    // its dying tail, up to the next quiet tick: those are set aside too.
    std::vector<bool> aside(kTick, false);
    bool carrying = false;
    int disturbed = 0;
    for (uint64_t t = 0; t < kTick; ++t) {
        bool rebased_here = false;
        for (const auto& r : fig.rebased) rebased_here |= uint64_t(r.first) == t;
        bool loud =
            sound_of(want, pc::tick_start_sample(t, rate), pc::tick_start_sample(t + 1, rate), rate)
                .loud;
        if (device_at(t) < 0 || rebased_here)
            carrying = true;
        else if (carrying && !loud)
            carrying = false, aside[t] = true;
        aside[t] = aside[t] || carrying;
        disturbed += aside[t];
    }

    // The silence before the stream began is found at the first tone the host played as it
    // should; the whole latency is at most 30 ms.
    i64 prefix = -1;
    for (size_t s : want_on) {
        uint64_t t = tick_of(s);
        if (t >= kTick || aside[t]) continue;
        i64 expected = device_at(t) + i64(s - pc::tick_start_sample(t, rate));
        for (size_t g : got_on) {
            if (i64(g) >= expected - 2) {
                prefix = i64(g) - expected;
                break;
            }
        }
        break;
    }
    ASSERT_GE(prefix, -2) << "no tone where the host put it";
    EXPECT_LE(prefix + fig.start + fig.lead, i64(rate * 30 / 1000)) << "at most 30 ms";

    // Every tone starts where the host put it...
    for (size_t s : want_on) {
        uint64_t t = tick_of(s);
        if (t >= kTick || aside[t]) continue;
        i64 expected = prefix + device_at(t) + i64(s - pc::tick_start_sample(t, rate));
        if (expected >= i64(got.size())) break; // the device stopped with the run
        i64 nearest = -1;
        for (size_t g : got_on)
            if (nearest < 0 || std::llabs(i64(g) - expected) < std::llabs(nearest - expected))
                nearest = i64(g);
        EXPECT_NEAR(nearest, expected, 2) << "tone at headless sample " << s << ", tick " << t;
    }
    // ...and every tick sounds at the pitch it has headless, or is silent as it is there.
    int ticks_compared = 0;
    std::string wrong;
    for (uint64_t t = 0; t < kTick; ++t) {
        if (aside[t]) continue;
        size_t from = pc::tick_start_sample(t, rate), to = pc::tick_start_sample(t + 1, rate);
        size_t edge = (to - from) / 10;
        size_t got_from = size_t(prefix + device_at(t)) + edge,
               got_to = got_from + (to - from) - 2 * edge;
        from += edge, to -= edge;
        if (got_to > got.size()) break; // the device stopped with the run
        Sound w = sound_of(want, from, to, rate);
        Sound g = sound_of(got, got_from, got_to, rate);
        ++ticks_compared;
        if (w.loud != g.loud || std::abs(g.hz - w.hz) > w.hz * 0.005)
            wrong += " tick " + std::to_string(t) + ": " + (g.loud ? "" : "silent, ") +
                     std::to_string(g.hz) + " Hz, not " + (w.loud ? "" : "silent, ") +
                     std::to_string(w.hz) + " Hz;";
    }
    EXPECT_GE(ticks_compared + disturbed, int(kTick) - 2);
    EXPECT_GE(ticks_compared, int(kTick) / 2) << "too busy a machine to tell";
    EXPECT_EQ(wrong, "");
    if (disturbed || !fig.rebased.empty())
        std::printf("note: %zu re-bases, %zu sound skips, %zu late ticks; %d ticks set aside\n",
                    fig.rebased.size(), fig.sound_skips.size(), fig.late_ticks.size(), disturbed);
}

// Both ways of presenting (two passes on a GPU, or enlarged on the CPU for a renderer that
// draws in software) show the headless picture at every pixel centre, at 4:3 sizes and with
// square pixels at a whole multiple and between two, with the GL renderer and SDL's own.
TEST_F(WindowTest, EveryPresentPathShowsTheHeadlessPictureAtEverySize) {
    const uint64_t kTick = 40; // the credits: fine letters on black, colours fading in
    fs::path demo = write_demo("credits.demo", "kel-demo 1\nseed 7\n");
    Image headless;
    headless_snapshot(demo, kTick, headless);
    struct Case {
        const char* path;
        const char* renderer;
        std::vector<std::string> args;
        bool square_pixels;
    };
    const Case cases[] = {
        {"cpu", "opengl", {"--scale", "3"}, false},
        {"cpu", "software", {"--scale", "2"}, false},
        {"cpu", "opengl", {"--scale", "2", "--square-pixels"}, true},
        {"two-passes", "opengl", {"--scale", "3"}, false},
        {"two-passes", "software", {"--scale", "2", "--square-pixels"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.renderer + " " + c.args[1] +
                     (c.square_pixels ? " square" : ""));
        fs::remove(dir / "held");
        auto env = window_env();
        env["KEL_PRESENT_PATH"] = c.path;
        env["SDL_RENDER_DRIVER"] = c.renderer;
        env["KEL_DESKTOP_STATS"] = (dir / "stats.json").string();
        std::vector<std::string> argv = {
            kKel,          "--data-dir", (dir / "data").string(), "--play",
            demo.string(), "--ticks",    std::to_string(kTick)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Child kel;
        kel.start(argv, env, dir / "kel.out");
        ASSERT_TRUE(wait_for_file(dir / "held", 60s)) << slurp(dir / "kel.out");
        Image window;
        screenshot(c.square_pixels, window);
        kel.signal(SIGTERM);
        EXPECT_EQ(kel.wait_exit(10s), 0) << slurp(dir / "kel.out");
        std::string stats = slurp(dir / "stats.json");
        EXPECT_NE(stats.find(std::string("\"renderer\":\"") + c.renderer), std::string::npos)
            << stats;
        EXPECT_EQ(differing_pixels(window, headless), 0);
        if (HasFailure()) write_ppm(dir / (std::string("window-") + c.path + ".ppm"), window);
    }
}

// The sound never waits for the picture: with every 50th present taking 80 ms longer, a
// game played to SDL's disk driver keeps the wall clock's pace, has no gap, no late tick
// and no re-base, and the device's stream is the headless WAV sample for sample after its
// leading silence; the output latency is at most 30 ms. KEL_SOUND_TICKS and KEL_SOUND_DEMO
// play longer, another demo (make bench plays ten minutes).
TEST_F(WindowTest, SlowPresentsNeverHoldUpTheSound) {
    const char* ticks_env = std::getenv("KEL_SOUND_TICKS");
    const char* demo_env = std::getenv("KEL_SOUND_DEMO");
    const uint64_t kTicks = ticks_env ? std::strtoull(ticks_env, nullptr, 10) : 400;
    // The title's tunes, then the game's first blocks with the background's animation.
    fs::path demo = demo_env ? fs::path(demo_env) : write_demo("start.demo", kStartDemo);
    auto env = window_env(true);
    env["KEL_HOLD_WINDOW"] = "";
    env["KEL_SLOW_PRESENT"] = "80/50";
    env["KEL_DESKTOP_STATS"] = (dir / "stats.json").string();
    // The headless run starts from the same table: a game that ends writes it.
    fs::copy(dir / "data", dir / "headless-data");
    Child kel;
    kel.start({kKel, "--data-dir", (dir / "data").string(), "--play", demo.string(), "--ticks",
               std::to_string(kTicks), "--scale", "4"},
              env, dir / "kel.out");
    const auto limit = std::chrono::milliseconds(kTicks * 55 * 2 + 30000);
    const int status = kel.wait_exit(limit);
    ASSERT_TRUE(status == 0 || status == 1) << status << slurp(dir / "kel.out"); // 1: game over

    std::string stats = slurp(dir / "stats.json");
    StreamFigures fig = read_figures(dir / "stats.json");
    EXPECT_TRUE(fig.rebased.empty()) << stats;
    EXPECT_TRUE(fig.late_ticks.empty()) << stats;
    EXPECT_TRUE(fig.sound_skips.empty()) << stats;
    EXPECT_GE(json_number(stats, "presents"), 50) << "no present was slowed";
    const uint32_t rate = 48000;
    const i64 kDeviceBuffer = 240;
    EXPECT_LE(fig.lead + kDeviceBuffer, i64(rate * 30 / 1000)) << "at most 30 ms";
    // Whatever the disk driver's own pace, every tick's sound was handed over within the
    // latency: a device on time would never have waited for it.
    const i64 latest_us = json_number(stats, "latest_sound_us");
    EXPECT_LT(latest_us, fig.lead * 1000000 / rate) << stats;
    // The game's pace: its last tick began when the wall clock says it should have.
    const uint64_t last_tick = uint64_t(json_number(stats, "ticks") - 1);
    const double due_s = double(last_tick) * pc::kPitTicksPerBiosTick / pc::kPitInputHz;
    const double began_s = double(json_number(stats, "last_tick_us")) * 1e-6;
    EXPECT_NEAR(began_s / due_s, 1.0, 0.005) << began_s << " s for " << due_s << " s of ticks";

    std::string cmd = kKel + " --headless --data-dir " + (dir / "headless-data").string() +
                      " --play " + demo.string() + " --ticks " + std::to_string(kTicks) +
                      " --wav " + (dir / "headless.wav").string() + " > /dev/null";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == status) << "not the same run";
    std::vector<int16_t> want = samples(slurp(dir / "headless.wav"), 44);
    std::vector<int16_t> got = samples(slurp(dir / "device.raw"), 0);
    auto first_sound = [](const std::vector<int16_t>& v) {
        return size_t(std::find_if(v.begin(), v.end(), [](int16_t x) { return x != 0; }) -
                      v.begin());
    };
    ASSERT_LT(first_sound(want), want.size());
    ASSERT_GE(first_sound(got), first_sound(want));
    const size_t offset = first_sound(got) - first_sound(want);
    // SDL's disk driver plays a little slower than the wall clock: at the end of the run it
    // is behind, and what it has not played when the program ends is not in its file.
    const size_t compared = std::min(want.size(), got.size() - offset);
    EXPECT_GE(compared, want.size() / 2) << "too little played to tell";
    size_t differ = 0, first_differ = 0;
    for (size_t i = 0; i < compared; ++i)
        if (got[offset + i] != want[i] && !differ++) first_differ = i;
    EXPECT_EQ(differ, 0u) << "first at headless sample " << first_differ << " (tick about "
                          << first_differ * 1193180 / (65536ull * rate) << ")";
    std::printf("note: %zu of %zu samples played and compared, %zu differing; %lld presents;"
                " sound handed over at most %lld us after its tick was due; latency %lld us;"
                " %zu re-bases, %zu late ticks, %zu sound skips; pace %.5f of the wall clock\n",
                compared, want.size(), differ, (long long)json_number(stats, "presents"),
                (long long)latest_us, (long long)((fig.lead + kDeviceBuffer) * 1000000 / rate),
                fig.rebased.size(), fig.late_ticks.size(), fig.sound_skips.size(), due_s / began_s);
}

TEST_F(WindowTest, KeysTypedIntoTheWindowMoveTheBlock) {
    const uint64_t kTick = 330;
    fs::path demo = write_demo("start.demo", kStartDemo);
    fs::path recorded = dir / "played.demo";
    // The player's pictures folder, as xdg-user-dirs names it; in its kel/ folder, names
    // left there, a link to another file and a link to nowhere, which F12 must neither
    // write through nor take.
    fs::create_directories(dir / "home" / ".config");
    std::ofstream(dir / "home" / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    const fs::path pictures = dir / "home" / "Bilder" / "kel";
    fs::create_directories(pictures);
    std::ofstream(dir / "victim.txt") << "victim";
    fs::create_symlink(dir / "victim.txt", pictures / "kel-0001.png");
    fs::create_symlink(dir / "nowhere.png", pictures / "kel-0002.png");
    Child kel;
    kel.start({kKel, "--data-dir", (dir / "data").string(), "--play", demo.string(), "--record",
               recorded.string(), "--ticks", std::to_string(kTick), "--scale", "3",
               "--square-pixels"},
              window_env(), dir / "kel.out", dir);
    // The game starts 11.4 s in (tick 208) and this run ends 18.2 s in: type in between.
    std::this_thread::sleep_for(13500ms);
    ASSERT_TRUE(type_into_window("key --delay 120 Left Left F12 Left"));
    std::this_thread::sleep_for(300ms);
    const std::string title = window_title();
    ASSERT_TRUE(wait_for_file(dir / "held", 30s)) << slurp(dir / "kel.out");
    Image window;
    screenshot(true, window);
    kel.signal(SIGTERM);
    EXPECT_EQ(kel.wait_exit(10s), 0);

    // The keys entered the game as the arrows, and only they: F12 stays with the host.
    std::string rec = slurp(recorded);
    std::vector<uint64_t> lefts = ticks_of(rec, "Left");
    ASSERT_EQ(lefts.size(), 3u) << rec;
    EXPECT_EQ(rec.find("F12"), std::string::npos) << rec;

    // The window shows exactly what a headless replay of the recording shows, and that is
    // not what the demo alone leads to: the block has moved.
    Image replayed, unmoved;
    headless_snapshot(recorded, kTick, replayed);
    EXPECT_EQ(differing_pixels(window, replayed), 0);
    headless_snapshot(demo, kTick, unmoved);
    EXPECT_GT(differing_pixels(replayed, unmoved), 0);

    // F12 saved the picture as a new file under the first free name and said so, on
    // standard output and in the title.
    const fs::path shot = pictures / "kel-0003.png";
    std::string out = slurp(dir / "kel.out");
    EXPECT_NE(out.find(shot.string() + "\n"), std::string::npos) << out;
    EXPECT_EQ(title, "KEL - screenshot ~/Bilder/kel/kel-0003.png");
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(shot)));
    EXPECT_EQ(slurp(dir / "victim.txt"), "victim");
    EXPECT_FALSE(fs::exists(dir / "nowhere.png"));
    // It is the picture of a tick between the second Left and the third, each pixel made
    // 5 x 5 (square pixels here): every block of it one colour, that of the pixel.
    Image saved;
    ASSERT_TRUE(to_ppm(shot, "png:", dir / "shot.ppm"));
    ASSERT_TRUE(read_ppm(dir / "shot.ppm", saved));
    ASSERT_EQ(saved.w, 1600);
    ASSERT_EQ(saved.h, 1000);
    Image corners, far_corners;
    corners.w = far_corners.w = pc::kScreenWidth;
    corners.h = far_corners.h = pc::kScreenHeight;
    for (int y = 0; y < pc::kScreenHeight; ++y) {
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const uint8_t* a = saved.at(5 * x, 5 * y);
            const uint8_t* b = saved.at(5 * x + 4, 5 * y + 4);
            corners.rgb.insert(corners.rgb.end(), a, a + 3);
            far_corners.rgb.insert(far_corners.rgb.end(), b, b + 3);
        }
    }
    EXPECT_EQ(differing_pixels(corners, far_corners), 0);
    bool matched = false;
    for (uint64_t t = lefts[1]; t <= lefts[2] && !matched; ++t) {
        Image at;
        headless_snapshot(recorded, t, at);
        matched = differing_pixels(corners, at) == 0;
    }
    EXPECT_TRUE(matched) << "the screenshot is the picture of no tick from " << lefts[1] << " to "
                         << lefts[2];
}

// On an X server with no window manager (as here) nobody carries out a fullscreen request:
// the window used to keep its first size while the picture was laid out for the whole
// screen, a crop. It covers the screen itself, with the picture the headless run shows.
TEST_F(WindowTest, FullscreenWithoutAWindowManagerFillsTheScreen) {
    const uint64_t kTick = 260;
    fs::path demo = write_demo("start.demo", kStartDemo);
    Child kel;
    kel.start({kKel, "--data-dir", (dir / "data").string(), "--play", demo.string(), "--ticks",
               std::to_string(kTick), "--fullscreen"},
              window_env(), dir / "kel.out");
    ASSERT_TRUE(wait_for_file(dir / "held", 60s)) << slurp(dir / "kel.out");
    Image screen, headless;
    screenshot(false, screen, true);
    kel.signal(SIGTERM);
    EXPECT_EQ(kel.wait_exit(10s), 0) << slurp(dir / "kel.out");
    headless_snapshot(demo, kTick, headless);
    EXPECT_EQ(differing_pixels(screen, headless), 0) << "of " << pc::kVramBytes;
    if (HasFailure()) write_ppm(dir / "screen-sampled.ppm", screen);
}

// A key held for two seconds, as a player holds it: the host's own repeats, like a PC
// keyboard's, 500 ms after the press and then 10.9 a second, each entered at the start of
// a tick (65536 / 1193180 s = 54.9 ms). Repeats are due at 500 + 91.74 k ms, the 17th (k =
// 16) at 1967.9 ms and an 18th at 2059.6 ms: with the press the count is 18 for any hold
// the host sees as 1968 to 2059 ms. A loaded machine delays the press or the release on
// their way through xdotool, the X server and the event queue by tens of milliseconds, so
// a count one either side is taken; the desktop's rate would give twice as many.
TEST_F(WindowTest, AKeyHeldRepeatsAsAPcKeyboardDoes) {
    const uint64_t kTick = 340;
    const uint32_t kRate = 48000;
    fs::path demo = write_demo("start.demo", kStartDemo);
    struct Run {
        const char* mode;
        std::vector<uint64_t> lefts;
        StreamFigures figures;
    } runs[] = {{"pc", {}, {}}, {"system", {}, {}}};
    for (Run& run : runs) {
        SCOPED_TRACE(run.mode);
        fs::path recorded = dir / (std::string(run.mode) + ".demo");
        fs::remove(dir / "held");
        Child kel;
        auto env = window_env();
        env["KEL_DESKTOP_STATS"] = (dir / "stats.json").string();
        // Without a sound device the wall clock keeps the ticks' time, so the tick an entry
        // came at tells when it came (the stream of SDL's stand-in devices runs slow).
        env["SDL_AUDIODRIVER"] = "none";
        kel.start({kKel, "--data-dir", (dir / "data").string(), "--play", demo.string(), "--record",
                   recorded.string(), "--ticks", std::to_string(kTick), "--key-repeat", run.mode},
                  env, dir / "kel.out");
        // The game starts 11.4 s in (tick 208) and this run ends 18.7 s in.
        std::this_thread::sleep_for(13000ms);
        ASSERT_TRUE(type_into_window("keydown Left sleep 2 keyup Left"));
        ASSERT_TRUE(wait_for_file(dir / "held", 30s)) << slurp(dir / "kel.out");
        // What the repeats did in the window is what the recording replays headless.
        Image window, replayed;
        screenshot(false, window);
        headless_snapshot(recorded, kTick, replayed);
        EXPECT_EQ(differing_pixels(window, replayed), 0);
        kel.signal(SIGTERM);
        EXPECT_EQ(kel.wait_exit(10s), 0);
        run.lefts = ticks_of(slurp(recorded), "Left");
        run.figures = read_figures(dir / "stats.json");
    }

    const std::vector<uint64_t>& pc = runs[0].lefts;
    ASSERT_GE(pc.size(), 17u);
    EXPECT_LE(pc.size(), 19u);
    // When each entry came, in milliseconds of the host's clock: the start of its tick,
    // moved by every re-base of the schedule (a busy machine) at or before it.
    auto ms_of = [&](uint64_t t) {
        i64 at = i64(pc::tick_start_sample(t, kRate));
        for (const auto& [tick, shift] : runs[0].figures.rebased)
            if (uint64_t(tick) <= t) at += shift;
        return double(at) * 1000 / kRate;
    };
    // The first repeat 500 ms after the press, the others 91.7 ms apart, each to within
    // the tick it waited for.
    const double tick_ms = 65536.0 * 1000 / pc::kPitInputHz;
    EXPECT_NEAR(ms_of(pc[1]) - ms_of(pc[0]), 500, tick_ms);
    EXPECT_NEAR(ms_of(pc.back()) - ms_of(pc[1]), double(pc.size() - 2) * 91.743, tick_ms);
    // The desktop's own repeats (Xvfb's: 660 ms, then 25 a second) when asked for.
    EXPECT_GE(runs[1].lefts.size(), 30u);
    if (!runs[0].figures.rebased.empty())
        std::printf("note: %zu re-bases while the key was held\n", runs[0].figures.rebased.size());
}

// The host's keys act on the window and the sound and never reach the game; the title says
// what they did, and that the game stands still while the window has no focus.
TEST_F(WindowTest, HostKeysNeverReachTheGameAndTheTitleSaysWhatTheyDid) {
    const uint64_t kTick = 250;
    fs::path demo = write_demo("start.demo", kStartDemo);
    fs::path recorded = dir / "played.demo", trace = dir / "trace.jsonl";
    auto env = window_env(true);
    env["KEL_DESKTOP_STATS"] = (dir / "stats.json").string();
    Child kel;
    kel.start({kKel, "--data-dir", (dir / "data").string(), "--play", demo.string(), "--record",
               recorded.string(), "--trace", trace.string(), "--ticks", std::to_string(kTick),
               "--mute"},
              env, dir / "kel.out");
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(window_title(), "KEL - sound off");
    // After the demo's last key (tick 70, 3.8 s), between the title's first tune (ticks 59
    // to 73) and its second (from tick 105), the sound comes on; F3 is a key of the game.
    std::this_thread::sleep_for(2800ms);
    ASSERT_TRUE(type_into_window("key F4"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window_title(), "KEL");
    ASSERT_TRUE(type_into_window("key --delay 100 F6 F6 F5 F3"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window_title(), "KEL - volume 60%");
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(window_title(), "KEL") << "the volume is shown for a while";
    ASSERT_TRUE(type_into_window("key --delay 300 F11 F11"));
    // Another window takes the focus (the root window here, with no window manager).
    const std::string root = x("xdotool search --maxdepth 0 --name ''");
    ASSERT_EQ(std::system(x("xdotool windowfocus $(" + root + ")").c_str()), 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(window_title(), "KEL - suspended while the window has no focus");
    ASSERT_TRUE(type_into_window("key F4"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window_title(), "KEL - sound off");
    ASSERT_TRUE(wait_for_file(dir / "held", 30s)) << slurp(dir / "kel.out");
    kel.signal(SIGTERM);
    EXPECT_EQ(kel.wait_exit(10s), 0);

    // Of all the keys typed, only F3 entered the game.
    std::string rec = slurp(recorded);
    EXPECT_EQ(ticks_of(rec, "F3").size(), 1u) << rec;
    for (const char* host_key : {"F4", "F5", "F6", "F11", "F12"})
        EXPECT_EQ(rec.find(std::string(" ") + host_key), std::string::npos) << host_key;
    std::string t = slurp(trace);
    EXPECT_NE(t.find("\"code\":61"), std::string::npos) << "F3 was read";
    for (int code : {62, 63, 64})
        EXPECT_EQ(t.find("\"code\":" + std::to_string(code) + "}"), std::string::npos) << code;

    // Silent while muted, heard once the sound is on: the device's stream at the title's
    // first tune and at its second.
    const uint32_t rate = 48000;
    StreamFigures fig = read_figures(dir / "stats.json");
    std::vector<int16_t> got = samples(slurp(dir / "device.raw"), 0);
    auto peak = [&](uint64_t from_tick, uint64_t to_tick) {
        int p = 0;
        for (uint64_t tick = from_tick; tick < to_tick; ++tick) {
            i64 at = device_index(fig, tick, rate);
            if (at < 0) continue;
            i64 end =
                at + i64(pc::tick_start_sample(tick + 1, rate) - pc::tick_start_sample(tick, rate));
            for (i64 i = at; i < end && i < i64(got.size()); ++i)
                p = std::max(p, std::abs(int(got[size_t(i)])));
        }
        return p;
    };
    EXPECT_LT(peak(55, 80), kLoud);
    EXPECT_GE(peak(100, 125), kLoud);
}

// Integer scaling: every pixel of the picture is fx x fy pixels of the window, whole
// numbers, the largest that fit, and the rest of the window is black. Checked at every
// pixel of the window against the headless picture: in a window of 960x720 (3 x 3, the
// nearest to 4:3 that fits, 960x600) and on the whole 1280x1024 screen (4 x 5, 1280x1000),
// one on each way of presenting (the GPU's two passes, the CPU's enlargement).
TEST_F(WindowTest, IntegerScalingShowsWholePixelsAndBlackAround) {
    const uint64_t kTick = 230;
    fs::path demo = write_demo("start.demo", kStartDemo);
    Image headless;
    headless_snapshot(demo, kTick, headless);
    struct Run {
        std::vector<std::string> args;
        const char* present_path;
        desktop::Rect want;
        int fx, fy;
    } runs[] = {
        {{"--scale", "3"}, "two-passes", {0, 60, 960, 600}, 3, 3},
        {{"--fullscreen"}, "cpu", {0, 12, 1280, 1000}, 4, 5},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.args[0]);
        fs::remove(dir / "held");
        std::vector<std::string> argv = {
            kKel,          "--data-dir", (dir / "data").string(), "--play",
            demo.string(), "--ticks",    std::to_string(kTick),   "--scaling",
            "integer"};
        argv.insert(argv.end(), run.args.begin(), run.args.end());
        auto env = window_env();
        env["KEL_PRESENT_PATH"] = run.present_path;
        Child kel;
        kel.start(argv, env, dir / "kel.out");
        ASSERT_TRUE(wait_for_file(dir / "held", 60s)) << slurp(dir / "kel.out");
        Image win;
        grab_window(win, run.args[0] == "--fullscreen");
        kel.signal(SIGTERM);
        EXPECT_EQ(kel.wait_exit(10s), 0) << slurp(dir / "kel.out");
        ASSERT_FALSE(HasFatalFailure());
        const desktop::Rect r = desktop::fit_picture(win.w, win.h, false, host::Scaling::Integer);
        EXPECT_EQ(r.x, run.want.x);
        EXPECT_EQ(r.y, run.want.y);
        EXPECT_EQ(r.w, run.want.w);
        EXPECT_EQ(r.h, run.want.h);
        EXPECT_EQ(r.w, pc::kScreenWidth * run.fx);
        EXPECT_EQ(r.h, pc::kScreenHeight * run.fy);
        int wrong = 0, black_border = 0;
        const uint8_t black[3] = {0, 0, 0};
        for (int y = 0; y < win.h; ++y) {
            for (int x = 0; x < win.w; ++x) {
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                const uint8_t* want =
                    inside ? headless.at((x - r.x) / run.fx, (y - r.y) / run.fy) : black;
                wrong += std::memcmp(win.at(x, y), want, 3) != 0;
                black_border += !inside;
            }
        }
        EXPECT_EQ(wrong, 0) << "of " << win.w * win.h << " pixels";
        EXPECT_GT(black_border, 0);
        if (HasFailure()) write_ppm(dir / "integer-window.ppm", win);
    }
}

// The settings file: made on the first start with every setting at its default, read at the
// next (a broken line named once, the rest applied), the command line winning for its run,
// and what the player changed in play written back, and only that.
TEST_F(WindowTest, SettingsAreReadAndWhatThePlayerChangesIsRemembered) {
    const fs::path file = dir / "home" / ".config" / "kel" / host::kSettingsFileName;
    auto env = window_env();
    env["KEL_HOLD_WINDOW"] = "";
    auto run = [&](std::vector<std::string> args, const std::string& keys, std::string* seen) {
        std::vector<std::string> argv = {
            kKel, "--data-dir", (dir / "data").string(), "--seed", "7", "--ticks", "110"};
        argv.insert(argv.end(), args.begin(), args.end());
        Child kel;
        kel.start(argv, env, dir / "kel.out");
        std::this_thread::sleep_for(2500ms);
        if (seen) *seen = window_geometry();
        if (!keys.empty()) {
            EXPECT_TRUE(type_into_window(keys));
        }
        std::this_thread::sleep_for(300ms);
        if (seen) *seen += " " + window_title();
        if (!keys.empty() && seen) *seen += " " + window_geometry();
        EXPECT_EQ(kel.wait_exit(20s), 0) << slurp(dir / "kel.out");
        return slurp(dir / "kel.out");
    };

    // The first start makes the file, every setting at its default.
    std::string out = run({}, "", nullptr);
    ASSERT_TRUE(fs::exists(file)) << out;
    EXPECT_EQ(slurp(file), host::settings_text(host::Options{}));

    // The player edits it: a comment, a scale, a volume, and a line the game cannot read.
    std::ofstream(file, std::ios::app) << "# my own note\nwindow_scale 2\nvolume 30\nvolume loud\n";
    const size_t broken_line =
        size_t(std::count(std::istreambuf_iterator<char>(std::ifstream(file).rdbuf()), {}, '\n'));
    std::string seen;
    out = run({}, "key --delay 200 F6 F11", &seen);
    // The window as the file has it; the volume from the file, one step up; fullscreen.
    EXPECT_EQ(seen, "640x480 KEL - volume 40% 1280x1024");
    const std::string warning = "line " + std::to_string(broken_line) +
                                ": volume takes 0-100: not a number from 0 to "
                                "100: volume loud (the line is left out)";
    EXPECT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(out.find(warning), out.rfind(warning)) << "warned once";
    std::string text = slurp(file);
    EXPECT_NE(text.find("\nfullscreen yes\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# my own note\nwindow_scale 2\nvolume 30\nvolume 40\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nwindow_size auto\n"), std::string::npos) << "fullscreen is no size";

    // The command line wins for its run and is not remembered; leaving fullscreen is.
    out = run({"--scale", "3", "--volume", "80", "--mute"}, "key F11", &seen);
    EXPECT_EQ(seen, "1280x1024 KEL - sound off 960x720");
    text = slurp(file);
    EXPECT_NE(text.find("\nfullscreen no\n"), std::string::npos) << text;
    EXPECT_NE(text.find("window_scale 2\nvolume 30\nvolume 40\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nmute no\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nwindow_size auto\n"), std::string::npos) << text;
    std::vector<std::string> warnings;
    host::Options o;
    host::apply_settings(text, "", o, warnings);
    EXPECT_EQ(warnings.size(), 0u) << "the broken line took the change\n" << text;

    // A window the player resized opens at that size next time.
    run({}, "windowsize 800 650", &seen);
    EXPECT_EQ(seen, "640x480 KEL 800x650");
    EXPECT_NE(slurp(file).find("\nwindow_size 800x650\n"), std::string::npos) << slurp(file);
    run({}, "", &seen);
    EXPECT_EQ(seen, "800x650 KEL");
}

TEST_F(WindowTest, ClosingOrSignallingEndsTheGameTheWayQDoes) {
    // SDL takes interrupt and terminate; the host takes a terminal's hang-up and quit.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        fs::path trace = dir / ("trace-" + std::to_string(sig) + ".jsonl");
        auto env = window_env();
        env["KEL_HOLD_WINDOW"] = "";
        Child kel;
        kel.start(
            {kKel, "--data-dir", (dir / "data").string(), "--seed", "7", "--trace", trace.string()},
            env, dir / "kel.out");
        std::this_thread::sleep_for(2500ms); // well into the credits
        kel.signal(sig);
        EXPECT_EQ(kel.wait_exit(10s), 1) << "signal " << sig;
        std::string t = slurp(trace);
        // Text mode, the table written, status 1: the game's own way out.
        size_t text = t.find("\"mode\":\"text\"");
        size_t write = t.find("\"event\":\"write\",\"file\":\"hiscores.kel\"");
        size_t exit = t.find("\"event\":\"exit\",\"status\":1");
        EXPECT_NE(text, std::string::npos) << t;
        EXPECT_NE(write, std::string::npos) << t;
        EXPECT_NE(exit, std::string::npos) << t;
        EXPECT_TRUE(text < write && write < exit) << t;
    }
}

// A short game on seed 5: the credits and the attract loop skipped, six blocks dropped
// straight down the middle until the well's entry is taken (200 points), the name W saved
// at tick 305, Space leaving the table at 340.
std::string short_game_demo() {
    std::string text = "kel-demo 1\nseed 5\n5 Space\n70 Space\n";
    for (int block = 0; block < 6; ++block)
        for (int i = 0; i < 10; ++i) text += std::to_string(209 + 3 * block) + " Down\n";
    return text + "300 W\n305 Enter\n340 Space\n";
}

// A table whose rows are all blank, where any score takes row 1.
std::string blank_table() {
    std::string t = {char(0x31), char(0x4B), 0, 0};
    for (int row = 0; row < 10; ++row) {
        for (int k = 0; k < 10; ++k) t += {char(0x45), char(0x4B)};
        t += std::string(6, '\0');
    }
    return t;
}

TEST_F(WindowTest, AWatchedReplayPlaysInTheWindowAsItPlaysHeadless) {
    std::ofstream(dir / "data" / "hiscores.kel", std::ios::binary) << blank_table();
    fs::path demo = write_demo("short.demo", short_game_demo());
    const std::string data = (dir / "data").string();
    ASSERT_EQ(std::system((kKel + " --headless --data-dir " + data + " --play " + demo.string() +
                           " > /dev/null")
                              .c_str()),
              1 << 8);
    const std::string table = slurp(dir / "data" / "hiscores.kel");
    const uint64_t kTick = 320; // the table, with W in row 1
    Image headless;
    {
        fs::path png = dir / "watched.png";
        ASSERT_EQ(std::system((kKel + " --headless --data-dir " + data + " --watch 1 --ticks " +
                               std::to_string(kTick) + " --trace " + (dir / "h.jsonl").string() +
                               " --snapshot " + std::to_string(kTick) + ":" + png.string() +
                               " > /dev/null")
                                  .c_str()),
                  0);
        ASSERT_TRUE(to_ppm(png, "png:", dir / "watched.ppm"));
        ASSERT_TRUE(read_ppm(dir / "watched.ppm", headless));
    }

    Child kel;
    kel.start({kKel, "--data-dir", data, "--watch", "1", "--ticks", std::to_string(kTick),
               "--trace", (dir / "w.jsonl").string()},
              window_env(), dir / "kel.out");
    ASSERT_TRUE(wait_for_file(dir / "held", 60s)) << slurp(dir / "kel.out");
    Image window;
    screenshot(false, window);
    kel.signal(SIGTERM);
    EXPECT_EQ(kel.wait_exit(10s), 0) << "the replay matched its row";
    // Checked before it was shown, then played in the window tick for tick as headless.
    EXPECT_NE(slurp(dir / "kel.out")
                  .find("kel: the replay of row 1 matches the table: W, level "
                        "1, 200 points\n"),
              std::string::npos)
        << slurp(dir / "kel.out");
    EXPECT_EQ(slurp(dir / "w.jsonl"), slurp(dir / "h.jsonl"));
    EXPECT_EQ(differing_pixels(window, headless), 0);
    if (HasFailure()) write_ppm(dir / "window.ppm", window);
    EXPECT_EQ(slurp(dir / "data" / "hiscores.kel"), table) << "the player's table is untouched";
}

TEST_F(WindowTest, WithoutAnyDisplayItSaysSoAndEnds) {
    Child kel;
    auto env = window_env();
    env["DISPLAY"] = ":65000"; // no such server
    kel.start({kKel, "--data-dir", (dir / "data").string()}, env, dir / "kel.out");
    EXPECT_EQ(kel.wait_exit(20s), 1);
    // The game's own message, after one line on standard error that says why.
    std::string out = slurp(dir / "kel.out");
    const std::string message = "\aRequires a VGA monitor to play.";
    ASSERT_GE(out.size(), message.size());
    EXPECT_EQ(out.substr(out.size() - message.size()), message);
    EXPECT_EQ(out.rfind("kel: cannot open a window: ", 0), 0u) << out;
}

// With no display at all (as a player's session over ssh, or a service, has), and nothing
// set for SDL, SDL used to fall back to its offscreen driver and the game ran unseen for
// ever. The game starts as always (a missing data file says so first) and then says it
// needs a monitor, with status 1. Naming the offscreen driver still gets it.
TEST(NoScreen, WithNoDisplayTheGameSaysSoWhereItLeavesTextMode) {
    const fs::path dir = fs::temp_directory_path() / ("kel-no-screen-" + std::to_string(getpid()));
    struct Case {
        const char* what;
        std::string display; // empty: unset
        std::string driver;  // SDL_VIDEODRIVER; empty: unset
        const char* missing; // a data file taken away, or null
        int status;
        std::string ends_with;
    } cases[] = {
        {"no DISPLAY", "", "", nullptr, 1, "\aRequires a VGA monitor to play."},
        {"a DISPLAY where no server runs", ":65000", "", nullptr, 1,
         "\aRequires a VGA monitor to play."},
        {"no DISPLAY and no plate.kel", "", "", "plate.kel", 1, "\aFile PLATE.KEL not found!"},
        {"no DISPLAY and no hiscores.kel", "", "", "hiscores.kel", 1,
         "\aFile HISCORES.KEL not found!"},
        {"the offscreen driver asked for", "", "offscreen", nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* f : {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"})
            if (!c.missing || std::strcmp(f, c.missing) != 0)
                fs::copy_file(fs::path(kData) / f, dir / f);
        Child kel;
        kel.start({kKel, "--data-dir", dir.string(), "--mute", "--ticks", "20"},
                  {{"DISPLAY", c.display},
                   {"WAYLAND_DISPLAY", ""},
                   {"SDL_VIDEODRIVER", c.driver},
                   {"KEL_NO_MESSAGE_BOX", "1"},
                   {"KEL_HOLD_WINDOW", ""}},
                  dir / "kel.out");
        EXPECT_EQ(kel.wait_exit(20s), c.status) << "-1: it ran on unseen";
        const std::string out = slurp(dir / "kel.out");
        ASSERT_GE(out.size(), c.ends_with.size()) << out;
        EXPECT_EQ(out.substr(out.size() - c.ends_with.size()), c.ends_with) << out;
        if (c.missing) {
            EXPECT_EQ(out.find("Requires a VGA"), std::string::npos) << out;
        } else if (c.status == 1) {
            EXPECT_NE(out.find("kel: cannot open a window: "), std::string::npos) << out;
        }
    }
    fs::remove_all(dir);
}

} // namespace
