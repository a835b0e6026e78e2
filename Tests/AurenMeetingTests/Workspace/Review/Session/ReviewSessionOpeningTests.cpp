/*
 * Follows a review from an Opening, the bundle of services it is to use, to either an open session
 * or the error that stopped it. Opener supplies a hand-driven executor, a manual timer and a
 * scripted engine, so the tests can see the result and also what was left pending or asked of the
 * engine. They prepare a session folder, change the services that matter to the case, move the
 * opening in and inspect what comes out. The last test goes on to the export wait, which must cope
 * with a failed rewrite and with the release of its session.
 */
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/Review/Voices/CachedVoiceSampleExtractor.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/SubprocessVoiceSampleExtractor.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Workspace/People/PeopleStoreFixture.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/ReviewOpening.hpp"
#include "Support/ScriptedReviewEngine.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionOpeningTests {

using Operation = ReviewSession::Operation;
using PeopleStoreFixture::StoreFolder;
using testsupport::LabelledSession;
using testsupport::ScriptedReviewEngine;
using testsupport::TemporaryFolder;
using testsupport::UnaskedExtractor;
using testsupport::waitUntil;

// Opens reviews on a manual main executor with a worker pool of its own,
// the scripted engine and a manual timer.
struct Opener {
    // Comes first because the executor is constructed from it. Members are destroyed in reverse,
    // so the pool also outlives the executor.
    WorkerPool workers{2, "review-open-test"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<ScriptedReviewEngine> engine = ScriptedReviewEngine::make();

    // Fills in the services that the tests have in common. The people store, the maintenance
    // launcher, the base extractor and the word-check reader keep their defaults until a test sets
    // them, which it has to do before the opening is moved away.
    ReviewSession::Opening opening(const std::filesystem::path& session) const {
        return {.services = {
                    .main = main, .engine = engine, .timer = timer, .session = session, .env = SystemEnv::host()}};
    }

    // Runs an opening to its end; the session, or the error it ended with.
    std::variant<std::shared_ptr<ReviewSession>, std::exception_ptr> open(ReviewSession::Opening opening) {
        return testsupport::openReview(main, std::move(opening));
    }
    std::shared_ptr<ReviewSession> opened(ReviewSession::Opening opening) {
        auto result = open(std::move(opening));
        // A failure is recorded here with its description and null is returned, since a function
        // with a result cannot use ASSERT. Callers therefore check the pointer before they use it.
        if (auto* error = std::get_if<std::exception_ptr>(&result)) {
            ADD_FAILURE() << "the opening failed: " << errorDescription(*error);
            return nullptr;
        }
        return std::get<std::shared_ptr<ReviewSession>>(result);
    }
    // Nothing waits on the executor or the timer, and the engine was asked
    // for nothing.
    void expectNothingLeft(const std::string& name) const {
        // These are EXPECTs so that one call lists every leftover of a case, not just the first.
        EXPECT_EQ(main->pendingCount(), 0U) << name;
        EXPECT_EQ(timer->pendingCount(), 0U) << name;
        EXPECT_EQ(engine->drainsStarted, 0) << name;
        EXPECT_EQ(engine->voicePasses, 0) << name;
        EXPECT_EQ(engine->sampleSyncSchedules, 0) << name;
    }
};

// Makes errors comparable. Two exception_ptr values are equal only if they point to the same
// exception object, so errors with equal contents made in different places would never match. An
// error of another type becomes an io error whose text says so, which then shows up in the failed
// comparison.
AurenError asAurenError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AurenError& thrown) {
        return thrown;
    } catch (...) {
        return AurenError::io("not an AurenError: " + errorDescription(std::current_exception()));
    }
}

