// Previews of the game's screens, taken from the game itself: it runs headless on the virtual
// PC in this process, from power-on, with the data files to judge held in memory, and the
// picture is the frame buffer and DAC at the end of the moment's tick, as a snapshot has it.
#include "kelasset.h"

#include <string_view>

#include "game/game.h"
#include "game/state.h"
#include "machine/machine.h"
#include "platform/host/session.h"

namespace kelasset {

namespace {

constexpr uint32_t kPreviewSeed = 4660;
constexpr int kMaxTicks = 100000;

// Ticks at which the screens first show, seen from power-on. With no key, the logo is built
// by tick 512 and the attract loop turns to the table at 603.
constexpr uint64_t kTitleTick = 512;
constexpr uint64_t kTableTick = 603;
// A game started at once: a key ends the credits, a second one waits in the buffer and
// ends the attract loop as it begins; the first turn starts at tick 216. Each block is then
// steered to a column and pressed down to the heap, one every 20 ticks, so that the well
// fills with every colour; by tick 400 nine have landed.
constexpr uint64_t kFirstTurnTick = 216;
constexpr uint64_t kTicksPerBlock = 20;
constexpr uint64_t kPlayTick = 400;
constexpr const char* kBlockMoves[] = {"Left Left",   "Right Right", "Left", "Right", "",
                                       "Left Left",   "Right Right", "Left", "Right", "Left Left",
                                       "Right Right", "Left",        "Right"};
constexpr int kPressesToLand = 11; // ten rows down, and one more that lands it

std::string play_demo() {
    std::string demo = "5 x\n5 Space\n";
    uint64_t tick = kFirstTurnTick;
    for (std::string_view moves : kBlockMoves) {
        const std::string at = std::to_string(tick) + " ";
        while (!moves.empty()) {
            const size_t space = moves.find(' ');
            demo += at + std::string(moves.substr(0, space)) + "\n";
            moves.remove_prefix(space == moves.npos ? moves.size() : space + 1);
        }
        for (int k = 0; k < kPressesToLand; ++k) demo += at + "P\n";
        tick += kTicksPerBlock;
    }
    return demo;
}

// Runs the game and keeps the picture at the end of one tick, then stops the run.
class PreviewHost : public host::Session {
  public:
    PreviewHost(const host::Options& options, host::Demo demo, uint64_t tick)
        : Session(options), tick_(tick) {
        demo_ = std::move(demo);
    }
    void console_write(pc::Machine& m, const char* text) override {
        (void)m;
        console += text;
    }

    bool reached = false, taken = false;
    DacImage picture;
    std::string console;

  protected:
    // The end of a tick, where a snapshot is taken.
    void present(pc::Machine& m) override {
        if (m.tick() == tick_) {
            reached = true;
            taken = m.graphics_mode();
            picture.width = pc::kScreenWidth;
            picture.height = pc::kScreenHeight;
            picture.pixels.assign(m.frame_buffer(), m.frame_buffer() + pc::kVramBytes);
            for (size_t i = 0; i < picture.dac.size(); ++i)
                picture.dac[i] = {m.dac()[i][0], m.dac()[i][1], m.dac()[i][2]};
            stop(m, "preview");
        }
    }
    [[noreturn]] void end_process(int status) override { throw host::ProcessExit{status}; }

  private:
    uint64_t tick_;
};

} // namespace

PreviewMoment preview_moment(const std::string& screen, int ticks) {
    if (ticks < 0 || ticks > kMaxTicks) throw Error("ticks are 0 to " + std::to_string(kMaxTicks));
    PreviewMoment m;
    m.demo = "kel-demo 1\nseed " + std::to_string(kPreviewSeed) + "\n";
    if (screen == "title") {
        m.tick = kTitleTick;
    } else if (screen == "table") {
        m.tick = kTableTick;
    } else if (screen == "play") {
        m.demo += play_demo();
        m.tick = kPlayTick;
    } else {
        throw Error("unknown screen '" + screen + "'; choose play, table or title");
    }
    m.tick += uint64_t(ticks);
    return m;
}

DacImage preview(const fs::path& data, const std::string& screen, int ticks, int scale) {
    if (scale < 1 || scale > 8) throw Error("the scale is 1 to 8");
    const PreviewMoment moment = preview_moment(screen, ticks);
    host::Demo demo;
    std::string why;
    if (!host::parse_demo(moment.demo, demo, why)) throw Error("internal: " + why);

    // All four files, checked as the sheets are, then handed to the game in memory.
    pc::MemoryFiles files;
    struct Check {
        const char* name;
        void (*check)(const Bytes&);
    };
    const Check checks[] = {
        {"plate.kel", [](const Bytes& b) { decode_pictures(b, block_kind(), "plate.kel"); }},
        {"plate.plt", [](const Bytes& b) { decode_palette(b, "plate.plt"); }},
        {"alpha.kel", [](const Bytes& b) { decode_pictures(b, glyph_kind(), "alpha.kel"); }},
        {"hiscores.kel", [](const Bytes& b) { decode_scores(b, "hiscores.kel"); }},
    };
    for (const Check& c : checks) {
        const Bytes bytes = read_file(data / c.name);
        c.check(bytes);
        files.put(c.name, bytes.data(), bytes.size());
    }

    host::Options options;
    options.headless = true;
    options.seed = demo.seed;
    options.tick_limit = moment.tick;
    PreviewHost run(options, std::move(demo), moment.tick);
    pc::Machine& m = pc::machine();
    m.attach(&run);
    m.reset();
    m.set_memory_files(&files);
    kel::reset_all_state();
    run.prepare(m);
    try {
        m.start();
        kel::game_main();
    } catch (const host::ProcessExit&) {
    }
    const uint64_t ended = m.tick();
    m.set_memory_files(nullptr);
    m.attach(nullptr);
    if (run.reached && !run.taken)
        throw Error("the game shows its text screen at tick " + std::to_string(moment.tick));
    if (!run.taken) {
        std::string said = run.console;
        if (!said.empty() && said[0] == '\a') said.erase(0, 1);
        throw Error("the game ended at tick " + std::to_string(ended) +
                    (said.empty() ? std::string() : " (\"" + said + "\")") +
                    ", before the preview's tick " + std::to_string(moment.tick));
    }

    DacImage out{pc::kScreenWidth * scale, pc::kScreenHeight * scale, {}, run.picture.dac};
    out.pixels.reserve(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(
                run.picture.pixels[size_t(y / scale) * pc::kScreenWidth + size_t(x / scale)]);
    return out;
}

} // namespace kelasset
