// The command line, driven by its table: every option is parsed, checked by its kind, stored
// in its own field and listed in the help; what is refused is refused with its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/keys.h"
#include "platform/host/options.h"
#include "platform/host/settings.h"

namespace {

using host::OptionSpec;
using host::ValueKind;

host::ParseResult parse(std::vector<std::string> args, host::Options& o, std::string& error,
                        std::string* out = nullptr) {
    args.insert(args.begin(), "kel");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::string ignored;
    return host::parse_options(int(argv.size()), argv.data(), o, out ? *out : ignored, error);
}

std::vector<std::string> with_example(const OptionSpec& option) {
    std::vector<std::string> args = {std::string(option.name)};
    if (option.kind != ValueKind::None) args.emplace_back(option.example);
    return args;
}

TEST(Options, EveryOptionTakesItsExampleAndStoresItApart) {
    std::vector<host::Options> stored;
    for (const OptionSpec& option : host::option_table()) {
        if (option.action != host::OptionAction::Store) continue;
        SCOPED_TRACE(std::string(option.name));
        EXPECT_TRUE(option.store);
        EXPECT_EQ(option.kind == ValueKind::None, option.value_form.empty());
        EXPECT_EQ(option.kind == ValueKind::None, option.example.empty());
        host::Options o;
        std::string error;
        ASSERT_EQ(parse(with_example(option), o, error), host::ParseResult::Run) << error;
        EXPECT_NE(o, host::Options{}) << "the option stored nothing";
        for (const host::Options& other : stored) EXPECT_NE(o, other) << "stored as another";
        stored.push_back(o);

        // Given twice, a repeating option keeps both values; any other keeps the last.
        std::vector<std::string> once = with_example(option), twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        host::Options o2;
        ASSERT_EQ(parse(twice, o2, error), host::ParseResult::Run) << error;
        EXPECT_EQ(o2 != o, option.repeats);
    }
}

// What the parser hands on to an option's store, by kind: the text, the number, the file.
TEST(Options, ValuesAreCheckedByTheirKind) {
    struct Case {
        ValueKind kind;
        std::vector<std::string> taken;   // value, then what the store sees: text|number|file
        std::vector<std::string> refused; // beyond the missing value
    };
    const std::string max_tick = std::to_string(host::kMaxOptionTick);
    const std::string past_max_tick = std::to_string(host::kMaxOptionTick + 1);
    const Case cases[] = {
        {ValueKind::Text, {"", "|0|", "--x", "--x|0|"}, {}},
        {ValueKind::Folder, {"d", "d|0|", " ", " |0|"}, {""}},
        {ValueKind::TickAndFile,
         {"0:f", "0:f|0|f", "5:a:b.png", "5:a:b.png|5|a:b.png", max_tick + ":f",
          max_tick + ":f|" + max_tick + "|f"},
         {"30", ":f", "3:", "x:f", "-1:f", "+1:f", " 1:f", "1e3:f", past_max_tick + ":f"}},
    };
    // A choice is one of its words, whole; the store sees its place among them.
    auto choice_case = [](std::string_view form) {
        Case c{ValueKind::Choice, {}, {"", " ", "|"}};
        uint64_t place = 0;
        for (size_t at = 0; at <= form.size(); ++place) {
            size_t bar = std::min(form.find('|', at), form.size());
            std::string word(form.substr(at, bar - at));
            c.taken.insert(c.taken.end(), {word, word + "|" + std::to_string(place) + "|"});
            c.refused.insert(c.refused.end(), {word + " ", word.substr(1), word + "x"});
            at = bar + 1;
        }
        c.refused.push_back(std::string(form));
        return c;
    };
    std::set<ValueKind> seen;
    for (const OptionSpec& table_spec : host::option_table()) {
        if (table_spec.kind == ValueKind::None) continue;
        SCOPED_TRACE(std::string(table_spec.name));
        seen.insert(table_spec.kind);
        OptionSpec option = table_spec;
        option.store = [](host::Options& o, const host::OptionValue& v) {
            o.trace_path =
                std::string(v.text) + "|" + std::to_string(v.number) + "|" + std::string(v.file);
        };
        Case c{option.kind, {}, {}};
        if (option.kind == ValueKind::Number) {
            // Decimal digits in the option's range, and nothing else.
            for (uint64_t n : {option.min, option.max})
                c.taken.insert(c.taken.end(), {std::to_string(n),
                                               std::to_string(n) + "|" + std::to_string(n) + "|"});
            c.refused = {
                "", "x", "-1", "+1", " 1", "1 ", "1e3", "0x10", std::to_string(option.max + 1)};
            if (option.min > 0) c.refused.push_back(std::to_string(option.min - 1));
        } else if (option.kind == ValueKind::Choice) {
            c = choice_case(option.value_form);
        } else {
            for (const Case& k : cases)
                if (k.kind == option.kind) c = k;
        }
        ASSERT_FALSE(c.taken.empty()) << "a kind without cases";
        for (size_t i = 0; i < c.taken.size(); i += 2) {
            host::Options o;
            std::string error;
            EXPECT_TRUE(host::store_option(option, c.taken[i].c_str(), o, error))
                << c.taken[i] << ": " << error;
            EXPECT_EQ(o.trace_path, c.taken[i + 1]);
        }
        for (const std::string& bad : c.refused) {
            host::Options o;
            std::string error;
            EXPECT_FALSE(host::store_option(option, bad.c_str(), o, error)) << "'" << bad << "'";
            EXPECT_EQ(error.rfind(std::string(option.name), 0), 0u) << error;
            if (option.kind != ValueKind::Folder) {
                EXPECT_EQ(error.substr(error.size() - bad.size()), bad) << error;
            }
            EXPECT_EQ(o, host::Options{}) << "a refused value was stored";
        }
        host::Options o;
        std::string error;
        EXPECT_FALSE(host::store_option(option, nullptr, o, error));
        EXPECT_EQ(error, std::string(option.name) + " needs a value");
    }
    EXPECT_EQ(seen.size(), 5u) << "every kind of value is in use and tested";
}

// Where a whole command line lands. Every option of the table appears in some case, so a
// new option needs its line here.
TEST(Options, EachOptionSetsItsOwnField) {
    struct Case {
        std::vector<std::string> args;
        host::Options want;
    };
    auto make = [](auto set) {
        host::Options o;
        set(o);
        return o;
    };
    const Case cases[] = {
        {{"--data-dir", "d", "--seed", "4294967295", "--record", "r.demo", "--trace", "t.jsonl",
          "--wav", "s.wav"},
         make([](host::Options& o) {
             o.data_dir = "d";
             o.seed = 4294967295u;
             o.record_path = "r.demo";
             o.trace_path = "t.jsonl";
             o.wav_path = "s.wav";
         })},
        {{"--play", "p.demo", "--headless", "--ticks", "30", "--snapshot", "30:p.png", "--snapshot",
          "5:a:b.png"},
         make([](host::Options& o) {
             o.play_path = "p.demo";
             o.headless = true;
             o.tick_limit = 30;
             o.snapshots = {{30, "p.png"}, {5, "a:b.png"}};
         })},
        {{"--fullscreen", "--scale", "16", "--square-pixels", "--background", "--volume", "0",
          "--mute"},
         make([](host::Options& o) {
             o.fullscreen = true;
             o.scale = 16;
             o.square_pixels = true;
             o.run_in_background = true;
             o.volume = 0;
             o.mute = true;
         })},
        {{"--seed", "0", "--seed", "7", "--scale", "1"}, make([](host::Options& o) {
             o.seed = 7;
             o.scale = 1;
         })},
        {{"--key-repeat", "system", "--scaling", "integer"}, make([](host::Options& o) {
             o.key_repeat = host::KeyRepeatMode::System;
             o.scaling = host::Scaling::Integer;
         })},
        {{"--key-repeat", "system", "--key-repeat", "pc"}, host::Options{}},
        {{"--watch", "10", "--headless", "--trace", "w.jsonl"}, make([](host::Options& o) {
             o.watch_row = 10;
             o.headless = true;
             o.trace_path = "w.jsonl";
         })},
        {{"--list", "--data-dir", "d"}, make([](host::Options& o) {
             o.list = true;
             o.data_dir = "d";
         })},
    };
    std::set<std::string> named;
    for (const Case& c : cases) {
        host::Options o;
        std::string error;
        ASSERT_EQ(parse(c.args, o, error), host::ParseResult::Run) << c.args[0] << ": " << error;
        EXPECT_EQ(o, c.want) << c.args[0];
        named.insert(c.args.begin(), c.args.end());
    }
    for (const OptionSpec& option : host::option_table()) {
        if (option.action == host::OptionAction::Store) {
            EXPECT_TRUE(named.count(std::string(option.name))) << option.name << " has no case";
        }
    }
}

TEST(Options, WhatIsRefusedIsNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option: --bogus"},
        {{"-x"}, "unknown option: -x"},
        {{"--seed=3"}, "unknown option: --seed=3"},
        {{"--seed"}, "--seed needs a value"},
        {{"--headless", "--ticks"}, "--ticks needs a value"},
        {{"--seed", "x"}, "--seed: not a number from 0 to 4294967295: x"},
        {{"--ticks", "1e3"}, "--ticks: not a tick count: 1e3"},
        {{"--snapshot", "30"}, "--snapshot: expected TICK:FILE, got 30"},
        {{"--volume", "101"}, "--volume: not a number from 0 to 100: 101"},
        {{"--scale", "0"}, "--scale: not a whole factor from 1 to 16: 0"},
        {{"--data-dir", ""}, "--data-dir needs a folder"},
        {{"--key-repeat", "PC"}, "--key-repeat: not one of pc|system: PC"},
        {{"--play", "d.demo", "--seed", "3"},
         "--seed cannot be given with --play: the demo's seed line is used"},
        {{"--seed", "3", "--play", "d.demo"},
         "--seed cannot be given with --play: the demo's seed line is used"},
        {{"--bogus", "--help"}, "unknown option: --bogus"},
        {{"--watch", "0"}, "--watch: not a row from 1 to 10: 0"},
        {{"--watch", "11"}, "--watch: not a row from 1 to 10: 11"},
        {{"--watch", "2", "--play", "d.demo"},
         "--watch plays the row's replay: it cannot be given with --play, --record or --seed"},
        {{"--record", "r.demo", "--watch", "2"},
         "--watch plays the row's replay: it cannot be given with --play, --record or --seed"},
        {{"--watch", "2", "--seed", "1"},
         "--watch plays the row's replay: it cannot be given with --play, --record or --seed"},
        {{"--list", "--watch", "2"}, "--list and --watch cannot be given together"},
    };
    for (const Case& c : cases) {
        host::Options o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), host::ParseResult::ExitUsage) << c.args[0];
        EXPECT_EQ(error, c.error);
    }
}

