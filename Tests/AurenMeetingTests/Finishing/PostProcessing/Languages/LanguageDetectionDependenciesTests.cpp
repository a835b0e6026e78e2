/*
 * Checks the functions that language detection receives when they are built over a speech service.
 * Sessions, model status and scorers are each asked for through the dependencies, and the
 * service's own functions are replaced by lambdas that record their arguments or throw. Ordinary
 * status errors become an answer, whereas cancellation must stay an exception.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "LiveSpeechFakes.hpp"

namespace auren {
namespace LanguageDetectionDependenciesTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

TEST(LanguageDetectionDependencies, SessionsAreMadeAccurateWithTheCallersArguments) {
    SpeechService service;
    // Starts empty, so a factory that was not called at all can be told from one called with
    // false.
    std::optional<bool> accurate;
    std::string locale;
    std::vector<std::string> strings;
    auto made = std::make_shared<FakeSpeechSession>([](const TranscriptUpdate&) {});
    // Records what reaches the service and returns one known object, so the comparison below
    // proves that the very session the service made is handed back.
    service.makeSession = [&](const std::string& l, SpeechBackend, const std::vector<std::string>& s, bool a,
                              TranscriptUpdateHandler, std::stop_token) -> std::shared_ptr<SpeechSession> {
        locale = l;
        strings = s;
        accurate = a;
        return made;
    };
    const auto dependencies = LanguageDetectionDependencies::over(service);
    // The caller has no argument for accuracy; the true seen below is added by the dependencies on
    // the way to the service.
    EXPECT_EQ(dependencies.makeSpeech("fr-CA", SpeechBackend::speech, {"Murmel"}, nullptr, {}), made);
    EXPECT_EQ(accurate, true);
    EXPECT_EQ(locale, "fr-CA");
    EXPECT_EQ(strings, std::vector<std::string>{"Murmel"});
    EXPECT_EQ(dependencies.timeouts, (StopTimeouts{5000ms, 30000ms, 0.05}));
}

TEST(LanguageDetectionDependencies, AModelStatusThatCannotBeReadIsUnsupported) {
    struct Case {
        const char* name;
        std::function<std::string()> status;
        std::string expected;
    };
    // Both failing cases must end in the same word, so callers of modelStatus() need to handle one
    // fallback answer and not each kind of error.
    const std::vector<Case> cases{
        {"an answer passes through", [] { return std::string("downloading"); }, "downloading"},
        {"an error", []() -> std::string { throw AurenError::unavailable("Speech model request timed out."); },
         "unsupported"},
        {"any exception", []() -> std::string { throw std::runtime_error("broken"); }, "unsupported"},
    };
    for (const auto& c : cases) {
        SpeechService service;
        // The lambda holds the case by reference, which works because the service and the
        // dependencies made from it are used within this iteration.
        service.assetStatus = [&](const std::string&, SpeechBackend, std::stop_token) { return c.status(); };
        EXPECT_EQ(LanguageDetectionDependencies::over(service).modelStatus("fr-CA", SpeechBackend::speech, {}),
                  c.expected)
            << c.name;
    }
    SpeechService cancelled;
    // A cancelled request says nothing about the model. Turning it into "unsupported" would let a
    // stopped task go on with a false answer, so the exception has to reach the caller.
    cancelled.assetStatus = [](const std::string&, SpeechBackend, std::stop_token) -> std::string {
        throw CancellationError();
    };
    EXPECT_THROW(LanguageDetectionDependencies::over(cancelled).modelStatus("fr-CA", SpeechBackend::speech, {}),
                 CancellationError);
}

TEST(LanguageDetectionDependencies, EveryScorerIsANewOneThatScoresTheMeetingsLanguages) {
    // The service has none of its functions set here: scorers are made without it.
    const auto dependencies = LanguageDetectionDependencies::over(SpeechService{});
    // Two scorers are made before either is used, then each gets a text in a different language,
    // so both must work on their own.
    const LanguageScorer first = dependencies.makeScorer();
    const LanguageScorer second = dependencies.makeScorer();
    const auto english = first("the meeting starts with the budget and then we talk about the schedule for next week",
                               {"en-US", "fr-CA"});
    // Both languages must have an entry, or the at() calls below would throw instead of comparing.
    ASSERT_EQ(english.size(), 2U);
    EXPECT_GT(english.at("en-US"), english.at("fr-CA"));
    const auto french = second("la réunion commence avec le budget et ensuite nous parlons du calendrier de la semaine",
                               {"en-US", "fr-CA"});
    EXPECT_GT(french.at("fr-CA"), french.at("en-US"));
}

}  // namespace LanguageDetectionDependenciesTests
}  // namespace auren
