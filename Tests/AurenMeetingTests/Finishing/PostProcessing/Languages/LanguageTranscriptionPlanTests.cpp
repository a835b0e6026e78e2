/*
 * Checks how LanguageStage::planTranscriptions splits the requested languages into those that can
 * be transcribed and those that get a reason for the user. Deleted or unreadable audio rules out
 * every language first; after that, each language's model is asked in turn and its status is
 * turned into a message by modelProblem. StatusScript plays the model check, with answers that can
 * also hang, throw or stop the caller, and it records the order and backend of the questions. The
 * last two tests separate a check that runs out of time, which costs one language, from a
 * cancelled caller, which ends the whole plan.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageTranscriptionPlan.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace LanguageTranscriptionPlanTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

// Its sessionID is the ID that manifest() gives, so the record belongs to the session being
// planned.
const std::string deleted = R"({"chunkCount":1,"deletedAt":"2025-01-01T00:00:00Z","schemaVersion":1,"seconds":4,)"
                            R"("sessionID":"S1"})";

// Model statuses by language, asked from any thread; "hang" waits until the
// check is stopped, "throw" fails, "stop" stops the caller and answers
// "installed". A check left behind by a time limit owns what it uses.
using Statuses = std::map<std::string, std::string>;

class StatusScript {
public:
    // The caller is needed only for the status "stop", which dereferences it; a script using that
    // status must be given one.
    explicit StatusScript(Statuses statuses = {},
                          std::optional<std::stop_source> caller = std::nullopt)
        : state_(std::make_shared<State>()) {
        state_->statuses = std::move(statuses);
        state_->caller = std::move(caller);
    }

    LanguageDetectionDependencies dependencies(std::optional<StopTimeouts> timeouts = std::nullopt) const {
        LanguageDetectionDependencies made;
        made.modelStatus = [state = state_](const std::string& locale, SpeechBackend backend, std::stop_token token) {
            std::unique_lock lock(state->mutex);
            // Recorded before the status is acted on, so asked() also lists checks that hang,
            // throw or stop the caller.
            state->asked.push_back(locale);
            state->backends.push_back(backend);
            const auto scripted = state->statuses.find(locale);
            // A language that is not scripted counts as installed, so tests list just the
            // exceptions.
            const std::string status = scripted == state->statuses.end() ? "installed" : scripted->second;
            if (status == "hang") {
                // The predicate is always false, so a stop request on the token is the one way
                // out; without it the wait would never end. Waiting releases the mutex, which lets
                // the next check and asked() go on while this one hangs.
                state->stopped.wait(lock, token, [] { return false; });
                throw CancellationError();
            }
            if (status == "throw") throw AurenError::io("The asset catalog cannot be read.");
            if (status == "stop") {
                // Still answers normally after the request, so the planner has to look at its own
                // token after a check and cannot count on an exception.
                state->caller->request_stop();
                return std::string("installed");
            }
            return status;
        };
        made.timeouts = timeouts;
        return made;
    }
    std::vector<std::string> asked() const {
        // Locked because a check that was given up on may still be running on another thread when
        // the test reads the list.
        std::lock_guard lock(state_->mutex);
        return state_->asked;
    }
    std::vector<SpeechBackend> backends() const {
        std::lock_guard lock(state_->mutex);
        return state_->backends;
    }

private:
    struct State {
        std::mutex mutex;
        // The _any variant is needed because only it can wait with a stop token.
        std::condition_variable_any stopped;
        std::map<std::string, std::string> statuses;
        std::optional<std::stop_source> caller;
        std::vector<std::string> asked;
        std::vector<SpeechBackend> backends;
    };
    std::shared_ptr<State> state_;
};

SessionManifest manifest(SpeechBackend backend = SpeechBackend::speech) {
    SessionManifest made;
    made.id = "S1";
    made.backend = backend;
    return made;
}

TEST(LanguageTranscriptionPlan, ModelProblemsNameTheLanguageAndWhatToDo) {
    struct Case {
        std::string language;
        std::string status;
        std::string message;
    };
    // The name in the sentence is the display name, but the command repeats the code exactly as
    // given: fr_CA reads French (Canada) and stays fr_CA after --locale. A status without a
    // message of its own, such as "unknown", gets the same advice as "supported".
    const std::vector<Case> cases{
        {"fr-CA", "unsupported",
         "French (Canada) was not transcribed: this computer's speech recognition does not support it."},
        {"fr-CA", "downloading",
         "French (Canada) was not transcribed: its speech model is still downloading. Once it is installed, run "
         "murmel session languages on this meeting to detect the languages again."},
        {"fr_CA", "supported",
         "French (Canada) was not transcribed: its speech model is not installed. Install it with murmel setup "
         "--locale fr_CA, then run murmel session languages on this meeting to detect the languages again."},
        {"de-DE", "unknown",
         "German (Germany) was not transcribed: its speech model is not installed. Install it with murmel setup "
         "--locale de-DE, then run murmel session languages on this meeting to detect the languages again."},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageStage::modelProblem(c.language, c.status), c.message) << c.status;
}

TEST(LanguageTranscriptionPlan, PlansTheInstalledLanguagesAndGivesTheOthersTheirReason) {
    TemporaryFolder session;
    // en-US and it-IT are not scripted and so count as installed; the other three each fail in a
    // different way.
    const StatusScript script(Statuses{{"fr-CA", "downloading"}, {"de-DE", "throw"}, {"es-ES", "supported"}});
    const std::vector<std::string> languages{"fr-CA", "en-US", "de-DE", "es-ES", "it-IT"};

    const auto plan = LanguageStage::planTranscriptions(languages, session.path(), manifest(SpeechBackend::dictation),
                                                        script.dependencies(), testsupport::testEnv());

    EXPECT_EQ(plan.languages, (std::vector<std::string>{"en-US", "it-IT"}));
    // Every requested language ends up on exactly one side: two planned and three with a reason
    // make the five that were passed in.
    EXPECT_EQ(plan.reasons.size(), 3U);
    EXPECT_EQ(plan.reasons.at("fr-CA"), LanguageStage::modelProblem("fr-CA", "downloading"));
    EXPECT_EQ(plan.reasons.at("de-DE"), LanguageStage::modelProblem("de-DE", "unsupported"))
        << "a check that fails counts as unsupported";
    EXPECT_EQ(plan.reasons.at("es-ES"), LanguageStage::modelProblem("es-ES", "supported"));
    EXPECT_EQ(script.asked(), languages) << "one check a language, in order";
    // The backend comes from the manifest. Dictation is used because it is not the default of
    // manifest(), so a fixed backend in the planner would show.
    EXPECT_EQ(script.backends(), std::vector<SpeechBackend>(5, SpeechBackend::dictation));
}

TEST(LanguageTranscriptionPlan, AudioThatIsGoneOrUnknownStopsEveryLanguageWithoutAskingAModel) {
    struct Case {
        const char* name;
        std::optional<std::string> record;  // audio-deleted.json
        std::string reasonFrench;
    };
    const std::vector<Case> cases{
        {"an empty list reads nothing, not even a record that cannot be read", std::nullopt, ""},
        {"deleted", deleted, "French (Canada) was not transcribed: the meeting's audio was deleted."},
        {"a record of a newer version: its error", std::string(R"({"schemaVersion":2})"),
         "French (Canada) was not transcribed: audio-deleted.json was written by a newer version of Murmel; update "
         "Murmel to read it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder session;
        const StatusScript script;
        if (c.record) writeFile(SessionPaths::audioDeleted(session.path()), *c.record);
        // An empty reason marks the case with an empty list; the other cases plan two languages.
        const std::vector<std::string> languages =
            c.reasonFrench.empty() ? std::vector<std::string>{} : std::vector<std::string>{"fr-CA", "en-US"};
        // This is the record that gives an error in the last case. Here it must go unnoticed,
        // because with no languages to plan there is no need to read it.
        if (c.reasonFrench.empty()) writeFile(SessionPaths::audioDeleted(session.path()), R"({"schemaVersion":2})");

        const auto plan = LanguageStage::planTranscriptions(languages, session.path(), manifest(),
                                                            script.dependencies(), testsupport::testEnv());

        EXPECT_TRUE(plan.languages.empty());
        // The audio is checked before the models: without audio their answers could not change the
        // result.
        EXPECT_TRUE(script.asked().empty());
        if (c.reasonFrench.empty()) {
            EXPECT_TRUE(plan.reasons.empty());
            continue;
        }
        ASSERT_EQ(plan.reasons.size(), 2U);
        EXPECT_EQ(plan.reasons.at("fr-CA"), c.reasonFrench);
        // The problem lies with the meeting and not with a language, so en-US gets a reason too,
        // under its own name. The wording after the name is already checked for French.
        EXPECT_TRUE(plan.reasons.at("en-US").starts_with("English (United States) was not transcribed: "));
    }
}

TEST(LanguageTranscriptionPlan, AModelThatDoesNotAnswerInTimeIsLeftAndTheNextIsAsked) {
    TemporaryFolder session;
    const StatusScript script(Statuses{{"fr-CA", "hang"}});
    // The limits are what gets the plan past fr-CA: no stop token is passed in, and the scripted
    // wait has no other end.
    const StopTimeouts limits{5000ms, 50ms, 0};

    const auto plan = LanguageStage::planTranscriptions({"fr-CA", "en-US"}, session.path(), manifest(),
                                                        script.dependencies(limits), testsupport::testEnv());

    EXPECT_EQ(plan.languages, std::vector<std::string>{"en-US"});
    // A timeout has its own message. The model's state is unknown, so the text suggests trying
    // again later instead of installing something.
    EXPECT_EQ(plan.reasons.at("fr-CA"),
              "French (Canada) was not transcribed: its speech model did not answer in time. Later, run murmel "
              "session languages on this meeting to detect the languages again.");
    EXPECT_EQ(script.asked(), (std::vector<std::string>{"fr-CA", "en-US"}));
}

TEST(LanguageTranscriptionPlan, ACancelledCallerEndsThePlanWithCancellation) {
    // Both rounds expect the same, so time limits must not turn a cancelled caller into a mere
    // timeout with a reason.
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "with limits" : "without limits");
        {
            SCOPED_TRACE("stopped before");
            TemporaryFolder session;
            const StatusScript script;
            std::stop_source stop;
            stop.request_stop();
            EXPECT_THROW(LanguageStage::planTranscriptions(
                             {"fr-CA"}, session.path(), manifest(),
                             script.dependencies(limited ? std::optional(StopTimeouts::standard) : std::nullopt),
                             testsupport::testEnv(), stop.get_token()),
                         CancellationError);
            // The stop is noticed before the first question. The exception also means that the
            // caller gets no partial plan.
            EXPECT_TRUE(script.asked().empty());
        }
        {
            SCOPED_TRACE("stopped during a check");
            TemporaryFolder session;
            std::stop_source stop;
            // The script holds a copy of the stop source, but copies share one stop state, so its
            // request reaches the token passed to the planner.
            const StatusScript script(Statuses{{"fr-CA", "stop"}}, stop);
            EXPECT_THROW(LanguageStage::planTranscriptions(
                             {"fr-CA", "en-US"}, session.path(), manifest(),
                             script.dependencies(limited ? std::optional(StopTimeouts::standard) : std::nullopt),
                             testsupport::testEnv(), stop.get_token()),
                         CancellationError);
            // fr-CA answered "installed", yet en-US is not asked: the stop is checked between two
            // languages and outweighs the good answer.
            EXPECT_EQ(script.asked(), std::vector<std::string>{"fr-CA"});
        }
    }
}

}  // namespace LanguageTranscriptionPlanTests
}  // namespace auren
