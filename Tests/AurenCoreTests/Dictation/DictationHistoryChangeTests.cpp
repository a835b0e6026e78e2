/*
 * Checks how a change value edits dictation records in place, held either in a plain vector or in
 * a DictationRecordList. The fixture tests start from the same three records, apply one or more
 * changes, and compare the texts left over, so a record's text doubles as its label. The result of
 * apply is checked as well: it has to be true just when the records differ afterwards. Further
 * tests cover look-ups by id while a list shrinks and grows, and equality of the changes
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Dictation/DictationHistoryChange.hpp"

namespace auren {
namespace DictationHistoryChangeTests {

using Change = DictationHistoryChange;
using Audio = DictationRecord::Audio;

// Everything but the id, time, text and audio is fixed, and the text also fills the heard field.
// Two calls with the same arguments therefore give equal records, which the "same contents" case
// below relies on.
DictationRecord record(const UUID& id, std::int64_t unixSeconds, std::string text,
                       std::optional<Audio> audio = std::nullopt) {
    return DictationRecord({.id = id,
                            .date = dateFromUnixSeconds(unixSeconds),
                            .app = "Notes",
                            .language = "en-US",
                            .text = text,
                            .heard = text,
                            .outcome = {DictationRecord::OutcomeKind::inserted, std::nullopt, false},
                            .seconds = 1,
                            .audio = audio});
}

// Order and repeats are kept, so comparing the result checks the records' positions as well as
// which ones are left.
std::vector<std::string> texts(const std::vector<DictationRecord>& records) {
    std::vector<std::string> result;
    for (const auto& r : records) result.push_back(r.text);
    return result;
}

class DictationHistoryChangeTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: the ids must stay above the audio,
    // and the audio above the records that use it. GoogleTest builds a new fixture for each test,
    // so no change carries over to the next one.
    const UUID a = UUID::random();
    const UUID b = UUID::random();
    const UUID c = UUID::random();
    const Audio audioA{Audio::fileName(a), 3};
    // Only the first record has audio, so both linking and keeping can be tested. The times 100,
    // 200 and 300 give the sweeps their cutoffs.
    std::vector<DictationRecord> records{record(a, 100, "a", audioA), record(b, 200, "b"), record(c, 300, "c")};
};

TEST_F(DictationHistoryChangeTest, AddAppendsNewIDsOnly) {
    // The id is already listed, so the new time and text are ignored: nothing is appended and the
    // old record is not overwritten.
    Change(Change::Add{record(a, 999, "other a")}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"a", "b", "c"}));

    const UUID d = UUID::random();
    // Time 50 is older than every listed record, yet the record goes to the end: adding does not
    // sort by date.
    Change(Change::Add{record(d, 50, "d")}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(DictationHistoryChangeTest, UpdateReplacesContentsButNeverAudio) {
    // The text is replaced, but the audio offered with it is ignored and the existing link stays.
    Change(Change::Update{record(a, 100, "new a", Audio("other.m4a", 9))}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"new a", "b", "c"}));
    EXPECT_EQ(records[0].audio, audioA);

    // The same rule for a record without audio: an update cannot bring audio in, that takes a
    // LinkAudio.
    Change(Change::Update{record(b, 200, "new b", Audio("b.m4a", 1))}).apply(records);
    EXPECT_FALSE(records[1].audio);

    // Changes aimed at an unknown id leave the list as it was; neither of them adds a record.
    const auto before = records;
    Change(Change::Update{record(UUID::random(), 1, "x")}).apply(records);
    Change(Change::LinkAudio{UUID::random(), Audio("x.m4a", 1)}).apply(records);
    EXPECT_EQ(records, before);
}

TEST_F(DictationHistoryChangeTest, LinkAndRemoveAudio) {
    const Audio audioB{Audio::fileName(b), 2};
    Change(Change::LinkAudio{b, audioB}).apply(records);
    EXPECT_EQ(records[1].audio, audioB);

    // This clears the audio link of every record but keeps the records themselves.
    Change(Change::RemoveAudio{}).apply(records);
    for (const auto& r : records) EXPECT_FALSE(r.audio);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(DictationHistoryChangeTest, DeleteRemovesEveryRecordWithTheID) {
    // With the id listed twice, both records have to go, not just the first one found.
    records.push_back(record(b, 400, "b again"));
    Change(Change::Delete{b}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"a", "c"}));
}

TEST_F(DictationHistoryChangeTest, SweepKeepsTheRecordAtTheCutoff) {
    // The old record stands after newer ones, so a sweep that stopped at the first recent record
    // would miss it. With the cutoff at 200, the times 100 and 150 go, while 200 itself stays.
    records.push_back(record(UUID::random(), 150, "late but old"));
    Change(Change::Sweep{dateFromUnixSeconds(200)}).apply(records);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"b", "c"}));

    Change(Change::Clear{}).apply(records);
    EXPECT_TRUE(records.empty());
}

TEST_F(DictationHistoryChangeTest, ApplyTellsWhetherTheRecordsChanged) {
    const UUID unknown = UUID::random();
    const Audio audioB{Audio::fileName(b), 2};
    struct Case {
        const char* name;
        Change change;
        bool changes;
    };
    // Each case is judged against the fixture's records. The sweep pair shows the strict bound: a
    // cutoff of 150 removes the record at 100, but a cutoff of 100 removes nothing.
    const std::vector<Case> cases{
        {"add of a new id", Change::Add{record(unknown, 400, "d")}, true},
        {"add of a listed id", Change::Add{record(a, 999, "other a")}, false},
        {"update to other contents", Change::Update{record(b, 200, "new b")}, true},
        {"update to the same contents", Change::Update{record(b, 200, "b")}, false},
        {"update that only offers other audio", Change::Update{record(a, 100, "a", Audio("x.m4a", 1))}, false},
        {"update of an unknown id", Change::Update{record(unknown, 1, "x")}, false},
        {"link of new audio", Change::LinkAudio{b, audioB}, true},
        {"link of the audio already linked", Change::LinkAudio{a, audioA}, false},
        {"link for an unknown id", Change::LinkAudio{unknown, audioB}, false},
        {"delete of a listed id", Change::Delete{c}, true},
        {"delete of an unknown id", Change::Delete{unknown}, false},
        {"sweep that reaches a record", Change::Sweep{dateFromUnixSeconds(150)}, true},
        {"sweep that reaches none", Change::Sweep{dateFromUnixSeconds(100)}, false},
        {"removal of the audio kept", Change::RemoveAudio{}, true},
        {"clear", Change::Clear{}, true},
    };
    for (const auto& testCase : cases) {
        // Working on a copy keeps the cases independent and leaves the untouched records to
        // compare with. The second check ties the returned flag to a real difference.
        auto changed = records;
        EXPECT_EQ(testCase.change.apply(changed), testCase.changes) << testCase.name;
        EXPECT_EQ(changed != records, testCase.changes) << testCase.name;
    }

    // Clear and RemoveAudio report a change only when there was something to remove, so an empty
    // list or one without audio gives false.
    std::vector<DictationRecord> empty;
    EXPECT_FALSE(Change(Change::Clear{}).apply(empty));
    std::vector<DictationRecord> withoutAudio{record(b, 200, "b")};
    EXPECT_FALSE(Change(Change::RemoveAudio{}).apply(withoutAudio));
}

// A list read from a file may hold an id twice: look-ups find the first,
// also after records before it were removed.
TEST_F(DictationHistoryChangeTest, AListKeepsFindingTheFirstRecordOfAnIDAsItChanges) {
    DictationRecordList list({record(a, 100, "a"), record(b, 200, "b"), record(c, 300, "c"), record(b, 400, "b again")});

    // Deleting the first record moves the others forward by one. The update that follows must find
    // the earlier b at index 0, not at its old index 1, and must leave "b again" alone.
    EXPECT_TRUE(Change(Change::Delete{a}).apply(list));
    EXPECT_TRUE(Change(Change::Update{record(b, 200, "new b")}).apply(list));
    EXPECT_EQ(texts(list.records()), (std::vector<std::string>{"new b", "c", "b again"}));

    const UUID d = UUID::random();
    EXPECT_TRUE(Change(Change::Add{record(d, 500, "d")}).apply(list));
    // The sweep at 250 drops "new b" at 200, so the former second b at 400 becomes the first one
    // with that id and takes the next update. The added d moves from index 3 to 2 and must still
    // be found.
    EXPECT_TRUE(Change(Change::Sweep{dateFromUnixSeconds(250)}).apply(list));
    EXPECT_TRUE(Change(Change::Update{record(b, 400, "newest b")}).apply(list));
    EXPECT_TRUE(Change(Change::Update{record(d, 500, "new d")}).apply(list));
    EXPECT_EQ(texts(list.records()), (std::vector<std::string>{"c", "newest b", "new d"}));
    EXPECT_FALSE(list.contains(a));

    EXPECT_TRUE(Change(Change::Delete{b}).apply(list));
    // The first delete took the last b, so a repeat finds nothing and reports no change.
    EXPECT_FALSE(Change(Change::Delete{b}).apply(list));
    EXPECT_EQ(texts(list.records()), (std::vector<std::string>{"c", "new d"}));
}

TEST_F(DictationHistoryChangeTest, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(Change(Change::Delete{a}), Change(Change::Delete{a}));
    EXPECT_NE(Change(Change::Delete{a}), Change(Change::Delete{b}));
    // The payload is the same record in both, so only the kind of change can tell them apart.
    EXPECT_NE(Change(Change::Add{records[0]}), Change(Change::Update{records[0]}));
    EXPECT_EQ(Change(Change::Clear{}), Change(Change::Clear{}));
    EXPECT_NE(Change(Change::Clear{}), Change(Change::RemoveAudio{}));
}

}  // namespace DictationHistoryChangeTests
}  // namespace auren
