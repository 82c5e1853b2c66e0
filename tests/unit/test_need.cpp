// A test whose tool is missing is skipped on a developer's machine and fails in CI: the
// probe program (tests/support/need_probe.cpp) runs under each setting of CI.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome run_probe(const char* ci_setting) {
    std::string cmd = ci_setting ? std::string("CI=") + ci_setting : std::string("unset CI;");
    cmd += std::string(" '") + KEL_NEED_PROBE + "' 2>&1";
    Outcome o;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {};
    std::array<char, 4096> buf{};
    size_t got = 0;
    while ((got = std::fread(buf.data(), 1, buf.size(), p)) > 0) o.output.append(buf.data(), got);
    const int raw = ::pclose(p);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

TEST(Need, SkipsOutsideCiAndFailsInCi) {
    struct Case {
        const char* ci; // nullptr: not set
        bool fails;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"false", false},
                          Case{"0", false}, Case{"true", true}, Case{"1", true}}) {
        SCOPED_TRACE(c.ci ? std::string("CI=") + c.ci : std::string("CI unset"));
        const Outcome o = run_probe(c.ci);
        EXPECT_NE(o.output.find("the probe's tool is not installed"), std::string::npos)
            << o.output;
        EXPECT_EQ(o.output.find("ran on past an unmet need"), std::string::npos) << o.output;
        if (c.fails) {
            EXPECT_NE(o.status, 0) << o.output;
            EXPECT_NE(o.output.find("[  FAILED  ] NeedProbe.MissingTool"), std::string::npos)
                << o.output;
        } else {
            EXPECT_EQ(o.status, 0) << o.output;
            EXPECT_NE(o.output.find("[  SKIPPED ] NeedProbe.MissingTool"), std::string::npos)
                << o.output;
        }
    }
}

} // namespace
