/*
 * Checks that a speech rate is taken only as a number from 0.0 to 1.0 and is otherwise refused
 * with one sentence. The first test calls the parser directly. The others add the rate and voice
 * options to a CLI11 app, where a refusal arrives as a CLI::ValidationError or the help text is
 * read.
 */
#include "AurenCLI/Voices/SpeechRateOption.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Entry/CommandErrors.hpp"

namespace auren {
namespace SpeechRateOptionTests {

// What follows depends on the word: a number out of range is written as a number, so 2 becomes
// 2.0, while a word that gives no finite number is quoted as typed.
const std::string requirement = "Speech rate must be a number from 0.0 to 1.0; ";

TEST(SpeechRateOption, ATypedRateIsReadOrRefusedWithTheRangeSentence) {
    const struct {
        std::string typed;
        std::optional<float> rate;  // none: refused with `refusal`
        std::string refusal;
    } cases[] = {
        {" 0.5 ", 0.5F, ""},
        {"0", 0.0F, ""},
        {"1", 1.0F, ""},
        {"2", std::nullopt, requirement + "2.0 is not."},
        {"-0.2", std::nullopt, requirement + "-0.2 is not."},
        {"abc", std::nullopt, requirement + "\"abc\" is not."},
        {"nan", std::nullopt, requirement + "\"nan\" is not."},
        {"inf", std::nullopt, requirement + "\"inf\" is not."},
        {"fast", std::nullopt, requirement + "\"fast\" is not."},
        {"", std::nullopt, requirement + "\"\" is not."},
    };
    for (const auto& c : cases) {
        if (c.rate) {
            EXPECT_EQ(SpeechRateOption::parseSpeechRate(c.typed), *c.rate) << c.typed;
            continue;
        }
        try {
            SpeechRateOption::parseSpeechRate(c.typed);
            // Without this, a word accepted by mistake would throw nothing and the case would
            // pass.
            ADD_FAILURE() << "accepted \"" << c.typed << "\"";
        } catch (const ValidationError& error) {
            EXPECT_EQ(error.what(), c.refusal);
        }
    }
}

// The option takes the next word whatever it looks like, so a negative rate
// reaches the range check instead of being read as another option.
TEST(SpeechRateOption, TheNextWordIsAlwaysTheRate) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<float> rate;
        std::string refusal;  // empty: parsed
    } cases[] = {
        {{}, std::nullopt, ""},
        {{"--rate", "0.25"}, 0.25F, ""},
        {{"--rate", "-0.2"}, std::nullopt, requirement + "-0.2 is not."},
        {{"--rate", "-1"}, std::nullopt, requirement + "-1.0 is not."},
        {{"--rate", "--voice"}, std::nullopt, requirement + "\"--voice\" is not."},
    };
    for (const auto& c : cases) {
        CLI::App app("read");
        std::optional<float> rate;
        std::optional<std::string> voice;
        SpeechRateOption::addRate(app, rate);
        // Makes --voice a known option, so the last case proves that even such a word is taken as
        // the rate.
        SpeechRateOption::addVoice(app, voice);
        // CLI11 takes a vector of words last first, so the case's order is turned round.
        std::vector<std::string> reversed(c.arguments.rbegin(), c.arguments.rend());
        try {
            app.parse(reversed);
            // Reached only when nothing was thrown, so a case that expects a refusal fails here.
            EXPECT_EQ(c.refusal, "") << c.arguments.size();
            // Without any words the rate stays unset instead of becoming 0.
            EXPECT_EQ(rate, c.rate);
        } catch (const CLI::ValidationError& error) {
            EXPECT_EQ(error.what(), c.refusal);
        }
    }
}

TEST(SpeechRateOption, HelpNamesTheSpeechRateAndItsRange) {
    EXPECT_EQ(SpeechRateOption::speechRateHelp(), "Native speech rate, from 0.0 to 1.0 (default: system rate).");
    CLI::App app("read");
    std::optional<float> rate;
    std::optional<std::string> voice;
    SpeechRateOption::addRate(app, rate);
    SpeechRateOption::addVoice(app, voice);
    const std::string help = app.help();
    EXPECT_NE(help.find("--rate <rate>"), std::string::npos) << help;
    EXPECT_NE(help.find("-v,--voice <name>"), std::string::npos) << help;
    EXPECT_EQ(help.find("say -v"), std::string::npos) << help;
}

}  // namespace SpeechRateOptionTests
}  // namespace auren
