/*
 * Checks the conversion between a rebuild report and a flat map of strings, in both directions.
 * report() takes the transcript ID and the reused flag from its arguments and the numbers from the
 * map, while details() writes the numbers out as text. The last test sends reports through both
 * and compares the results.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildReport.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"

namespace auren {
namespace RebuildReportTests {

using Details = std::map<std::string, std::string>;

TEST(RebuildReport, ReadsTheFiniteTrackNumbersAndTheSegmentCountOfTheDetails) {
    // The T-1 argument wins over the map's transcriptID. The nan and inf values are dropped, so
    // system appears in neither table, and replayedSeconds without a track suffix adds no track.
    const Details details{{"transcriptID", "ELSEWHERE"},  {"journalSegments", "12"},
                          {"coverageEnd.mic", "30.5"},    {"replayedSeconds.mic", "4.0"},
                          {"replayedSeconds", "4.0"},     {"coverageEnd.system", "nan"},
                          {"replayedSeconds.system", "inf"}, {"transcribed", "true"}};
    const auto report = TranscriptRebuilder::report(details, "T-1", true);
    EXPECT_EQ(report, (RebuildReport{"T-1", 12, {{"mic", 30.5}}, {{"mic", 4.0}}, true, std::nullopt}));
    EXPECT_FALSE(TranscriptRebuilder::report(details, "T-1", false).reused);
}

TEST(RebuildReport, SegmentCountIsAWholeDecimalInteger) {
    // Text that isn't a whole integer counts as 0, just like a missing key, so 12.0 doesn't become
    // 12.
    const std::vector<std::pair<std::optional<std::string>, std::int64_t>> cases{
        {"12", 12}, {"+12", 12}, {"-3", -3}, {"12.0", 0}, {"12 ", 0}, {"", 0}, {"many", 0}, {std::nullopt, 0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or("(missing)"));
        Details details;
        if (text) details["journalSegments"] = *text;
        EXPECT_EQ(TranscriptRebuilder::report(details, "T", false).journalSegments, expected);
    }
}

TEST(RebuildReport, DetailsNameEveryTrackOfEitherTableAndReadBackToTheSameReport) {
    const RebuildReport report{"T-9", 7, {{"mic", 30.5}, {"system", 0}}, {{"mic", 3}}, false, std::nullopt};
    // A track found in either table gets both keys: system has no replayed seconds in the report
    // and is still written as 0.0.
    const Details expected{{"transcriptID", "T-9"},         {"journalSegments", "7"},
                           {"replayedSeconds", "3.0"},      {"transcribed", "false"},
                           {"coverageEnd.mic", "30.5"},     {"replayedSeconds.mic", "3.0"},
                           {"coverageEnd.system", "0.0"},   {"replayedSeconds.system", "0.0"}};
    EXPECT_EQ(report.details(false), expected);
    EXPECT_EQ(report.details(true).at("transcribed"), "true");

    // The 0.0 written for system reads back as a real entry, so the report expected after the
    // round trip needs that entry added.
    RebuildReport filled = report;
    filled.replayedSeconds["system"] = 0;
    EXPECT_EQ(TranscriptRebuilder::report(report.details(true), "T-9", false), filled);

    // Neither fraction has a short exact decimal form, so equality holds only if details() writes
    // enough digits to restore the same double.
    const RebuildReport fractions{"T", 1, {{"mic", 0.1 + 0.2}}, {{"mic", 1.0 / 3}}, false, std::nullopt};
    EXPECT_EQ(TranscriptRebuilder::report(fractions.details(true), "T", false), fractions);
}

}  // namespace RebuildReportTests
}  // namespace auren
