/*
 * Drives the language state by hand: a manual executor runs only when told to, and the status
 * reads and refreshes wait until a test answers them. That fixes the order in which checks start,
 * get cancelled and end, so sharing and cancellation can be tested without timing. The other tests
 * cover a state destroyed during a check, the single running refresh, and the grouping of locales.
 * Work that has been cancelled is still answered late on purpose, to show that its end does not
 * disturb what replaced it.
 */
#include "AurenAppModel/Dictation/DictationLanguageState.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"

namespace auren { namespace DictationLanguageStateTests {

// The speech engine's status reads, each waiting until the test answers it.
struct Reads {
    // Entry n of both lists belongs to the nth read that began, so a test can answer a read and
    // look at its stop token by the same index.
    std::vector<Resolver<std::string>> answers;
    std::vector<std::stop_token> tokens;
    std::size_t count() const { return answers.size(); }
};

// The shared pointer is taken by value, so the suspended coroutine keeps `Reads` alive by itself.
Task<std::string> readStatus(std::shared_ptr<Reads> reads) {
    reads->tokens.push_back(co_await currentToken());
    auto made = makePending<std::string>();
    // The resolver is stored before the wait begins; afterwards the coroutine is suspended and
    // could not hand it out.
    reads->answers.push_back(std::move(made.first));
    co_return co_await std::move(made.second);
}

std::function<Task<std::string>()> reader(const std::shared_ptr<Reads>& reads) {
    // The lambda is not a coroutine itself. It passes its capture on as a parameter, which is
    // copied into the coroutine's frame, so the read does not depend on how long the lambda lives.
    return [reads] { return readStatus(reads); };
}

struct Fixture {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<Reads> reads = std::make_shared<Reads>();
    DictationLanguageState state{main};

