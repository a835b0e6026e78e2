/*
 * Races an operation against a time limit and checks that each race ends in exactly one outcome: a
 * value, a timeout or a failure. The operation may outlive the race, so the tests hold it back
 * with signals and release it after the outcome is known, which makes the order of events certain
 * without relying on sleeps. The last two tests instead let many threads collide, first through
 * whole races and then on the gate that settles one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/ModelRace.hpp"
#include "Signals.hpp"

namespace auren {
namespace ModelRaceTests {

using namespace std::chrono_literals;
using ModelRace::Race;
using testsupport::makeSignal;
using testsupport::raiseOnDestroy;
using Kind = Race<std::string>::Kind;

// Long enough that the limit cannot decide a test: a race that missed its real outcome would hang
// instead of ending as a timeout.
constexpr auto forever = std::chrono::hours(1);

TEST(ModelRace, OperationThatAnswersInTimeWins) {
    const auto race = ModelRace::firstOf(forever, [](std::stop_token) { return std::string("reply"); });
    EXPECT_EQ(race, Race<std::string>::won("reply"));
}

TEST(ModelRace, OperationThatThrowsFailsAtOnce) {
    const auto race = ModelRace::firstOf(forever, [](std::stop_token) -> std::string {
        throw std::runtime_error("model unavailable");
    });
    EXPECT_EQ(race.kind(), Kind::failed);
}

TEST(ModelRace, LateAnswerAfterTheLimitIsDropped) {
    // Nothing raises release until firstOf has returned, so the 5 ms limit is the only thing that
    // can end this race.
    auto release = makeSignal();
    auto ended = makeSignal();
    // The operation ignores its cancellation and answers only when released.
    const auto race = ModelRace::firstOf(5ms, [release, guard = raiseOnDestroy(ended)](std::stop_token) {
        release->wait();
        return std::string("late");
    });
    EXPECT_EQ(race.kind(), Kind::timedOut);
    // A race that was not won has no value to point to, even though the operation still returns
    // one later.
    EXPECT_EQ(race.value(), nullptr);
    release->raise();
    // The operation is still running when the race is over; waiting here keeps it from running on
    // past the test.
    ended->wait();
}

TEST(ModelRace, LimitOfZeroOrLessTimesOut) {
    for (const std::chrono::nanoseconds limit : {0ns, -1000000000ns}) {
        auto started = makeSignal();
        const auto race = ModelRace::firstOf(limit, [started](std::stop_token token) {
            started->raise();
            // Sleeps again for as long as sleepFor returns true, so the operation gives no answer
            // of its own while the race is open.
            while (sleepFor(forever, token)) {
            }
            return std::string("never");
        });
        EXPECT_EQ(race.kind(), Kind::timedOut);
        // Returns only if the operation was really started, even with a limit that had already run
        // out.
        started->wait();
    }
}

TEST(ModelRace, CancelledCallerFailsAndStillStartsTheOperation) {
    std::stop_source caller;
    // Stopped before the race begins, so firstOf meets a caller that is already cancelled.
    caller.request_stop();
    auto started = makeSignal();
    auto sawStop = makeSignal();
    const auto race = ModelRace::firstOf(
        forever,
        [started, sawStop](std::stop_token token) {
            started->raise();
            while (sleepFor(forever, token)) {
            }
            sawStop->raise();
            return std::string("unused");
        },
        caller.get_token());
    // The caller's cancellation counts as a failure, not as a timeout.
    EXPECT_EQ(race.kind(), Kind::failed);
    started->wait();
    // Raised only after the sleep loop ended, which shows that the cancellation reached the
    // operation's own token.
    sawStop->wait();
}

// A caller that builds its request in its own frame and returns as soon as
// the race is decided: the losing model call runs on with its own copies.
Race<std::string> askModel(const ModelFunction& model, std::shared_ptr<testsupport::Signal> release) {
    std::string instructions = "Fix misheard words.";
    std::string prompt = "Text: the whether is nice";
    // The strings are captured by value because the lambda reads them after this frame is gone;
    // references would dangle by then.
    return ModelRace::firstOf(1ms, [model, instructions, prompt, release](std::stop_token token) {
        release->wait();
        return model(instructions, prompt, token);
    });
}

TEST(ModelRace, LosingModelCallOutlivesTheCallerWithItsOwnCopies) {
    auto received = std::make_shared<std::promise<std::string>>();
    const ModelFunction model = [received](const std::string& instructions, const std::string& prompt,
                                           std::stop_token token) {
        received->set_value(instructions + "|" + prompt + "|" + (token.stop_requested() ? "stopped" : "running"));
        return std::string("the weather is nice");
    };
    auto answer = received->get_future();
    auto release = makeSignal();
    EXPECT_EQ(askModel(model, release).kind(), Kind::timedOut);
    // askModel has returned, so its local strings no longer exist when the model is called.
    release->raise();
    // get() blocks until the model has run. "stopped" shows that the timeout had requested a stop
    // before the call.
    EXPECT_EQ(answer.get(), "Fix misheard words.|Text: the whether is nice|stopped");
}

TEST(ModelRace, ThousandRacesWithRandomDelaysEachEndOnce) {
    std::atomic<int> won{0}, timedOut{0}, failed{0};
    {
        std::vector<std::jthread> callers;
        for (int t = 0; t < 8; ++t) {
            callers.emplace_back([&, t] {
                // Seeding with the thread number gives each thread the same delays and limits on
                // every run; only the scheduling varies.
                std::mt19937 random(static_cast<unsigned>(t));
                std::uniform_int_distribution<int> micros(0, 2000);
                for (int i = 0; i < 125; ++i) {
                    // Unique across all races, since i stays below 125: thread 3, round 7 gives
                    // 3007. A value that leaked from another race would not match.
                    const int id = t * 1000 + i;
                    const auto delay = std::chrono::microseconds(micros(random));
                    const auto limit = std::chrono::microseconds(micros(random));
                    // True for 25 of each thread's 125 races. A throwing operation can still lose
                    // to its limit, so a timeout is accepted with either setting.
                    const bool throws = i % 5 == 0;
                    const auto race = ModelRace::firstOf(limit, [id, delay, throws](std::stop_token token) {
                        sleepFor(delay, token);
                        if (throws) throw std::runtime_error("no");
                        return id;
                    });
                    switch (race.kind()) {
                        case Race<int>::Kind::value:
                            EXPECT_FALSE(throws);
                            EXPECT_EQ(*race.value(), id);  // its own operation's value
                            won.fetch_add(1);
                            break;
                        case Race<int>::Kind::timedOut:
                            timedOut.fetch_add(1);
                            break;
                        case Race<int>::Kind::failed:
                            EXPECT_TRUE(throws);
                            failed.fetch_add(1);
                            break;
                    }
                }
            });
        }
    }
    // 8 × 125 = 1000. The callers have been joined, so the three counts are final.
    EXPECT_EQ(won + timedOut + failed, 1000);
}

TEST(ModelRace, FirstOfManyConcurrentResolutionsWins) {
    for (int round = 0; round < 1000; ++round) {
        ModelRace::RaceGate<int> gate;
        std::atomic<int> wins{0};
        std::atomic<int> winner{-1};
        {
            std::vector<std::jthread> resolvers;
            for (int r = 0; r < 3; ++r)
                resolvers.emplace_back([&, r] {
                    // Resolvers 0 and 1 offer their own number as the value and 2 offers a
                    // timeout, so the stored outcome tells which one got in.
                    if (gate.resolve(r == 2 ? Race<int>::timedOut() : Race<int>::won(r))) {
                        wins.fetch_add(1);
                        winner.store(r);
                    }
                });
        }
        // Fatal, because without exactly one winner the comparison below would mean nothing.
        ASSERT_EQ(wins.load(), 1) << round;
        // The outcome must belong to the resolver that was told true: if winner is 1, the gate
        // holds won(1).
        const auto outcome = gate.wait();
        if (winner.load() == 2) {
            EXPECT_EQ(outcome.kind(), Race<int>::Kind::timedOut);
        } else {
            EXPECT_EQ(outcome, Race<int>::won(winner.load()));
        }
        EXPECT_FALSE(gate.resolve(Race<int>::failed()));  // decided for good
    }
}

}  // namespace ModelRaceTests
}  // namespace auren
