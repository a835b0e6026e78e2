/*
 * Checks how an export format is read from text and how an export document describes itself in one
 * line. The format test goes both ways, from raw text to a value and through the full list of
 * values. The description test builds one document with the optional parts left out and one with
 * them filled in, both from the shared test records.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Export/ExportDocument.hpp"
#include "AurenSpeakers/Export/ExportFormat.hpp"
#include "Export/ExportTestRecords.hpp"

namespace auren {
namespace ExportDocumentTests {

// Matching is exact: "JSON" and "json " with a trailing space both give no format, as does empty
// text.
TEST(ExportFormat, AcceptsOnlyTheThreeLowerCaseRawValues) {
    const struct {
        std::string text;
        std::optional<ExportFormat> format;
    } cases[] = {
        {"json", ExportFormat::json}, {"md", ExportFormat::md}, {"txt", ExportFormat::txt},
        {"JSON", std::nullopt},       {"Markdown", std::nullopt}, {"", std::nullopt},
        {"json ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fromRawValue<ExportFormat>(c.text), c.format) << c.text;
    // Vectors compare element by element, so the order md, json, txt is checked as well as the set
    // of values.
    std::vector<ExportFormat> all;
    for (const auto& entry : allCases<ExportFormat>()) all.push_back(entry.value);
    EXPECT_EQ(all, (std::vector<ExportFormat>{ExportFormat::md, ExportFormat::json, ExportFormat::txt}));
}

TEST(ExportDocument, DescribesItselfOnOneLine) {
    const Transcript transcript =
        ExportTestRecords::transcriptOf("T9", {ExportTestRecords::wordSegment("a", "mic", 0, {"x"})});
    ExportDocument bare{.metadata = ExportTestRecords::metadata(), .transcript = transcript};
    EXPECT_EQ(bare.heading, std::nullopt);
    // An absent run or projection is printed as nil, while gaps and markers are printed as counts,
    // so empty lists show 0.
    EXPECT_EQ(bare.description(),
              "ExportDocument(sessionID: S1, transcriptID: T9, segments: 1, runID: nil, projection: nil, gaps: 0, "
              "markers: 0)");
    ExportDocument full{.metadata = ExportTestRecords::metadata(),
                        .transcript = transcript,
                        .run = ExportTestRecords::run("R1", "T9"),
                        .projection = ExportTestRecords::projection("R1", "T9", {}, {}),
                        .gaps = {{std::nullopt, 1, 2, GapReason::paused}},
                        .markers = {{1, std::nullopt}, {2, std::nullopt}}};
    // Taken from the projection itself, so this test fixes where that text stands in the line and
    // not how it is worded.
    const std::string projection = full.projection->description();
    EXPECT_EQ(full.description(), "ExportDocument(sessionID: S1, transcriptID: T9, segments: 1, runID: R1, projection: " +
                                      projection + ", gaps: 1, markers: 2)");
    EXPECT_EQ(full.debugDescription(), full.description());
}

}  // namespace ExportDocumentTests
}  // namespace auren