    // Runs the executor until nothing is left to do, so on return the check has either begun its
    // own read or joined a running one.
    LaunchedTask<std::string> check(std::string locale, SpeechBackend backend = SpeechBackend::dictation) {
        auto task = launch<std::string>(main, state.checkAssets(std::move(locale), backend, reader(reads)));
        main->runUntilIdle();
        return task;
    }
    void answer(std::size_t read, std::string status) {
        // `at` throws if that read never began, and running the executor afterwards lets the
        // waiting checks take the answer.
        reads->answers.at(read).resolve(std::move(status));
        main->runUntilIdle();
    }
};

// A check's answer once it has ended; a check still running fails the test
// rather than blocking it.
std::optional<std::string> answerOf(const LaunchedTask<std::string>& task) {
    if (!task.isFinished()) {
        ADD_FAILURE() << "The check is still running.";
        return std::nullopt;
    }
    return task.get();
}

// `answerOf` rethrows what the check ended with. Only a cancellation gives true; a normal answer
// gives false, and other errors pass through to the test.
bool throwsCancellation(const LaunchedTask<std::string>& task) {
    try {
        answerOf(task);
    } catch (const CancellationError&) {
        return true;
    }
    return false;
}

TEST(DictationLanguageState, ShareOneReadBetweenChecksOfOneLocale) {
    Fixture f;
    const auto first = f.check("fr-CA");
    const auto second = f.check("fr-CA");
    EXPECT_EQ(f.reads->count(), 1u);
    f.answer(0, "installed");
    EXPECT_EQ(answerOf(first), "installed");
    EXPECT_EQ(answerOf(second), "installed");

    // A finished check is forgotten: the next one reads again.
    const auto third = f.check("fr-CA");
    EXPECT_EQ(f.reads->count(), 2u);
    f.answer(1, "downloading");
    EXPECT_EQ(answerOf(third), "downloading");
}

TEST(DictationLanguageState, AnotherLocaleOrRecognizerCancelsTheRunningCheck) {
    Fixture f;
    const auto french = f.check("fr-CA");
    const auto english = f.check("en-US");
    // The second read has begun although the first is still unanswered: the newer check does not
    // wait for the cancelled one to end.
    ASSERT_EQ(f.reads->count(), 2u);
    EXPECT_TRUE(f.reads->tokens[0].stop_requested());
    EXPECT_FALSE(f.reads->tokens[1].stop_requested());

    // The cancelled read still answers; its caller gets the cancellation, and
    // the newer check stays remembered: a third caller shares it.
    f.answer(0, "installed");
    EXPECT_TRUE(throwsCancellation(french));
    const auto alsoEnglish = f.check("en-US");
    EXPECT_EQ(f.reads->count(), 2u);
    f.answer(1, "supported");
    EXPECT_EQ(answerOf(english), "supported");
    EXPECT_EQ(answerOf(alsoEnglish), "supported");

    // The same locale with the other recognizer is another check.
    const auto dictation = f.check("en-US", SpeechBackend::dictation);
    const auto speech = f.check("en-US", SpeechBackend::speech);
    // The earlier "en-US" check has ended, so the dictation check reads anew as number 2 and the
    // speech check as number 3.
    EXPECT_EQ(f.reads->count(), 4u);
    f.answer(2, "installed");
    f.answer(3, "unsupported");
    EXPECT_TRUE(throwsCancellation(dictation));
    EXPECT_EQ(answerOf(speech), "unsupported");
}

TEST(DictationLanguageState, ChecksFailAsTheirReadOrTheirCallerDoes) {
    Fixture f;
    // A caller cancelled before it runs reads nothing.
    auto cancelled = launch<std::string>(f.main, f.state.checkAssets("fr-CA", SpeechBackend::dictation, reader(f.reads)));
    cancelled.cancel();
    f.main->runUntilIdle();
    EXPECT_TRUE(throwsCancellation(cancelled));
    EXPECT_EQ(f.reads->count(), 0u);

    // A read's error reaches its caller, and the check is forgotten.
    const auto failing = f.check("fr-CA");
    f.reads->answers.at(0).fail(std::make_exception_ptr(std::runtime_error("The recognizer did not answer.")));
    f.main->runUntilIdle();
    EXPECT_THROW(answerOf(failing), std::runtime_error);
    const auto again = f.check("fr-CA");
    EXPECT_EQ(f.reads->count(), 2u);

    // Dropped checks: the running one ends in a cancellation, the next reads again.
    f.state.invalidateAssetChecks();
    EXPECT_TRUE(f.reads->tokens[1].stop_requested());
    const auto fresh = f.check("fr-CA");
    EXPECT_EQ(f.reads->count(), 3u);
    // The dropped read answers first, while the fresh one is still open. The old caller must get a
    // cancellation and not "installed", and the fresh check must still end with its own answer.
    f.answer(1, "installed");
    f.answer(2, "supported");
    EXPECT_TRUE(throwsCancellation(again));
    EXPECT_EQ(answerOf(fresh), "supported");
}

TEST(DictationLanguageState, AStateGoneMidCheckLeavesItsCallerCancelled) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto reads = std::make_shared<Reads>();
    // Declared outside the block so that the task's handle outlives the state; optional because it
    // is filled in only inside.
    std::optional<LaunchedTask<std::string>> check;
    {
        DictationLanguageState state(main);
        check = launch<std::string>(main, state.checkAssets("fr-CA", SpeechBackend::dictation, reader(reads)));
        main->runUntilIdle();
    }
    ASSERT_EQ(reads->count(), 1u);
    // Destroying the state has already asked the read to stop.
    EXPECT_TRUE(reads->tokens[0].stop_requested());
    // The answer arrives once the state is gone, so the check has to finish without touching it.
    reads->answers[0].resolve("installed");
    main->runUntilIdle();
    EXPECT_TRUE(throwsCancellation(*check));
}

// A refresh body that counts its runs and waits until the test ends it.
struct Refreshes {
    int runs = 0;
    std::vector<Resolver<void>> ends;
    std::vector<std::stop_token> tokens;
};

Task<void> refreshBody(std::shared_ptr<Refreshes> refreshes) {
    ++refreshes->runs;
    // The index here is the number of the run, as with the reads: token and end n belong to run n
    // + 1.
    refreshes->tokens.push_back(co_await currentToken());
    auto made = makePending<void>();
    refreshes->ends.push_back(std::move(made.first));
    co_await std::move(made.second);
}

TEST(DictationLanguageState, RunsOneRefreshAtATime) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto refreshes = std::make_shared<Refreshes>();
    DictationLanguageState state(main);
    const auto body = [refreshes] { return refreshBody(refreshes); };