TEST(ReviewSessionOpening, RefusesAMeetingItCannotShowWithTheReasonAndLeavesNothingRunning) {
    struct Case {
        std::string name;
        // Prepares the meeting; the error the opening is to end with.
        std::function<std::exception_ptr(LabelledSession&)> prepare;
        // Empty in the first two cases and assigned as it is. The last case alone puts its own
        // reader in place.
        ReviewSession::WordChecksReader reader{};
    };
    const std::vector<Case> cases{
        {"never labelled",
         [](LabelledSession& meeting) {
             meeting.close();
             return std::make_exception_ptr(AurenError::unavailable(std::string(ReviewSession::notLabelled)));
         }},
        {"labelling run damaged",
         [](LabelledSession& meeting) {
             meeting.label({"S1", "S2", "S1"});
             // Written after label, which creates run R1. The other way round, labelling would
             // write over the damage.
             testsupport::writeFile(SessionPaths::run("R1", meeting.session()), "{\"schemaVersion\": 1, \"id\"");
             meeting.close();
             // Loading succeeds with a damaged run and describes the trouble in runProblem. It is
             // the opening that turns this text into an error, so the expected error is built from
             // it. The value_or keeps the lambda going if the check on the next line has failed.
             const auto problem = ReviewReading::load(meeting.session(), std::nullopt, testsupport::testEnv()).snapshot.runProblem;
             EXPECT_TRUE(problem) << "the fixture damages the run";
             return std::make_exception_ptr(AurenError::unavailable(problem.value_or("")));
         }},
        {"word checks unreadable",
         [](LabelledSession& meeting) {
             meeting.label({"S1", "S2", "S1"});
             meeting.close();
             return std::make_exception_ptr(AurenError::io("The base revision could not be read."));
         },
         [](SpeakerSessionSnapshot, std::filesystem::path) -> Task<ReviewSession::WordChecks> {
             throw AurenError::io("The base revision could not be read.");
             // Never reached, but a co_return makes the lambda a coroutine. Without it the error
             // would be thrown by the call itself and not while the task is awaited.
             co_return ReviewSession::WordChecks{};
         }},
    };
    for (const Case& c : cases) {
        LabelledSession meeting;
        // Runs before the opening is made, so the folder is already in its final state when it is
        // read.
        const std::exception_ptr expected = c.prepare(meeting);
        Opener opener;
        auto opening = opener.opening(meeting.session());
        opening.services.wordChecksReader = c.reader;
        opening.services.baseExtractor = std::make_shared<UnaskedExtractor>();

        const auto result = opener.open(std::move(opening));

        // Checked first because std::get throws if the opening has wrongly produced a session.
        ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(result)) << c.name;
        EXPECT_EQ(asAurenError(std::get<std::exception_ptr>(result)), asAurenError(expected)) << c.name;
        opener.expectNothingLeft(c.name);
    }
}

TEST(ReviewSessionOpening, AnUnreadableSessionEndsTheOpeningWithTheSnapshotsOwnError) {
    const TemporaryFolder folder;
    const std::filesystem::path session = folder / "no-such-meeting";
    std::string expected;
    try {
        // Takes the expected description from the same load, without a store, just as the opening
        // below has none. The folder was never created, so getting past this call would mean the
        // test has no error to compare with.
        ReviewReading::load(session, std::nullopt, testsupport::testEnv());
        ADD_FAILURE() << "the fixture loads";
    } catch (...) {
        expected = errorDescription(std::current_exception());
    }
    Opener opener;

    const auto result = opener.open(opener.opening(session));

    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(result));
    EXPECT_EQ(errorDescription(std::get<std::exception_ptr>(result)), expected);
    opener.expectNothingLeft("unreadable");
}