TEST(Options, HelpAndVersionPrintAndExitAtOnce) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, host::usage_text()},
        {{"-h"}, host::usage_text()},
        {{"--version"}, host::version_text()},
        {{"--help", "--bogus"}, host::usage_text()},
        {{"--seed", "3", "--version", "--seed"}, host::version_text()},
    };
    for (const Case& c : cases) {
        host::Options o;
        std::string error, out;
        EXPECT_EQ(parse(c.args, o, error, &out), host::ParseResult::ExitOk) << c.args[0];
        EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(host::version_text().rfind("kel ", 0), 0u);
}

TEST(Options, HelpListsEveryOptionInTableOrderInOneColumn) {
    std::istringstream help(host::usage_text());
    std::string line;
    std::getline(help, line);
    EXPECT_EQ(line, "usage: kel [options]");
    std::getline(help, line);
    EXPECT_EQ(line, "");
    size_t column = 0;
    for (const OptionSpec& option : host::option_table()) {
        SCOPED_TRACE(std::string(option.name));
        ASSERT_TRUE(std::getline(help, line));
        std::string label = "  " + std::string(option.name);
        if (!option.value_form.empty()) label += " " + std::string(option.value_form);
        EXPECT_EQ(line.rfind(label + "  ", 0), 0u) << line;
        size_t at = line.find(option.help);
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_EQ(at + option.help.size(), line.size());
        if (!column) column = at;
        EXPECT_EQ(at, column) << "the help texts stand in one column";
    }
    // After the options, a blank line and what the exit statuses mean.
    ASSERT_TRUE(std::getline(help, line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(std::getline(help, line));
    EXPECT_EQ(line.rfind("exit status: ", 0), 0u) << line;
    // The defaults the help states are the ones the program uses.
    EXPECT_NE(host::find_option("--ticks")->help.find(
                  "(" + std::to_string(host::kDefaultHeadlessTicks) + ")"),
              std::string::npos);
    EXPECT_NE(host::find_option("--volume")
                  ->help.find("(" + std::to_string(host::Options{}.volume) + ")"),
              std::string::npos);
}

// The indented block of the README that starts with `first`, without its indent.
std::string readme_block(const std::string& first) {
    std::ifstream readme(std::string(KEL_SOURCE_DIR) + "/README.md");
    std::string line, block;
    bool in = false;
    while (std::getline(readme, line)) {
        if (!in && line.rfind("    " + first, 0) == 0) in = true;
        if (in && !line.empty() && line.rfind("    ", 0) != 0) break;
        if (in) block += (line.empty() ? "" : line.substr(4)) + "\n";
    }
    while (block.size() > 1 && block.substr(block.size() - 2) == "\n\n") block.pop_back();
    return block;
}

TEST(Options, TheReadmesSynopsisIsTheTables) {
    // The synopsis is the indented block that starts with "kel [".
    std::string block = readme_block("kel [");
    EXPECT_FALSE(block.empty()) << "no synopsis in the README";
    EXPECT_EQ(block, host::synopsis_text(88));
    std::istringstream lines(host::synopsis_text(88));
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 88u) << line;
}

TEST(Options, HelpAndReadmeListEveryKeyOfTheGameAndTheWindow) {
    std::string help = host::usage_text();
    ASSERT_NE(help.find(host::keys_text()), std::string::npos) << help;
    EXPECT_EQ(readme_block("keys of the game:"), host::keys_text());
    for (const host::KeyHelp& k : host::game_keys())
        EXPECT_NE(host::keys_text().find(std::string(k.keys)), std::string::npos) << k.keys;
    for (const host::HostKey& k : host::host_keys())
        EXPECT_NE(host::keys_text().find(std::string(k.key)), std::string::npos) << k.key;
}

TEST(Options, TheReadmeListsEverySettingWithItsValuesAndDefault) {
    const std::string block = readme_block("key                  values");
    ASSERT_FALSE(block.empty()) << "no settings in the README";
    std::ifstream readme(std::string(KEL_SOURCE_DIR) + "/README.md");
    const std::string all((std::istreambuf_iterator<char>(readme)), {});
    const host::Options defaults;
    for (const host::SettingSpec& setting : host::setting_table()) {
        SCOPED_TRACE(setting.key);
        if (setting.compact) {
            EXPECT_NE(all.find("`" + setting.key + "`"), std::string::npos);
            continue;
        }
        std::istringstream lines(block);
        std::string line;
        bool found = false;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string key, values, value;
            words >> key >> values >> value;
            if (key != setting.key) continue;
            found = true;
            EXPECT_EQ(values, setting.value_form);
            EXPECT_EQ(value, setting.format(defaults, setting));
        }
        EXPECT_TRUE(found);
    }
}

} // namespace
