// The command line: what runs, what prints and exits, what is refused.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/options.h"

namespace {

host::ParseResult parse(std::vector<const char*> args, host::Options& o, std::string& error) {
    args.insert(args.begin(), "kel");
    std::string out;
    return host::parse_options(int(args.size()), const_cast<char**>(args.data()), o, out, error);
}

TEST(Options, AcceptsTheWholeCommandLine) {
    host::Options o;
    std::string error;
    ASSERT_EQ(parse({"--data-dir", "d",       "--seed",   "7",          "--record", "r.demo",
                     "--headless", "--ticks", "30",       "--snapshot", "30:p.png", "--snapshot",
                     "5:a:b.png",  "--trace", "t.jsonl",  "--wav",      "s.wav",    "--fullscreen",
                     "--scale",    "3",       "--volume", "0",          "--mute"},
                    o, error),
              host::ParseResult::Run)
        << error;
    EXPECT_EQ(*o.data_dir, "d");
    EXPECT_EQ(*o.seed, 7u);
    EXPECT_EQ(*o.tick_limit, 30u);
    ASSERT_EQ(o.snapshots.size(), 2u);
    EXPECT_EQ(o.snapshots[1].tick, 5u);
    EXPECT_EQ(o.snapshots[1].path, "a:b.png");
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.volume, 0);
    EXPECT_TRUE(o.mute && o.fullscreen && o.headless);
}

TEST(Options, HelpAndVersionExitWithStatusZero) {
    for (const char* arg : {"--help", "--version"}) {
        host::Options o;
        std::string error;
        EXPECT_EQ(parse({arg}, o, error), host::ParseResult::ExitOk) << arg;
    }
}

TEST(Options, UnusableArgumentsAreRefusedWithTheirName) {
    const std::vector<std::vector<const char*>> cases = {
        {"--bogus"},          {"--seed"},           {"--seed", "x"},
        {"--seed", "-1"},     {"--ticks", "1e3"},   {"--snapshot", "30"},
        {"--snapshot", ":f"}, {"--snapshot", "3:"}, {"--volume", "101"},
        {"--scale", "0"},     {"--data-dir", ""},   {"--play", "d.demo", "--seed", "3"},
    };
    for (const auto& c : cases) {
        host::Options o;
        std::string error;
        EXPECT_EQ(parse(c, o, error), host::ParseResult::ExitUsage) << c[0];
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