TEST(ReviewSessionOpening, ChoosesTheVoiceExtractorFromWhatItIsGiven) {
    const std::filesystem::path tool = "/opt/murmel/bin/murmel";
    struct Case {
        std::string name;
        bool given;
        bool launcher;
        // Input like the two flags above it, and empty where the case must get along without it.
        // The last field is the expected result.
        std::function<std::filesystem::path()> temporaryFolder;
        // What the base extractor is: "given", "tool" or "none".
        std::string base;
    };
    // A given extractor wins over a launcher, and then the temporary folder is not even asked for:
    // its function would record a failure. A launcher alone leads to the tool, but needs a usable
    // folder. If asking for the folder throws, the result is the same as with neither, and the
    // review still opens.
    const std::vector<Case> cases{
        {"given, with a launcher", true, true,
         [] {
             ADD_FAILURE() << "the temporary folder was asked for";
             return std::filesystem::path("/unused");
         },
         "given"},
        {"given, no launcher", true, false, {}, "given"},
        {"a launcher only", false, true, [] { return std::filesystem::path("/home/u/.cache/Auren/tmp"); }, "tool"},
        {"a launcher, temporary folder unusable", false, true,
         []() -> std::filesystem::path {
             throw AurenError::permissionDenied("The temporary folder /x belongs to another user.");
         },
         "none"},
        {"neither", false, false, {}, "none"},
    };
    for (const Case& c : cases) {
        LabelledSession meeting;
        meeting.label({"S1", "S2", "S1"});
        meeting.close();
        Opener opener;
        auto opening = opener.opening(meeting.session());
        const auto given = std::make_shared<UnaskedExtractor>();
        if (c.given) opening.services.baseExtractor = given;
        // The tool path goes in through the launcher and is read back from the extractor below.
        if (c.launcher) opening.services.maintenance = MaintenanceLauncher::make(tool, opener.main, opener.timer);
        opening.temporaryFolder = c.temporaryFolder;

        const auto session = opener.opened(std::move(opening));
        ASSERT_TRUE(session) << c.name;
        const auto& state = session->state();

        // Without a base there is nothing to wrap, so the session has no extractor either and
        // voice analysis stays off. The checks after this block look inside an extractor, hence
        // the continue.
        if (c.base == "none") {
            EXPECT_FALSE(state.baseExtractor) << c.name;
            EXPECT_FALSE(state.extractor) << c.name;
            EXPECT_EQ(opener.engine->voicePasses, 0) << c.name;
            EXPECT_TRUE(state.voiceAnalysis.isOff()) << c.name;
            continue;
        }
        if (c.base == "given") {
            EXPECT_EQ(state.baseExtractor, given) << c.name;
        } else {
            // The state holds the extractor by its base type. The cast shows which kind was chosen
            // and gives access to its paths, and it yields null for another kind.
            const auto* subprocess = dynamic_cast<const SubprocessVoiceSampleExtractor*>(state.baseExtractor.get());
            ASSERT_TRUE(subprocess) << c.name;
            EXPECT_EQ(subprocess->executable(), tool) << c.name;
            // The function of this case returns a constant path, so calling it once more gives the
            // value the opening received.
            EXPECT_EQ(subprocess->temporaryDirectory(), c.temporaryFolder()) << c.name;
        }
        // The session works with a wrapper in front of the base. The two comparisons after the
        // cast make sure that it falls back to the very extractor kept in the state and shares the
        // state's cache, not a second one.
        const auto* cached = dynamic_cast<const CachedVoiceSampleExtractor*>(state.extractor.get());
        ASSERT_TRUE(cached) << c.name;
        EXPECT_EQ(cached->fallback(), state.baseExtractor) << c.name;
        EXPECT_EQ(cached->cache(), state.voiceCache) << c.name;
    }
}

TEST(ReviewSessionOpening, AnUnusableTemporaryFolderIsLoggedByItsCategoryOnly) {
    LabelledSession meeting;
    meeting.label({"S1", "S2", "S1"});
    meeting.close();
    Opener opener;
    auto opening = opener.opening(meeting.session());
    opening.services.maintenance = MaintenanceLauncher::make("/opt/murmel/bin/murmel", opener.main, opener.timer);
    opening.temporaryFolder = []() -> std::filesystem::path {
        // The folder name in the message serves as a marker: the log may give the error's
        // category, but this text must not appear in it.
        throw AurenError::permissionDenied("The temporary folder /home/ada-secret belongs to another user.");
    };
    const LogCapture capture;

    // An unusable folder costs the review its worked-out voices, not the opening, so a session is
    // still expected.
    ASSERT_TRUE(opener.opened(std::move(opening)));

    const auto lines = capture.messages("review");
    // Guards the access to the first line. More lines may follow it, such as the one that reports
    // the opened review, so the count is not fixed.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("No voices worked out in this review: the temporary folder is unusable: "))
        << lines[0];
    EXPECT_EQ(lines[0].find("ada-secret"), std::string::npos) << lines[0];
}