    EXPECT_FALSE(state.isRefreshing());
    // The second request comes before the executor has run at all, the third while the body is
    // waiting. Neither may start a body, so a refresh has to count as running from the request on,
    // not from the body's first step.
    state.refreshAssets(body);
    state.refreshAssets(body);
    main->runUntilIdle();
    state.refreshAssets(body);
    main->runUntilIdle();
    EXPECT_EQ(refreshes->runs, 1);
    EXPECT_TRUE(state.isRefreshing());
    refreshes->ends[0].resolve();
    main->runUntilIdle();
    EXPECT_FALSE(state.isRefreshing());

    // After it ended a request runs again.
    state.refreshAssets(body);
    main->runUntilIdle();
    EXPECT_EQ(refreshes->runs, 2);

    // Dropped, it is cancelled and a new one may start at once; the old one's
    // end leaves the new one remembered.
    state.invalidateAssetChecks();
    EXPECT_TRUE(refreshes->tokens[1].stop_requested());
    // The second body is still waiting for its end here; the state has merely let go of it.
    EXPECT_FALSE(state.isRefreshing());
    state.refreshAssets(body);
    main->runUntilIdle();
    EXPECT_EQ(refreshes->runs, 3);
    refreshes->ends[1].resolve();
    main->runUntilIdle();
    // Had the old body's end cleared the state, this would be false and the next request would
    // start a fourth run beside the third.
    EXPECT_TRUE(state.isRefreshing());
    state.refreshAssets(body);
    main->runUntilIdle();
    EXPECT_EQ(refreshes->runs, 3);
    refreshes->ends[2].resolve();
    main->runUntilIdle();
    EXPECT_FALSE(state.isRefreshing());
}

TEST(DictationLanguageState, GroupsTheKnownLocalesAndTellsWhetherSetupCanGoOn) {
    const auto main = std::make_shared<ManualExecutor>();
    DictationLanguageState state(main);
    EXPECT_TRUE(state.dictationGroups("en").empty());
    EXPECT_TRUE(state.meetingGroups("en").empty());

    // The meeting groups draw on the first list alone, the dictation groups on both together. The
    // asked language comes first, and German and Spanish share the last dictation group.
    state.locales = RecognizerLocales({"fr-FR", "en-US", "de-DE"}, {"en-GB", "fr-CA", "es-ES"});
    using Groups = std::vector<std::vector<std::string>>;
    EXPECT_EQ(state.dictationGroups("en"),
              (Groups{{"en-GB", "en-US"}, {"fr-CA", "fr-FR"}, {"de-DE", "es-ES"}}));
    EXPECT_EQ(state.meetingGroups("en"), (Groups{{"en-US"}, {"fr-FR"}, {"de-DE"}}));

    const std::vector<std::pair<std::optional<std::string>, bool>> statuses = {
        {std::nullopt, false}, {"installed", true},   {"supported", true},
        {"downloading", true}, {"unsupported", false}, {"unknown", false},
    };
    // A download under way is enough to go on. No status at all, "unknown" and "unsupported" are
    // not.
    for (const auto& [status, canResume] : statuses) {
        SCOPED_TRACE(status.value_or("none"));
        state.assetStatus = status;
        EXPECT_EQ(state.canResumeSetup(), canResume);
    }
}

}}  // namespace auren::DictationLanguageStateTests
