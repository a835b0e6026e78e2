/*
 * Checks how the extractor puts turns into text and reads them back. A turn becomes id@start-end
 * on a line of its own, parseSpan reverses that, and the argument list says that the turns arrive
 * on standard input. The tests work on fixed values and make no extractor object.
 */
#include "AurenMeeting/People/SubprocessVoiceSampleExtractor.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace SubprocessVoiceSampleExtractorTests {

using Extractor = SubprocessVoiceSampleExtractor;

TEST(SubprocessVoiceSampleExtractor, TurnListIsOneSpanALineAndReadsBackEqual) {
    const std::vector<TurnRef> turns{{"T1", 0, 1.5}, {"T2", 2, 3.25}};
    EXPECT_EQ(Extractor::turnList(turns), "T1@0.0-1.5\nT2@2.0-3.25\n");
    // The comparison is exact, so the text must carry enough digits to give back the same double.
    for (const TurnRef& turn : turns) EXPECT_EQ(Extractor::parseSpan(Extractor::span(turn)), turn);
    EXPECT_EQ(Extractor::turnList({}), "");
    // Small, large and awkward numbers keep their exact value through the text.
    for (const TurnRef& turn : {TurnRef("a", 0.00005, 0.5), TurnRef("b", 0.1, 0.30000000000000004),
                                TurnRef("c", 1e16, 1.5e16), TurnRef("d", 5e-324, 1e-300)}) {
        // Fixed or six-digit printing would fail here: 0.30000000000000004 would come back as 0.3,
        // and 5e-324, the smallest positive double, as 0.
        EXPECT_EQ(Extractor::parseSpan(Extractor::span(turn)), turn) << Extractor::span(turn);
    }
    // The text holds two minus signs. The first belongs to the exponent of 5e-05, so a reader that
    // split there would get "5e" as the start.
    EXPECT_EQ(Extractor::span({"T1", 0.00005, 20}), "T1@5e-05-20.0");
}

TEST(SubprocessVoiceSampleExtractor, ParseSpanTakesTheLastAtAndTheLastMinusThatIsNoSign) {
    const struct {
        std::string entry;
        std::optional<TurnRef> span;
    } cases[] = {
        {"T1@0.5-2.0", TurnRef("T1", 0.5, 2.0)},
        {"a@b@1-2", TurnRef("a@b", 1, 2)},
        {"T1@5e-05-0.5", TurnRef("T1", 0.00005, 0.5)},
        {"T3@1e-3-2", TurnRef("T3", 0.001, 2)},
        {"T3@1E-3-2E-1", TurnRef("T3", 0.001, 0.2)},
        {"T1@1e+2-1e+3", TurnRef("T1", 100, 1000)},
        {"T1@0-1", TurnRef("T1", 0, 1)},
        {"T1@2-2", std::nullopt},
        {"T3@5-2", std::nullopt},
        {"T1@-1-2", std::nullopt},
        {"T1@1-inf", std::nullopt},
        {"T1@nan-2", std::nullopt},
        {"@1-2", std::nullopt},
        {"T1@1-", std::nullopt},
        {"T1@1", std::nullopt},
        {"T1@-2", std::nullopt},
        {"T3@abc-9", std::nullopt},
        {"T1@1-2x", std::nullopt},
        {"T1@ 1-2", std::nullopt},
        {"T1@1e-", std::nullopt},
        {"T1", std::nullopt},
        {"", std::nullopt},
    };
    // In "T3@1E-3-2E-1" the last minus follows an E and is a sign, as is the first, so the split
    // falls before "2E-1". "T1@-1-2" splits into -1 and 2 and is refused for its negative start,
    // and "T1@2-2" because a span must have a length.
    for (const auto& c : cases) EXPECT_EQ(Extractor::parseSpan(c.entry), c.span) << c.entry;
}

TEST(SubprocessVoiceSampleExtractor, ArgumentsNameTheSessionAndTrackAndReadTheTurnsFromStandardInput) {
    // The path holds a space and stays one element, so it needs no quoting. The "-" after --turns
    // stands for standard input.
    EXPECT_EQ(Extractor::arguments("/x/A B.auren", "system"),
              (std::vector<std::string>{"speakers", "embed", "/x/A B.auren", "--track", "system", "--turns", "-",
                                        "--json"}));
}

}  // namespace SubprocessVoiceSampleExtractorTests
}  // namespace auren
