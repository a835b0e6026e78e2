/*
 * Checks how JournalTranscript turns a list of journal events into transcript segments grouped by
 * track, without touching the disk. The helpers build "transcriptFinalized" and
 * "transcriptionBehind" events, journal() numbers them, and the constructor does the whole
 * reading. The tests then look at its three results: the segments per track, their total count,
 * and the earliest time from which each track fell behind.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/JournalTranscript.hpp"

namespace auren {
namespace JournalTranscriptTests {

using Details = std::map<std::string, std::string>;

// Numbers the events from 1 in the order given. That order matters to the tests, since the first
// of two phrases sharing an id is the one that keeps it.
std::vector<ArchiveEvent> journal(const std::vector<std::pair<std::string, Details>>& lines) {
    std::vector<ArchiveEvent> events;
    std::int64_t sequence = 1;
    for (const auto& [kind, details] : lines) {
        ArchiveEvent event;
        event.sequence = sequence++;
        event.kind = kind;
        event.details = details;
        events.push_back(event);
    }
    return events;
}

std::pair<std::string, Details> phrase(Details details) {
    return {MeetingEventKind::transcriptFinalized, std::move(details)};
}

// The time is passed as text, as journal details are strings, which lets a test hand in values
// that are not numbers.
std::pair<std::string, Details> behind(std::string track, std::string from) {
    return {MeetingEventKind::transcriptionBehind, {{"track", std::move(track)}, {"from", std::move(from)}}};
}

// The offsets fit the text "good day": "good" takes units 0 to 3, the space is unit 4, and "day"
// starts at 5 with length 3. The two raw literals join into one JSON list.
const std::string twoWords =
    R"([{"text":"good","start":1,"end":1.5,"utf16Offset":0,"utf16Length":4},)"
    R"({"text":"day","start":1.5,"end":2,"utf16Offset":5,"utf16Length":3}])";

TEST(JournalTranscript, TakesPhrasesWithTheirWordsIdsAndTracks) {
    const JournalTranscript transcript(journal({
        phrase({{"track", "mic"}, {"start", "1"}, {"end", "2"}, {"text", "good day"}, {"words", twoWords},
                {"segmentID", "MIC-1"}}),
        {MeetingEventKind::transcriptRebuilt, {{"track", "mic"}, {"start", "3"}, {"end", "4"}}},
        phrase({{"track", "system"}, {"start", "0.5"}, {"end", "3"}, {"text", "hello"}, {"segmentID", "SYS-1"}}),
        phrase({{"track", "mic"}, {"start", "+4"}, {"end", "5e0"}, {"text", "later"}}),
    }));
    // Four events give three segments, because the "transcriptRebuilt" event has a track and times
    // but is not a phrase. The last phrase shows that "+4" and "5e0" are read as 4 and 5.
    EXPECT_EQ(transcript.count, 3);
    ASSERT_EQ(transcript.segments.size(), 2u);
    const auto& mic = transcript.segments.at("mic");
    ASSERT_EQ(mic.size(), 2u);
    EXPECT_EQ(mic[0].id, "MIC-1");
    EXPECT_EQ(mic[0].text, "good day");
    EXPECT_EQ(mic[0].start, 1.0);
    EXPECT_EQ(mic[0].end, 2.0);
    EXPECT_EQ(mic[0].track, "mic");
    ASSERT_EQ(mic[0].words.size(), 2u);
    EXPECT_EQ(mic[0].words[1].text, "day");
    EXPECT_EQ(mic[0].words[1].utf16Offset, 5);
    EXPECT_FALSE(mic[0].speakerID.has_value());
    EXPECT_FALSE(mic[0].language.has_value());
    EXPECT_EQ(mic[1].text, "later");
    EXPECT_EQ(mic[1].start, 4.0);
    EXPECT_EQ(mic[1].end, 5.0);
    // No "segmentID": a fresh upper-case UUID.
    EXPECT_TRUE(UUID::parse(mic[1].id).has_value());
    // Parsing accepts the id, and writing it out again must give the same string, which pins the
    // spelling and not just the value.
    EXPECT_EQ(mic[1].id, UUID::parse(mic[1].id)->uuidString());
    EXPECT_EQ(transcript.segments.at("system").at(0).id, "SYS-1");
    EXPECT_TRUE(transcript.behindFrom.empty());
}

// One "transcriptFinalized" event alone: whether it gives a segment, and
// with which text and how many words.
TEST(JournalTranscript, KeepsOrSkipsEachPhrase) {
    struct Case {
        const char* name;
        Details details;
        bool kept;
        std::string text;
        std::size_t words;
    };
    const Details base{{"track", "mic"}, {"start", "1"}, {"end", "2"}, {"text", "good day"}, {"words", twoWords}};
    // Copies the base phrase and changes single details. An empty optional removes the key, so a
    // missing detail can be told apart from one that is present but empty.
    auto with = [&](std::map<std::string, std::optional<std::string>> changes) {
        auto details = base;
        for (const auto& [key, value] : changes) {
            if (value) {
                details[key] = *value;
            } else {
                details.erase(key);
            }
        }
        return details;
    };
    // A phrase needs a non-empty track and two finite times with start not after end, and the
    // whole string has to be a number, so "1s" and " 1" are refused. Text and words are less
    // strict: missing text becomes an empty string, and unreadable words cost only the words, not
    // the phrase.
    const std::vector<Case> cases{
        {"a whole phrase", base, true, "good day", 2},
        {"start equal to end", with({{"start", "2"}}), true, "good day", 2},
        {"negative zero start", with({{"start", "-0"}}), true, "good day", 2},
        {"start after end", with({{"start", "2.5"}}), false, "", 0},
        {"infinite start", with({{"start", "-inf"}}), false, "", 0},
        {"infinite end", with({{"end", "inf"}}), false, "", 0},
        {"start not a number", with({{"start", "nan"}}), false, "", 0},
        {"start not numeric", with({{"start", "soon"}}), false, "", 0},
        {"start with trailing text", with({{"start", "1s"}}), false, "", 0},
        {"start with a space", with({{"start", " 1"}}), false, "", 0},
        {"empty start", with({{"start", ""}}), false, "", 0},
        {"missing start", with({{"start", std::nullopt}}), false, "", 0},
        {"missing end", with({{"end", std::nullopt}}), false, "", 0},
        {"missing track", with({{"track", std::nullopt}}), false, "", 0},
        {"empty track", with({{"track", ""}}), false, "", 0},
        {"missing text", with({{"text", std::nullopt}}), true, "", 2},
        {"words that are not JSON", with({{"words", "[{"}}), true, "good day", 0},
        {"words that are not a list of words", with({{"words", R"({"text":"good"})"}}), true, "good day", 0},
        {"no words", with({{"words", std::nullopt}}), true, "good day", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalTranscript transcript(journal({phrase(c.details)}));
        EXPECT_EQ(transcript.count, c.kept ? 1 : 0);
        if (!c.kept) {
            EXPECT_TRUE(transcript.segments.empty());
            // A skipped phrase leaves no "mic" entry, so the at() below would throw.
            continue;
        }
        ASSERT_EQ(transcript.segments.at("mic").size(), 1u);
        const auto& segment = transcript.segments.at("mic")[0];
        EXPECT_EQ(segment.text, c.text);
        EXPECT_EQ(segment.words.size(), c.words);
    }
}

TEST(JournalTranscript, RepeatedPhrasesAndIds) {
    const Details mic{{"track", "mic"}, {"start", "1"}, {"end", "2"}, {"text", "hi"}, {"segmentID", "A"}};
    // Takes the details by value, so `mic` stays unchanged and calls can be nested to alter two
    // keys.
    auto on = [](Details details, std::string key, std::string value) {
        details[key] = value;
        return details;
    };
    struct Case {
        const char* name;
        std::vector<Details> phrases;
        std::size_t count;
    };
    // Two phrases are the same when track, start, end and text agree; another "segmentID" does not
    // make them different. The times are compared as numbers, so "0" and "-0" are equal although
    // their strings differ.
    const std::vector<Case> cases{
        {"the same phrase twice", {mic, mic}, 1},
        {"the same phrase with another id", {mic, on(mic, "segmentID", "B")}, 1},
        {"zero and negative zero are one time", {on(mic, "start", "0"), on(on(mic, "start", "-0"), "segmentID", "B")}, 1},
        {"the same phrase on two tracks", {mic, on(mic, "track", "system")}, 2},
        {"another text", {mic, on(mic, "text", "hi there")}, 2},
        {"another end", {mic, on(mic, "end", "2.5")}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, Details>> lines;
        for (const auto& details : c.phrases) lines.push_back(phrase(details));
        const JournalTranscript transcript(journal(lines));
        EXPECT_EQ(transcript.count, static_cast<std::int64_t>(c.count));
        // Adding up the lists shows that a repeated phrase is missing from the segments as well as
        // from the count.
        std::size_t segments = 0;
        for (const auto& [track, list] : transcript.segments) segments += list.size();
        EXPECT_EQ(segments, c.count);
    }

    // A repeated "segmentID", on the same track or another, gets a fresh id
    // the second time; the first keeps it.
    const JournalTranscript transcript(journal({
        phrase(mic),
        phrase(on(mic, "text", "again")),
        phrase(on(mic, "track", "system")),
        phrase(on(on(mic, "segmentID", ""), "text", "no id")),
    }));
    // The four phrases differ in text or track, so none is dropped as a repeat. Stopping here on a
    // wrong count protects the indexing below.
    ASSERT_EQ(transcript.count, 4);
    const auto& micSegments = transcript.segments.at("mic");
    const auto& systemSegments = transcript.segments.at("system");
    EXPECT_EQ(micSegments[0].id, "A");
    EXPECT_NE(micSegments[1].id, "A");
    EXPECT_NE(systemSegments[0].id, "A");
    EXPECT_TRUE(UUID::parse(micSegments[1].id).has_value());
    EXPECT_TRUE(UUID::parse(micSegments[2].id).has_value());
    // Ids have to be unique across the tracks, not just within one. An empty "segmentID" is
    // treated like a missing one and gets a fresh id.
    const std::set<std::string> ids{micSegments[0].id, micSegments[1].id, micSegments[2].id, systemSegments[0].id};
    EXPECT_EQ(ids.size(), 4u);
}

TEST(JournalTranscript, BehindFromIsTheEarliestReportPerTrack) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Details>> lines;
        std::map<std::string, double> expected;
    };
    // The smallest readable time wins whatever the order of the reports: 30 and then 12 gives 12,
    // as does 12 and then 30. A report without a track or without a finite time leaves no entry,
    // so it cannot hide or replace a valid one.
    const std::vector<Case> cases{
        {"later first", {behind("mic", "30"), behind("mic", "12")}, {{"mic", 12}}},
        {"earlier first", {behind("mic", "12"), behind("mic", "30")}, {{"mic", 12}}},
        {"per track", {behind("mic", "12"), behind("system", "30")}, {{"mic", 12}, {"system", 30}}},
        {"unreadable times ignored",
         {behind("mic", "soon"), behind("mic", "inf"), behind("mic", "nan"), behind("mic", "20"), behind("mic", "")},
         {{"mic", 20}}},
        {"no track", {behind("", "5")}, {}},
        {"no time", {{MeetingEventKind::transcriptionBehind, {{"track", "mic"}}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalTranscript transcript(journal(c.lines));
        EXPECT_EQ(transcript.behindFrom, c.expected);
        // Reports of falling behind are not phrases and add nothing to the count.
        EXPECT_EQ(transcript.count, 0);
    }
}

}  // namespace JournalTranscriptTests
}  // namespace auren
