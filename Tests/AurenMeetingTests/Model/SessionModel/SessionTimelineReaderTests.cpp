/*
 * Checks the timeline that SessionTimelineReader derives from a session's event journal: gaps,
 * markers and a count of entries it could not use. Small builders make entries, journalOf turns
 * them into numbered lines, and expectTimelines writes them into a session and reads them back
 * through both entry points. The tables then cover which gaps count, how the same gap on two
 * tracks becomes one, and how pauses and sleeps cut a gap into pieces.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Model/SessionModel/SessionTimelineReader.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionTimelineReaderTests {

using Details = std::map<std::string, std::string>;
using Timeline = SessionTimelineReader::Timeline;

using testsupport::errorOf;
using testsupport::eventLine;
using testsupport::writeFile;

// One journal entry of a case: its kind and details.
struct Entry {
    std::string kind;
    // Values are text, times included, so a case can hold bounds such as "3abc" or "inf" that do
    // not give a usable time.
    Details details;
};

// An absent reason or track leaves its key out, whereas an empty string writes the key with an
// empty value. The cases rely on that difference, as with track "".
Entry gapEntry(std::string previousEnd, std::string nextStart, std::optional<std::string> reason,
               std::optional<std::string> track = std::nullopt) {
    Details details{{"previousEnd", std::move(previousEnd)}, {"nextStart", std::move(nextStart)}};
    if (reason) details["reason"] = *reason;
    if (track) details["track"] = *track;
    return {MeetingEventKind::audioDiscontinuity, details};
}

Entry at(const std::string& kind, std::string time) { return {kind, {{"at", std::move(time)}}}; }

// Without a track the expected gap belongs to no single one: it was either joined from two tracks
// or journalled with a missing or empty track.
TimelineGap gapOf(double start, double end, const GapReason& reason, std::optional<std::string> track = std::nullopt) {
    return TimelineGap{std::move(track), start, end, reason};
}

// Lines are numbered from 1 in the order of the vector, which need not be the order of their
// times.
std::string journalOf(const std::vector<Entry>& entries) {
    std::string text;
    std::int64_t sequence = 0;
    for (const auto& entry : entries) text += eventLine(++sequence, entry.kind, entry.details);
    return text;
}

struct Case {
    std::string name;
    std::vector<Entry> entries;
    // An expected value of {} stands for an empty timeline, the same result as for an empty
    // journal; a third number gives the count of unusable entries.
    Timeline expected;
};

// Writes each case's journal into one real session and reads its timeline.
void expectTimelines(const std::vector<Case>& cases) {
    // One session serves the whole table. Each case overwrites the journal, so nothing carries
    // over from the case before.
    testsupport::LiveSessionFixture fixture;
    for (const auto& c : cases) {
        writeFile(SessionPaths::events(fixture.session()), journalOf(c.entries));
        EXPECT_EQ(SessionTimelineReader::readTimeline(fixture.session(), testsupport::testEnv()), c.expected) << c.name;
        // The shorter reading must give the same gaps and markers as readTimeline, without the
        // count.
        const auto [gaps, markers] = SessionTimelineReader::read(fixture.session(), testsupport::testEnv());
        EXPECT_EQ(gaps, c.expected.gaps) << c.name;
        EXPECT_EQ(markers, c.expected.markers) << c.name;
    }
}

// Dropping and counting are different outcomes: a gap that is too short or a kind of no interest
// vanishes silently, while an entry lacking a usable time adds to the count.
TEST(SessionTimelineReader, TellsGapsAndMarkersAndCountsUnusableEntries) {
    const auto& kinds = MeetingEventKind::marker;
    // With a known reason a gap of 0.05 s is dropped and one of 0.06 s is kept. An unknown or
    // missing reason needs more length: 0.8 s is dropped, 1.5 s is kept as a plain audio gap. A
    // format change is no gap even at 10 s. Markers come out by time, and an empty label reads as
    // none. In the last row the gap at 5 comes first; of those at 10, the one without a track
    // leads, then mic with deviceChanged before overflow although it ends later, then system.
    expectTimelines({
        {"empty journal", {}, {}},
        {"0-0.05 is too short", {gapEntry("0", "0.05", "overflow")}, {}},
        {"0-0.06 is a gap", {gapEntry("0", "0.06", "overflow")}, {{gapOf(0, 0.06, GapReason::overflow)}, {}, 0}},
        {"a format change is no gap", {gapEntry("0", "10", "formatChanged")}, {}},
        {"an unknown reason over 1 s", {gapEntry("2", "3.5", "cosmicRay")}, {{gapOf(2, 3.5, GapReason::audioGap)}, {}, 0}},
        {"an unknown reason of 0.8 s", {gapEntry("2", "2.8", "cosmicRay")}, {}},
        {"no reason over 1 s", {gapEntry("4", "6", std::nullopt)}, {{gapOf(4, 6, GapReason::audioGap)}, {}, 0}},
        {"a known reason of 0.8 s", {gapEntry("2", "2.8", "redacted")}, {{gapOf(2, 2.8, GapReason::redacted)}, {}, 0}},
        {"unusable bounds are counted",
         {{MeetingEventKind::audioDiscontinuity, {{"previousEnd", "1"}}},
          gapEntry("1", "x", "overflow"),
          gapEntry("1", "inf", "overflow"),
          gapEntry("1", "3abc", "overflow"),
          {MeetingEventKind::audioDiscontinuity, {}}},
         {{}, {}, 5}},
        {"other kinds are passed over", {{MeetingEventKind::chunkOpened, {{"at", "x"}}}, {"renamed", {}}}, {}},
        {"markers",
         {{kinds, {{"at", "5"}, {"label", "b"}}},
          {kinds, {{"at", "3"}, {"label", ""}}},
          {kinds, {{"label", "no time"}}},
          {kinds, {{"at", "nan"}}},
          {kinds, {{"at", "5"}, {"label", "c"}}}},
         {{}, {{3, std::nullopt}, {5, "b"}, {5, "c"}}, 2}},
        {"untimed pauses and sleeps are counted",
         {{MeetingEventKind::paused, {}},
          at(MeetingEventKind::resumed, "-inf"),
          {MeetingEventKind::systemWillSleep, {}},
          at(MeetingEventKind::didWake, "")},
         {{}, {}, 4}},
        {"equal starts: no track, mic, system, then reason",
         {gapEntry("10", "20", "overflow", "system"),
          gapEntry("10", "15", "overflow", "mic"),
          gapEntry("10", "30", "deviceChanged", "mic"),
          gapEntry("10", "11", "redacted", ""),
          gapEntry("5", "6", "sleep", "system")},
         {{gapOf(5, 6, GapReason::sleep, "system"), gapOf(10, 11, GapReason::redacted),
           gapOf(10, 30, GapReason::deviceChanged, "mic"), gapOf(10, 15, GapReason::overflow, "mic"),
           gapOf(10, 20, GapReason::overflow, "system")},
          {},
          0}},
    });
}

TEST(SessionTimelineReader, CountsTheJournalsUnreadableLines) {
    testsupport::LiveSessionFixture fixture;
    // The last line is cut off while being written.
    const std::string torn = eventLine(2, MeetingEventKind::marker, {{"at", "2"}});
    const std::string journal = "not json\n" + eventLine(1, MeetingEventKind::marker, {{"at", "1"}}) + "{}\n" +
                                torn.substr(0, torn.size() / 2);
    writeFile(SessionPaths::events(fixture.session()), journal);
    const Timeline timeline = SessionTimelineReader::readTimeline(fixture.session(), testsupport::testEnv());
    // The three are the text that is not JSON, the empty object and the torn line. The good entry
    // between them is still read, so one bad line does not end the reading.
    EXPECT_EQ(timeline.skippedEvents, 3);
    EXPECT_EQ(timeline.markers, (std::vector<TimelineMarker>{{1, std::nullopt}}));

    // A session without a journal has an empty timeline, with nothing counted and no error.
    std::filesystem::remove(SessionPaths::events(fixture.session()));
    EXPECT_EQ(SessionTimelineReader::readTimeline(fixture.session(), testsupport::testEnv()), Timeline{});

    const auto file = fixture.session() / "meeting.json";
    // The path given to the reader is a file inside the session, so the check on the session
    // folder itself has to refuse it; this content does not matter.
    writeFile(file, "{}");
    EXPECT_EQ(errorOf([&] { SessionTimelineReader::readTimeline(file, testsupport::testEnv()); }),
              AurenError::invalidInput("The session folder is missing or is not a regular folder."));
}

TEST(SessionTimelineReader, JoinsOneGapOnBothTracks) {
    // A joined gap names no track, since it stands for both.
    const auto joined = [](double start, double end) { return gapOf(start, end, GapReason::deviceChanged); };
    const auto on = [](const std::string& track, double start, double end, const GapReason& reason) {
        return gapOf(start, end, reason, track);
    };
    const auto& changed = GapReason::deviceChanged;
    // Two gaps join when the reason is the same, the tracks differ and both ends lie close
    // together. The result runs from the earlier start to the later end: 10.0-20.0 on mic and
    // 10.8-20.9 on system give 10.0-20.9, while starts 1.2 s apart stay separate. Pairing follows
    // start order, not journal order: of starts 10, 10.5 and 10.7 the first two join into 10-20.5
    // and the third is left over, although it was journalled first. In the last row the first gap
    // has no track because its track was empty, not because it was joined.
    expectTimelines({
        {"matching ends", {gapEntry("10.0", "20.0", "deviceChanged", "mic"), gapEntry("10.8", "20.9", "deviceChanged", "system")},
         {{joined(10.0, 20.9)}, {}, 0}},
        {"starts 1.2 s apart",
         {gapEntry("10.0", "20.0", "deviceChanged", "mic"), gapEntry("11.2", "20.0", "deviceChanged", "system")},
         {{on("mic", 10.0, 20.0, changed), on("system", 11.2, 20.0, changed)}, {}, 0}},
        {"other reasons",
         {gapEntry("10", "20", "deviceChanged", "mic"), gapEntry("10", "20", "overflow", "system")},
         {{on("mic", 10, 20, changed), on("system", 10, 20, GapReason::overflow)}, {}, 0}},
        {"one track twice",
         {gapEntry("10", "20", "deviceChanged", "mic"), gapEntry("10.5", "20", "deviceChanged", "mic")},
         {{on("mic", 10, 20, changed), on("mic", 10.5, 20, changed)}, {}, 0}},
        {"three: the first two in start order",
         {gapEntry("10.7", "20.7", "deviceChanged", "system"), gapEntry("10", "20", "deviceChanged", "mic"),
          gapEntry("10.5", "20.5", "deviceChanged", "system")},
         {{joined(10, 20.5), on("system", 10.7, 20.7, changed)}, {}, 0}},
        {"an empty track never joins",
         {gapEntry("10", "20", "deviceChanged", ""), gapEntry("10", "20", "deviceChanged", "mic")},
         {{joined(10, 20), on("mic", 10, 20, changed)}, {}, 0}},
    });
}

// A covered part takes the reason paused or sleep in place of the gap's own. The pieces must still
// fill the gap without overlap, except where a piece is too short to keep.
TEST(SessionTimelineReader, PausesAndSleepsNameThePartsOfAGapTheyCover) {
    const auto& changed = GapReason::deviceChanged;
    const auto& paused = GapReason::paused;
    const std::string& pause = MeetingEventKind::paused;
    const std::string& resume = MeetingEventKind::resumed;
    const std::string& sleep = MeetingEventKind::systemWillSleep;
    const std::string& wake = MeetingEventKind::didWake;
    // A pause from 12 to 18 cuts the gap 10-20 into three. A pause never resumed runs to the gap's
    // end, and a resume timed before its pause cancels it, or 30-40 would read as paused. Pieces
    // too short are dropped, as 10-10.04 is, but a gap is not lost altogether: if each piece is
    // short, the longest stays, and the earliest on a tie. Those times are binary fractions, so
    // three pieces of 0.03125 s tie exactly. In the last row both tracks are cut at 12 and 18, and
    // the matching pieces then join.
    expectTimelines({
        {"a pause inside",
         {at(pause, "12"), at(resume, "18"), gapEntry("10", "20", "deviceChanged")},
         {{gapOf(10, 12, changed), gapOf(12, 18, paused), gapOf(18, 20, changed)}, {}, 0}},
        {"a pause wins over a sleep",
         {at(sleep, "12"), at(wake, "18"), at(pause, "12"), at(resume, "18"), gapEntry("10", "20", "deviceChanged")},
         {{gapOf(10, 12, changed), gapOf(12, 18, paused), gapOf(18, 20, changed)}, {}, 0}},
        {"a sleep alone",
         {at(sleep, "12"), at(wake, "18"), gapEntry("10", "20", "deviceChanged")},
         {{gapOf(10, 12, changed), gapOf(12, 18, GapReason::sleep), gapOf(18, 20, changed)}, {}, 0}},
        {"a gap wholly inside a pause",
         {at(pause, "5"), at(resume, "30"), gapEntry("10", "20", "overflow")}, {{gapOf(10, 20, paused)}, {}, 0}},
        {"never resumed", {at(pause, "30"), gapEntry("25", "35", "deviceChanged")},
         {{gapOf(25, 30, changed), gapOf(30, 35, paused)}, {}, 0}},
        {"a second pause keeps the first start",
         {at(pause, "30"), at(pause, "40"), at(resume, "50"), gapEntry("25", "55", "deviceChanged")},
         {{gapOf(25, 30, changed), gapOf(30, 50, paused), gapOf(50, 55, changed)}, {}, 0}},
        {"a resume before its pause",
         {at(pause, "30"), at(resume, "25"), gapEntry("20", "40", "deviceChanged")}, {{gapOf(20, 40, changed)}, {}, 0}},
        {"a resume without a pause",
         {at(resume, "25"), gapEntry("20", "40", "deviceChanged")}, {{gapOf(20, 40, changed)}, {}, 0}},
        {"a short piece is dropped",
         {at(pause, "10.04"), gapEntry("10.0", "10.2", "deviceChanged")}, {{gapOf(10.04, 10.2, paused)}, {}, 0}},
        {"all pieces short: the earliest longest",
         {at(pause, "10.03125"), at(resume, "10.0625"), gapEntry("10", "10.09375", "deviceChanged")},
         {{gapOf(10, 10.03125, changed)}, {}, 0}},
        {"all pieces short: the longest",
         {at(pause, "10.03125"), at(resume, "10.046875"), gapEntry("10", "10.09375", "deviceChanged")},
         {{gapOf(10.046875, 10.09375, changed)}, {}, 0}},
        {"pieces of both tracks still join",
         {at(pause, "12"), at(resume, "18"), gapEntry("10", "20", "deviceChanged", "mic"),
          gapEntry("10.5", "20", "deviceChanged", "system")},
         {{gapOf(10, 12, changed), gapOf(12, 18, paused), gapOf(18, 20, changed)}, {}, 0}},
    });
}

}  // namespace SessionTimelineReaderTests
}  // namespace auren
