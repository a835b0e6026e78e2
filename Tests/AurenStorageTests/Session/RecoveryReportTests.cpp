/*
 * Checks that needsAttention stays false for an empty report and for skipped journal lines alone,
 * and turns true for each of six other findings by itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "AurenStorage/Session/RecoveryReport.hpp"

namespace auren {
namespace RecoveryReportTests {

TEST(RecoveryReport, NeedsAttention) {
    EXPECT_FALSE(RecoveryReport{}.needsAttention());
    RecoveryReport skippedOnly;
    skippedOnly.unreadableEventLines = 3;
    EXPECT_FALSE(skippedOnly.needsAttention());
    const std::vector<std::function<void(RecoveryReport&)>> findings{
        [](auto& r) { r.manifestError = "x"; },          [](auto& r) { r.tornFinalJournalLine = true; },
        [](auto& r) { r.missingChunks = {"a"}; },        [](auto& r) { r.corruptChunks = {"a"}; },
        [](auto& r) { r.unindexedChunks = {"a"}; },      [](auto& r) { r.unrecoveredChunks = {"a"}; },
    };
    for (const auto& finding : findings) {
        // A fresh report each time, so the answer comes from this one finding and not from an
        // earlier one.
        RecoveryReport report;
        finding(report);
        EXPECT_TRUE(report.needsAttention());
    }
}

}  // namespace RecoveryReportTests
}  // namespace auren
