/*
 * Checks how LiveTranscriptReader builds the state of the live view from a session's files. Tests
 * put journal lines, a saved transcript, hints, the mode, volatile text or an echo analysis into
 * the fixture's session, call `read`, and compare what the reader then holds. The first flag of
 * `read` lets volatile text in; the second prefers a saved transcript to the journal. The reader
 * keeps its place in the journal between calls, so the order of writes and reads matters. The
 * revision moves when the phrases or the echo mask change, not for hints, mode or volatile text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextFile.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTranscriptReader.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LiveTranscriptReaderTests {

using testsupport::appendBytes;
using testsupport::eventLine;
using testsupport::finalizedLine;
using testsupport::livePhrase;
using testsupport::writeFile;

std::vector<std::string> ids(const std::vector<TranscriptSegment>& segments) {
    std::vector<std::string> result;
    for (const auto& s : segments) result.push_back(s.id);
    return result;
}

// `fixture` must stay declared before `reader`: members are built in that order, and the reader's
// initializer takes its session from the fixture.
class LiveTranscriptReaderTest : public ::testing::Test {
protected:
    testsupport::LiveSessionFixture fixture;
    LiveTranscriptReader reader{fixture.session(), testsupport::testEnv()};
    std::filesystem::path journal() const { return fixture.file("events.jsonl"); }

    // Lines of finalized phrases "<prefix><n>" for n in [from, to).
    static std::string phrases(int from, int to, const std::string& prefix = "s") {
        std::string lines;
        for (int n = from; n < to; ++n) {
            // `n` serves as event number, id suffix, start in seconds and spoken word, so phrases
            // from separate calls line up: `phrases(3, 4)` yields only "s3", starting at second 3.
            lines += finalizedLine(n, livePhrase(prefix + std::to_string(n), "mic", n, "word " + std::to_string(n)));
        }
        return lines;
    }

    // With both flags off, finals come from the journal and volatile text stays out, even if a
    // saved transcript or live text exists.
    void readJournal() { reader.read(false, false); }
};

TEST_F(LiveTranscriptReaderTest, AJournalWrittenByTheLiveTrackReadsBackAsItsSegments) {
    const std::vector<TranscriptSegment> segments{livePhrase("A", "mic", 0.5, "we ship today"),
                                                  livePhrase("B", "system", 1.25, "caf\u00E9 \u00E0 deux")};
    for (const auto& segment : segments) {
        fixture.archive()->recordEvent(MeetingEventKind::transcriptFinalized,
                                       testsupport::finalizedDetails(segment));
    }
    // The marker carries the word transcriptFinalized in its details, not as its kind. It must
    // yield no segment, so finding that word in a line is not enough; the event's kind decides.
    fixture.archive()->recordEvent(MeetingEventKind::marker, {{"label", "transcriptFinalized"}});
    readJournal();
    EXPECT_EQ(reader.finals(), segments);
    EXPECT_EQ(reader.revision(), 1);

    // Nothing new, nothing changes.
    readJournal();
    EXPECT_EQ(reader.revision(), 1);
}

TEST_F(LiveTranscriptReaderTest, AnIncompleteLastLineCountsOnceItIsComplete) {
    const std::string line = finalizedLine(2, livePhrase("B", "mic", 2, "second phrase"));
    // The line is cut at bytes 40 and 70 and arrives in three pieces, of which only the last
    // brings its end. The reader must leave the unfinished part for a later read: passing over it
    // would lose "B".
    appendBytes(journal(), phrases(1, 2) + line.substr(0, 40));
    readJournal();
    EXPECT_EQ(ids(reader.finals()), std::vector<std::string>{"s1"});
    EXPECT_EQ(reader.revision(), 1);

    appendBytes(journal(), line.substr(40, 30));
    readJournal();
    EXPECT_EQ(reader.revision(), 1) << "still incomplete";

    appendBytes(journal(), line.substr(70));
    readJournal();
    readJournal();
    EXPECT_EQ(ids(reader.finals()), (std::vector<std::string>{"s1", "B"}));
    EXPECT_EQ(reader.revision(), 2);
}

TEST_F(LiveTranscriptReaderTest, SkipsLinesThatGiveNoSegmentAndKeepsTheOthers) {
    const std::string finalized = MeetingEventKind::transcriptFinalized;
    // Between phrases 1 and 5 stand empty lines, another kind of event, text that holds the kind's
    // name but is no JSON, a phrase of blanks, and an event without a date. None of them may stop
    // the read before "s5".
    appendBytes(journal(), phrases(1, 2) + "\n\n" + eventLine(2, "marker", {{"label", "x"}}) +
                               "not JSON but transcriptFinalized\n" +
                               eventLine(3, finalized, {{"text", " \n "}, {"segmentID", "blank"}}) +
                               R"({"sequence":4,"kind":"transcriptFinalized","details":{"text":"no date"}})" + "\n" +
                               phrases(5, 6));
    readJournal();
    EXPECT_EQ(ids(reader.finals()), (std::vector<std::string>{"s1", "s5"}));
}

TEST_F(LiveTranscriptReaderTest, SegmentsTakeDefaultsForMissingDetails) {
    const auto event = [](std::map<std::string, std::string> details) {
        return ArchiveEvent{7, dateFromUnixSeconds(0), MeetingEventKind::transcriptFinalized, std::move(details)};
    };
    struct Case {
        const char* what;
        std::map<std::string, std::string> details;
        std::string id;
        double start;
        double end;
        std::string track;
        std::size_t words;
    };
    // An unusable `start` becomes 0 and an unusable `end` becomes the start, so 3.5 without an end
    // gives 3.5 to 3.5. A number must fill its whole string: "4.0s" does not count. The fallback
    // id, made from sequence 7, is for an absent `segmentID`; an empty one stays empty. A track
    // other than exactly "system" is "mic", and damaged `words` cost the words, not the segment.
    const std::vector<Case> cases{
        {"bare", {{"text", " hi "}}, "event-7", 0, 0, "mic", 0},
        {"start without end", {{"text", "hi"}, {"start", "3.5"}}, "event-7", 3.5, 3.5, "mic", 0},
        {"not numbers", {{"text", "hi"}, {"start", "soon"}, {"end", "4.0s"}}, "event-7", 0, 0, "mic", 0},
        {"not finite", {{"text", "hi"}, {"start", "inf"}, {"end", "nan"}}, "event-7", 0, 0, "mic", 0},
        {"system", {{"text", "hi"}, {"track", "system"}, {"segmentID", ""}}, "", 0, 0, "system", 0},
        {"another track", {{"text", "hi"}, {"track", "System"}}, "event-7", 0, 0, "mic", 0},
        {"damaged words", {{"text", "hi"}, {"words", "[{"}}, "event-7", 0, 0, "mic", 0},
        {"words",
         {{"text", "hi"}, {"words", R"([{"text":"hi","start":1,"end":2,"utf16Offset":0,"utf16Length":2}])"}},
         "event-7", 0, 0, "mic", 1},
    };
    for (const auto& c : cases) {
        const auto segment = LiveTranscriptReader::segment(event(c.details));
        ASSERT_TRUE(segment) << c.what;
        EXPECT_EQ(segment->id, c.id) << c.what;
        EXPECT_EQ(segment->start, c.start) << c.what;
        EXPECT_EQ(segment->end, c.end) << c.what;
        EXPECT_EQ(segment->track, c.track) << c.what;
        EXPECT_EQ(segment->words.size(), c.words) << c.what;
    }
    EXPECT_EQ(LiveTranscriptReader::segment(event({{"text", " hi "}}))->text, " hi ") << "kept as stored";
    // Of the details only text is required, and it must hold more than white space: the line
    // separator U+2028 and a tab count as blank. The last check has usable text but another kind.
    EXPECT_FALSE(LiveTranscriptReader::segment(event({{"start", "1.0"}})));
    EXPECT_FALSE(LiveTranscriptReader::segment(event({{"text", "\u2028\t"}})));
    EXPECT_FALSE(LiveTranscriptReader::segment(ArchiveEvent{1, {}, "marker", {{"text", "hi"}}}));
}

TEST_F(LiveTranscriptReaderTest, KeepsTheNewestThousandSegments) {
    appendBytes(journal(), phrases(1, 1002));
    readJournal();
    ASSERT_EQ(reader.finals().size(), LiveTranscriptReader::maxSegments);
    EXPECT_EQ(reader.finals().front().id, "s2");
    EXPECT_EQ(reader.finals().back().id, "s1001");

    // The same over two reads.
    LiveTranscriptReader twice(fixture.session(), testsupport::testEnv());
    // `reader` is not read again and still holds the result of its single read. The second reader
    // takes 600 phrases, then 401 more; the limit applies to the sum, so "s1" falls out.
    writeFile(journal(), phrases(1, 601));
    twice.read(false, false);
    appendBytes(journal(), phrases(601, 1002));
    twice.read(false, false);
    EXPECT_EQ(twice.finals(), reader.finals());
    EXPECT_EQ(twice.revision(), 2);
}

TEST_F(LiveTranscriptReaderTest, AJournalThatShrankIsReadAgainFromItsStart) {
    appendBytes(journal(), phrases(1, 4));
    readJournal();
    ASSERT_EQ(reader.finals().size(), 3u);

    // One line is shorter than the three already read, which tells the reader that the file was
    // replaced. Continuing from the old position would miss "new1".
    writeFile(journal(), phrases(1, 2, "new"));
    readJournal();
    EXPECT_EQ(ids(reader.finals()), std::vector<std::string>{"new1"});
    EXPECT_EQ(reader.revision(), 3) << "cleared, then grew";

    writeFile(journal(), "");
    readJournal();
    EXPECT_TRUE(reader.finals().empty());
    EXPECT_EQ(reader.revision(), 4);
}

TEST_F(LiveTranscriptReaderTest, MoreThanThirtyTwoMebibytesAtOnceReadsTheTailWithoutItsFirstLine) {
    // "first" lies before the tail; "boundary" starts exactly where the tail
    // starts, whole, and is dropped all the same; then other events and "last".
    const std::string first = finalizedLine(1, livePhrase("first", "mic", 1, "first"));
    const std::string boundary = finalizedLine(2, livePhrase("boundary", "mic", 2, "boundary"));
    const std::string last = finalizedLine(9, livePhrase("last", "mic", 9, "last"));
    const std::size_t fill = LiveTranscriptReader::maxJournalBytes - boundary.size() - last.size();
    std::string filler;
    const std::string empty = eventLine(3, "marker", {{"label", ""}});
    while (filler.size() + 2 * 100'000 < fill) filler += eventLine(3, "marker", {{"label", std::string(100'000, 'x')}});
    // Pads the filler to the exact byte, which puts the start of the tail at `first.size()`, the
    // first byte of "boundary". `empty.size()` is the cost of a marker line without a label. The
    // loop adds a line only while over 200'000 bytes remain, so close to 100'000 or more are left
    // here and the unsigned subtraction cannot wrap.
    filler += eventLine(3, "marker", {{"label", std::string(fill - filler.size() - empty.size(), 'y')}});
    ASSERT_EQ(boundary.size() + filler.size() + last.size(), LiveTranscriptReader::maxJournalBytes);
    writeFile(journal(), first + boundary + filler + last);

    readJournal();
    EXPECT_EQ(ids(reader.finals()), std::vector<std::string>{"last"});
    EXPECT_EQ(reader.revision(), 1);

    appendBytes(journal(), phrases(10, 11));
    readJournal();
    EXPECT_EQ(ids(reader.finals()), (std::vector<std::string>{"last", "s10"}));
}

TEST_F(LiveTranscriptReaderTest, ASavedTranscriptTakesThePlaceOfTheJournalWhilePreferred) {
    appendBytes(journal(), phrases(1, 3));
    LiveHintStore::append(testsupport::textHint("H1", "meat", "meet"), fixture.session(), testsupport::testEnv());
    reader.read(false, true);
    EXPECT_EQ(ids(reader.finals()), (std::vector<std::string>{"s1", "s2"})) << "no saved transcript yet";
    EXPECT_EQ(reader.hints().size(), 1u);

    Transcript saved;
    saved.id = "R1";
    saved.locale = "en-US";
    // 1500 segments exceed `maxSegments`, yet they all come back: the limit holds for the
    // journal's phrases, not for a saved transcript.
    for (int n = 0; n < 1500; ++n) saved.segments.push_back(livePhrase("t" + std::to_string(n), "mic", n, "saved"));
    fixture.archive()->saveTranscript(saved, false);
    reader.read(false, true);
    EXPECT_EQ(reader.finals(), saved.segments);
    // The stored hint still exists, but hints are not shown with a saved transcript; this one
    // returns with the journal below.
    EXPECT_TRUE(reader.hints().empty());
    const auto revision = reader.revision();

    appendBytes(journal(), phrases(3, 4));
    reader.read(false, true);
    EXPECT_EQ(reader.revision(), revision) << "the journal is not read";

    reader.read(false, false);
    EXPECT_EQ(ids(reader.finals()), (std::vector<std::string>{"s1", "s2", "s3"}));
    EXPECT_EQ(reader.revision(), revision + 2) << "dropped, then read again from byte 0";
    EXPECT_EQ(reader.hints().size(), 1u);
}

// A mask of `frames` echo frames at 0 dB.
AcousticEchoMask echoFrames(std::size_t frames) {
    return *AcousticEchoMask::make(std::vector<std::uint8_t>(frames, 1), std::vector<std::int8_t>(frames, 0));
}

TEST_F(LiveTranscriptReaderTest, TheEchoMaskComesWithTheSavedTranscriptAndFollowsItsFile) {
    appendBytes(journal(), phrases(1, 3));
    testsupport::storeEchoAnalysis(fixture.session(), echoFrames(100));
    reader.read(false, true);
    EXPECT_FALSE(reader.echoMask()) << "while recording there is no saved transcript, so no mask";

    Transcript saved;
    saved.id = "R1";
    saved.locale = "en-US";
    saved.segments.push_back(livePhrase("t", "mic", 1, "saved"));
    fixture.archive()->saveTranscript(saved, false);
    reader.read(false, true);
    EXPECT_EQ(reader.echoMask(), echoFrames(100).withDelay(testsupport::storedEchoDelay));
    auto revision = reader.revision();
    reader.read(false, true);
    EXPECT_EQ(reader.revision(), revision) << "an unchanged file is not read again";

    // 200 frames replace 100 in the same session, so the reader has to notice the changed file.
    // This change and the removal below each move the revision by one.
    testsupport::storeEchoAnalysis(fixture.session(), echoFrames(200));
    reader.read(false, true);
    EXPECT_EQ(reader.echoMask(), echoFrames(200).withDelay(testsupport::storedEchoDelay));
    EXPECT_EQ(reader.revision(), ++revision);

    std::filesystem::remove_all(EchoMaskStore::directory(fixture.session()));
    reader.read(false, true);
    EXPECT_FALSE(reader.echoMask());
    EXPECT_EQ(reader.revision(), ++revision);

    testsupport::storeEchoAnalysis(fixture.session(), echoFrames(100));
    reader.read(false, true);
    ASSERT_TRUE(reader.echoMask());
    reader.read(false, false);
    EXPECT_FALSE(reader.echoMask()) << "the journal's phrases are shown without it";
}

TEST_F(LiveTranscriptReaderTest, ReadsModeVolatileTextAndHintsAndKeepsThemThroughBadFiles) {
    // Broken JSON must leave the mode unset rather than end the read, and the failure must not
    // stick: the next read finds good files and takes them.
    writeFile(fixture.file("meeting.json"), "{");
    writeFile(fixture.file("live.json"), "{");
    reader.read(true, false);
    EXPECT_FALSE(reader.mode());
    EXPECT_TRUE(reader.volatileSegments().empty());

    MeetingInfo info;
    info.sessionID = fixture.id();
    info.mode = MeetingMode::call;
    AtomicFile::writeJSON(info, fixture.file("meeting.json"), 0600, testsupport::testEnv());
    const LiveTextFile live{1, 3, dateFromUnixSeconds(0), {{"mic", {livePhrase("v", "mic", 4, "still talking")}}}};
    AtomicFile::writeJSON(live, fixture.file("live.json"), 0600, testsupport::testEnv());
    LiveHintStore::append(testsupport::speakerHint("H1", "Ada"), fixture.session(), testsupport::testEnv());
    reader.read(true, false);
    EXPECT_EQ(reader.mode(), MeetingMode::call);
    EXPECT_EQ(reader.volatileSegments(), live.volatileSegments);
    ASSERT_EQ(reader.hints().size(), 1u);

    // The mode is read once; an unreadable hints file leaves the hints shown.
    info.mode = MeetingMode::inPerson;
    AtomicFile::writeJSON(info, fixture.file("meeting.json"), 0600, testsupport::testEnv());
    writeFile(fixture.file("live-hints.json"), "damaged");
    reader.read(false, false);
    EXPECT_EQ(reader.mode(), MeetingMode::call);
    // live.json still holds its text; the first flag being off is what empties the volatile
    // segments.
    EXPECT_TRUE(reader.volatileSegments().empty());
    EXPECT_EQ(reader.hints().size(), 1u);
    // This test writes no journal line, so the revision stays at 0 although mode, hints and
    // volatile text changed.
    EXPECT_EQ(reader.revision(), 0);
}

}  // namespace LiveTranscriptReaderTests
}  // namespace auren
