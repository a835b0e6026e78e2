#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Dictation/DictationHistoryChange.hpp"

namespace auren {
namespace {

using Change = DictationHistoryChange;
using Audio = DictationRecord::Audio;

DictationRecord record(const UUID& id, std::int64_t unixSeconds, std::string text,
                       std::optional<Audio> audio = std::nullopt) {
    return DictationRecord(id, dateFromUnixSeconds(unixSeconds), "Notes", "en-US", text, text, std::nullopt, {},
                           {DictationRecord::OutcomeKind::inserted, std::nullopt, false}, 1, std::nullopt, audio,
                           std::nullopt);
}

std::vector<std::string> texts(const std::vector<DictationRecord>& records) {
    std::vector<std::string> result;
    for (const auto& r : records) result.push_back(r.text);
    return result;
}

class DictationHistoryChangeTest : public ::testing::Test {
protected:
    const UUID a = UUID::random();
    const UUID b = UUID::random();
    const UUID c = UUID::random();
    const Audio audioA{Audio::fileName(a), 3};
    std::vector<DictationRecord> records{record(a, 100, "a", audioA), record(b, 200, "b"), record(c, 300, "c")};
};

TEST_F(DictationHistoryChangeTest, AddAppendsNewIDsOnly) {
    Change(Change::Add{record(a, 999, "other a")}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"a", "b", "c"}));

    const UUID d = UUID::random();
    Change(Change::Add{record(d, 50, "d")}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(DictationHistoryChangeTest, UpdateReplacesContentsButNeverAudio) {
    Change(Change::Update{record(a, 100, "new a", Audio("other.m4a", 9))}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"new a", "b", "c"}));
    EXPECT_EQ(records[0].audio, audioA);

    Change(Change::Update{record(b, 200, "new b", Audio("b.m4a", 1))}).apply(records);
    EXPECT_FALSE(records[1].audio);

    const auto before = records;
    Change(Change::Update{record(UUID::random(), 1, "x")}).apply(records);
    Change(Change::LinkAudio{UUID::random(), Audio("x.m4a", 1)}).apply(records);
    EXPECT_EQ(records, before);
}

TEST_F(DictationHistoryChangeTest, LinkAndRemoveAudio) {
    const Audio audioB{Audio::fileName(b), 2};
    Change(Change::LinkAudio{b, audioB}).apply(records);
    EXPECT_EQ(records[1].audio, audioB);

    Change(Change::RemoveAudio{}).apply(records);
    for (const auto& r : records) EXPECT_FALSE(r.audio);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(DictationHistoryChangeTest, DeleteRemovesEveryRecordWithTheID) {
    records.push_back(record(b, 400, "b again"));
    Change(Change::Delete{b}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"a", "c"}));
}

TEST_F(DictationHistoryChangeTest, SweepKeepsTheRecordAtTheCutoff) {
    records.push_back(record(UUID::random(), 150, "late but old"));
    Change(Change::Sweep{dateFromUnixSeconds(200)}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"b", "c"}));

    Change(Change::Clear{}).apply(records);
    EXPECT_TRUE(records.empty());
}

TEST_F(DictationHistoryChangeTest, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(Change(Change::Delete{a}), Change(Change::Delete{a}));
    EXPECT_NE(Change(Change::Delete{a}), Change(Change::Delete{b}));
    EXPECT_NE(Change(Change::Add{records[0]}), Change(Change::Update{records[0]}));
    EXPECT_EQ(Change(Change::Clear{}), Change(Change::Clear{}));
    EXPECT_NE(Change(Change::Clear{}), Change(Change::RemoveAudio{}));
}

}  // namespace
}  // namespace auren