TEST(ReviewSessionOpening, OpensWithWhatItReadAndTellsNobody) {
    LabelledSession meeting;
    meeting.label({"S1", "S2", "S1"});
    meeting.close();
    const StoreFolder people;
    SpeakerProfileDatabase database;
    // The store holds no profiles. What matters here is the flag, which two values of the
    // session's state start from.
    database.rememberVoices = true;
    people.save(database);
    Opener opener;
    auto opening = opener.opening(meeting.session());
    opening.services.profiles = people.store();
    const LogCapture capture;

    const auto session = opener.opened(std::move(opening));
    ASSERT_TRUE(session);
    auto& state = session->state();

    // The opening has already read the word checks by the time it hands over the session, and did
    // so once.
    EXPECT_EQ(session->wordCheckReads().reads(), 1);
    ASSERT_TRUE(session->wordCheckReads().checks());
    // The key ties the checks to the snapshot they were read for, so it is worked out again here
    // from the snapshot in the state.
    EXPECT_EQ(session->wordCheckReads().checks()->key, ReviewSession::WordChecks::keyOf(state.snapshot));
    ASSERT_TRUE(state.projection);
    // With no edit queued, the labels on show, the labels last saved and those of the snapshot
    // have to be the same.
    EXPECT_EQ(state.projection, state.savedProjection);
    EXPECT_EQ(state.projection, state.snapshot.projection);
    EXPECT_EQ(state.segments.size(), 3U);
    EXPECT_TRUE(session->editQueue().operations().empty());
    EXPECT_FALSE(session->editQueue().draining());
    EXPECT_FALSE(state.onChange) << "nobody to tell yet";
    EXPECT_TRUE(state.voiceAnalysis.isOff()) << "the run labels no track by diarization";
    // The whole list is compared, so a normal opening writes this one line and nothing else in the
    // category. The counts come from the labels S1, S2, S1: two speakers in three turns.
    EXPECT_EQ(capture.messages("review"),
              std::vector<std::string>{"Session " + meeting.id() + ": review opened on run R1 (2 speakers, 3 turns)"});

    EXPECT_TRUE(state.rememberVoices);
    EXPECT_TRUE(state.learnVoices) << "learning starts as the store remembers";
    // Both flags are true up to here. Switching learning off must change learnVoices without
    // reaching back into what the store said.
    session->setLearnVoices(false);
    EXPECT_TRUE(state.rememberVoices) << "and is the window's own afterwards";
    opener.expectNothingLeft("opened");
}

TEST(ReviewSessionOpening, TheExportWaitOfAnOpenedReviewHoldsItWeaklyAndSwallowsTheRewritesFailure) {
    LabelledSession meeting;
    meeting.label({"S1", "S2", "S1"});
    meeting.close();
    Opener opener;
    auto session = opener.opened(opener.opening(meeting.session()));
    ASSERT_TRUE(session);
    auto& state = session->state();
    // Copied out of the state because it is used again after the session is gone. The state itself
    // is a reference into the session and must not be touched after the reset.
    const auto exports = state.exports;

    EXPECT_TRUE(exports->canRun());
    // A pause held in the edit queue blocks the export wait. It is cleared again right after the
    // check, since the firing below has to get through.
    session->editQueue().pauses().push_back({ReviewMaintenance::Hold(ReviewMaintenance::Command::cleanUp), "Cleaning up."});
    EXPECT_FALSE(exports->canRun()) << "paused";
    session->editQueue().pauses().clear();

    // The next operation the engine runs will fail with this error, so it has to be in place
    // before the wait fires.
    opener.engine->outcomes.push_back(std::make_exception_ptr(AurenError::io("The exports could not be written.")));
    const auto firing = launch(opener.main, exports->fire());
    opener.main->runUntilIdle();
    // The operation did reach the engine and failed there. That makes the quiet end of the firing
    // below meaningful: the error was swallowed, not avoided.
    ASSERT_EQ(opener.engine->ran.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<Operation::Exports>(opener.engine->ran[0]->kind));
    ASSERT_TRUE(firing.isFinished());
    EXPECT_NO_THROW(firing.get());

    // No pause is left, so the answer can turn to false only because the session is gone. An
    // export wait that owned its session would keep it alive here and go on answering true.
    session.reset();
    EXPECT_FALSE(exports->canRun()) << "released";
}

}  // namespace ReviewSessionOpeningTests
}  // namespace auren
