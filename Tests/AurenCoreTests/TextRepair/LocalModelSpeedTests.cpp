/*
 * Checks the arithmetic that gives a local model call its time limit. SpeedOf turns a timed run
 * into prompt and answer tokens per second, and of turns such a speed and a call's token counts
 * into a limit. The result is three times the expected duration, but not less than the caller's
 * figure and, unless that figure is longer, not more than a day.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/LocalModelSpeed.hpp"

namespace auren {
namespace LocalModelSpeedTests {

using namespace std::chrono_literals;

TEST(LocalModelTimeLimit, ACallGetsTheLongerOfItsFigureAndWhatItsTokensTakeAtTheMeasuredSpeed) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const LocalModelSpeed cpu{100, 5};  // 1.7B on two cores: 100 prompt tokens a second, 5 answer tokens
    struct Case {
        const char* name;
        std::optional<LocalModelSpeed> speed;
        std::int64_t promptTokens;
        std::int64_t answerTokens;
        std::chrono::nanoseconds limit;
    };
    // The slow case works out as 3000 / 100 + 800 / 5 = 190 seconds, tripled to 570. Just below
    // the figure, 29.99 seconds triple to 89.97, so 90 stands. In the rounding case a third of 91
    // seconds is no whole number of nanoseconds, and cutting it before tripling would fall short.
    // The last speed would give trillions of seconds, more than 64-bit nanoseconds can hold, so
    // the day's cap has to apply before the conversion.
    for (const Case& c : std::vector<Case>{
             {"not measured", std::nullopt, 3000, 800, 90s},
             {"a summary call on a slow model", cpu, 3000, 800, 3 * (30s + 160s)},
             {"a fast model keeps the figure", LocalModelSpeed{5000, 200}, 3000, 800, 90s},
             {"just below the figure", LocalModelSpeed{100, 100}, 1500, 1499, 90s},
             {"a fraction of a nanosecond rounds up", LocalModelSpeed{3e9, 3e9}, 91'000'000'000, 0, 91s},
             {"no tokens", cpu, 0, 0, 90s},
             {"negative counts count as none", cpu, -5, -5, 90s},
             {"a speed of zero is no speed", LocalModelSpeed{0, 5}, 3000, 800, 90s},
             {"a negative speed is no speed", LocalModelSpeed{100, -5}, 3000, 800, 90s},
             {"an infinite speed is no speed", LocalModelSpeed{infinity, 5}, 3000, 800, 90s},
             {"a speed that is not a number is no speed",
              LocalModelSpeed{std::numeric_limits<double>::quiet_NaN(), 5}, 3000, 800, 90s},
             {"held to a day", LocalModelSpeed{1e-9, 1e-9}, 3000, 800, 24h},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalModelTimeLimit::of(90s, c.speed, c.promptTokens, c.answerTokens), c.limit);
    }
    EXPECT_EQ(LocalModelTimeLimit::of(48h, LocalModelSpeed{1e-9, 1e-9}, 3000, 800), 48h) << "never below the figure";
}

TEST(LocalModelTimeLimit, ASpeedIsTokensOverSeconds) {
    struct Case {
        const char* name;
        std::int64_t promptTokens;
        double promptSeconds;
        std::int64_t answerTokens;
        double answerSeconds;
        std::optional<LocalModelSpeed> speed;
    };
    // The timed run gives 256 / 2 = 128 and 32 / 4 = 8. A zero or negative duration is raised to a
    // microsecond, which avoids dividing by zero; a run without prompt or answer tokens measures
    // nothing.
    for (const Case& c : std::vector<Case>{
             {"a timed run", 256, 2.0, 32, 4.0, LocalModelSpeed{128, 8}},
             {"no time at all counts as a microsecond", 256, 0.0, 32, -1.0, LocalModelSpeed{256e6, 32e6}},
             {"no prompt", 0, 1.0, 32, 1.0, std::nullopt},
             {"no answer", 256, 1.0, 0, 1.0, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalModelTimeLimit::speedOf(c.promptTokens, c.promptSeconds, c.answerTokens, c.answerSeconds),
                  c.speed);
    }
}

}  // namespace LocalModelSpeedTests
}  // namespace auren
