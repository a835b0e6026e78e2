/*
 * Checks the choices for how long history is kept: reading a saved value, the texts shown for each
 * choice, and the cutoff date before which records expire.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "AurenCore/Dictation/HistoryRetention.hpp"

namespace auren {
namespace HistoryRetentionTests {

TEST(HistoryRetention, StoredValues) {
    EXPECT_EQ(HistoryRetention::defaultsKey, "historyRetention");
    EXPECT_EQ(HistoryRetention::standard, HistoryRetention::days30);

    EXPECT_EQ(HistoryRetention::saved(std::nullopt), HistoryRetention::days30);  // a missing key means 30 days
    // Matching is exact, so case, spaces and unlisted numbers count as unknown. fromRawValue()
    // reports that with no value, while saved() falls back to 30 days.
    for (const char* unknown : {"", "14", "Forever", "OFF", " 7", "7 "}) {
        EXPECT_EQ(HistoryRetention::saved(std::string(unknown)), HistoryRetention::days30) << unknown;
        EXPECT_FALSE(HistoryRetention::fromRawValue(unknown)) << unknown;
    }
    EXPECT_EQ(HistoryRetention::saved("7"), HistoryRetention::days7);
    EXPECT_EQ(HistoryRetention::saved("off"), HistoryRetention::off);
    EXPECT_EQ(HistoryRetention::saved("forever"), HistoryRetention::forever);

    for (const auto retention : HistoryRetention::allCases()) {
        EXPECT_EQ(HistoryRetention::fromRawValue(retention.rawValue()), retention);
    }
}

TEST(HistoryRetention, ChoicesInOrder) {
    struct Row {
        const char* raw;
        const char* title;
        const char* footer;
        bool records;
        // Whole days in seconds, such as 7 × 86400 = 604800. Off and forever both have no cutoff;
        // records() tells them apart.
        std::optional<std::int64_t> cutoffSecondsBefore;
    };
    const Row rows[] = {
        {"off", "Off", "History is off; new dictations are not kept.", false, std::nullopt},
        {"7", "7 days", "Kept on this computer for 7 days.", true, 604800},
        {"30", "30 days", "Kept on this computer for 30 days.", true, 2592000},
        {"forever", "Forever", "Kept on this computer until you delete them.", true, std::nullopt},
    };
    // The quarter second shows that the cutoff is an exact distance from now and is not rounded to
    // a second or to midnight.
    const Date now = dateFromUnixSeconds(1709647629) + std::chrono::milliseconds(250);
    const auto all = HistoryRetention::allCases();
    // This has to stop the test on a mismatch, because the loop indexes rows by the size of all
    // and could run past its end.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(all[i].rawValue(), rows[i].raw);
        EXPECT_EQ(all[i].title(), rows[i].title);
        EXPECT_EQ(all[i].footerText(), rows[i].footer);
        EXPECT_EQ(all[i].records(), rows[i].records);
        if (rows[i].cutoffSecondsBefore) {
            EXPECT_EQ(all[i].cutoff(now), now - std::chrono::seconds(*rows[i].cutoffSecondsBefore));
        } else {
            EXPECT_FALSE(all[i].cutoff(now));
        }
    }
}

}  // namespace HistoryRetentionTests
}  // namespace auren
