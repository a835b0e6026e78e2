/*
 * Checks how --locale and --languages combine, first as validation messages, then as the resolved
 * live locale and language list. Both tests send real command lines through one parser, and a
 * stubbed speech service supplies the default locale, so no speech backend decides the outcome.
 */
#include "AurenCLI/Entry/MeetingLanguageOptions.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"
#include "ParserTestSupport.hpp"

namespace auren {
namespace MeetingLanguageOptionsTests {

using Strings = std::vector<std::string>;

struct Parsed {
    RecognitionOptions recognition;
    MeetingLanguageOptions languages;
};

// Both option sets register on the same app, so one command line can carry --locale and
// --languages together and reach the conflict check.
Parsed parse(const Strings& arguments) {
    Parsed parsed;
    CLI::App app("test", "test");
    parsed.recognition.configure(app);
    parsed.languages.configure(app);
    testsupport::parseArguments(app, arguments);
    return parsed;
}

// Returns nullopt when validation passes. Only ValidationError becomes text; another exception
// type escapes and fails the test.
std::optional<std::string> problem(const Parsed& parsed) {
    try {
        parsed.languages.validate(parsed.recognition);
        return std::nullopt;
    } catch (const ValidationError& error) {
        return std::string(error.what());
    }
}

SpeechService speechDefaulting(std::string locale) {
    SpeechService speech;
    // The locale is captured by value because the function outlives this call's parameter.
    speech.defaultLocale = [locale](SpeechBackend, std::stop_token) { return locale; };
    return speech;
}

TEST(MeetingLanguageOptions, ValidationNamesTheFirstProblem) {
    // Some rows fix the order of the checks: an empty --languages beside --locale reports the
    // conflict, not the empty list, and "en,fr,de,en" reports the limit of 3, not the repeated
    // "en". Tags are compared after normalizing, so "fr_ca" repeats "fr-CA". A differing region is
    // still the same language, while the scripts Hans and Hant count as two.
    const std::pair<Strings, std::optional<std::string>> cases[] = {
        {{"--locale", "en-US"}, std::nullopt},
        {{}, std::nullopt},
        {{"--languages", ""}, "Name at least one language, like fr-CA."},
        {{"--languages", " , "}, "Name at least one language, like fr-CA."},
        {{"--languages", "", "--locale", "en-US"}, "Use --locale or --languages, not both."},
        {{"--languages", "fr-CA", "--locale", "fr-CA"}, "Use --locale or --languages, not both."},
        {{"--languages", " fr_ca ,, EN-us "}, std::nullopt},
        {{"--languages", "en-US,en-GB"}, "en-US and en-GB are the same language; list one of them."},
        {{"--languages", "fr-CA,fr_ca"}, "fr-CA is listed twice."},
        {{"--languages", "fr,fr-CA"}, "fr and fr-CA are the same language; list one of them."},
        {{"--languages", "zh-Hans,zh-Hant"}, std::nullopt},
        {{"--languages", "en,fr,de,en"}, "A meeting can have at most 3 languages."},
    };
    for (const auto& [arguments, expected] : cases) {
        // back() on an empty vector is undefined, hence the guard for the row without arguments.
        EXPECT_EQ(problem(parse(arguments)), expected) << (arguments.empty() ? "" : arguments.back());
    }
}

TEST(MeetingLanguageOptions, ResolutionGivesTheLiveLocaleAndTheMeetingsLanguages) {
    using Resolved = MeetingLanguageOptions::Resolved;
    const auto speech = speechDefaulting("en-GB");
    // The first listed language becomes the live locale. The list is filled only for two or more
    // languages, so "en-US" alone resolves just like --locale en-US. In " fr_ca ,, EN-us " the
    // blanks and the empty entry drop out, leaving fr-CA and en-US. The stub's en-GB shows up only
    // when neither option is given.
    const std::pair<Strings, Resolved> cases[] = {
        {{"--locale", "en-US"}, Resolved{"en-US", {}}},
        {{}, Resolved{"en-GB", {}}},
        {{"--languages", "en-US"}, Resolved{"en-US", {}}},
        {{"--languages", " fr_ca ,, EN-us "}, Resolved{"fr-CA", {"fr-CA", "en-US"}}},
        {{"--languages", "fr-CA,en-CA,de"}, Resolved{"fr-CA", {"fr-CA", "en-CA", "de"}}},
        {{"--languages", "zh-Hans,zh-Hant"}, Resolved{"zh-Hans", {"zh-Hans", "zh-Hant"}}},
    };
    for (const auto& [arguments, expected] : cases) {
        const auto parsed = parse(arguments);
        EXPECT_EQ(parsed.languages.resolved(parsed.recognition, speech), expected)
            << (arguments.empty() ? "" : arguments.back());
    }
}

}  // namespace MeetingLanguageOptionsTests
}  // namespace auren
