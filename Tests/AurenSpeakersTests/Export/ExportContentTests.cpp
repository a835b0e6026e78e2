/*
 * Builds transcripts, diarization runs, speaker projections and echo masks by hand, puts them in
 * an ExportDocument and checks what ExportContent derives from it. The derivation has two routes:
 * with a projection of the exported transcript, the turns come from the projection, and otherwise
 * they come from the transcript's segments. Turns are then joined into blocks, which speaker
 * changes, pauses, timeline gaps and markers can break. The content refers to the document instead
 * of copying it, so the document must be complete before the content is built and must outlive it.
 * Many tests run a table of cases and add the case's label to the failure message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Export/ExportContent.hpp"
#include "Export/ExportTestRecords.hpp"

namespace auren {
namespace ExportContentTests {

using namespace ExportTestRecords;

// Both stand in for times that cannot be placed on a timeline. NaN compares false with every
// number, itself included, so sorting and pause checks need a rule for it, which the tests below
// pin down.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A document and its content, which reads the document where it is.
struct Built {
    // Must stay declared before content: members are initialised in declaration order, and content
    // reads document while it is being constructed.
    ExportDocument document;
    ExportContent content{document};
    explicit Built(ExportDocument d) : document(std::move(d)) {}
    // A copied content would go on referring to the document of the object it was copied from.
    // Declaring this also stops the compiler from supplying a move constructor, so a Built stays
    // where it was made.
    Built(const Built&) = delete;
};

std::vector<std::string> turnIDs(const ExportContent& content) {
    std::vector<std::string> ids;
    for (const auto& t : content.turns) ids.push_back(t.id);
    return ids;
}

// Gives one inner list for each block, so a single comparison checks the grouping, the order of
// the blocks and the order of the turns inside them.
std::vector<std::vector<std::string>> blockTurnIDs(const ExportContent& content) {
    std::vector<std::vector<std::string>> ids;
    for (const auto& b : content.blocks) ids.push_back(b.turnIDs);
    return ids;
}

// A run, projection or summary counts when its transcript ID is the exported transcript's, here
// "T-now". A kept projection also decides about the run: R2 is dropped beside a projection made
// from R1, though both belong to "T-now". A projection that is itself dropped has no such say, so
// R2 stays in the last case.
TEST(ExportContent, KeepsOnlyTheRunProjectionAndSummaryOfTheExportedTranscript) {
    const Transcript transcript = transcriptOf("T-now", {wordSegment("s1", "mic", 0, {"hello"})});
    const auto summaryOf = [](std::string id) { return ExportSummary{std::move(id), "t", "s", {}, {}, "m", false}; };
    const struct {
        std::string label;
        std::optional<DiarizationRun> run;
        std::optional<SpeakerProjection> projection;
        std::optional<ExportSummary> summary;
        bool runKept, projectionKept, summaryKept;
    } cases[] = {
        {"all current", run("R1", "T-now"), projection("R1", "T-now", {}, {}), summaryOf("T-now"), true, true, true},
        {"all old", run("R1", "T-old"), projection("R1", "T-old", {}, {}), summaryOf("T-old"), false, false, false},
        {"run of another labelling", run("R2", "T-now"), projection("R1", "T-now", {}, {}), std::nullopt, false, true,
         false},
        {"run without a projection", run("R2", "T-now"), std::nullopt, std::nullopt, true, false, false},
        {"run kept, projection old", run("R2", "T-now"), projection("R1", "T-old", {}, {}), std::nullopt, true, false,
         false},
    };
    for (const auto& c : cases) {
        // Built is not used here because the test compares the address of the caller's own
        // document with the one the content refers to.
        ExportDocument doc{.metadata = metadata(),
                           .transcript = transcript,
                           .run = c.run,
                           .projection = c.projection,
                           .summary = c.summary};
        const ExportContent content(doc);
        EXPECT_EQ(content.run() != nullptr, c.runKept) << c.label;
        EXPECT_EQ(content.projection() != nullptr, c.projectionKept) << c.label;
        EXPECT_EQ(content.summary() != nullptr, c.summaryKept) << c.label;
        if (c.runKept) {
            // The accessor points into the document's optional and not at a copy, so the pointer
            // is valid only as long as the document.
            EXPECT_EQ(content.run(), &*content.document.run) << c.label;
        }
        EXPECT_EQ(&content.document, &doc) << c.label << ": the content reads the document as given";
        // Without a kept projection the segments make the turns; the kept
        // projections here have none.
        EXPECT_EQ(turnIDs(content), c.projectionKept ? std::vector<std::string>{} : std::vector<std::string>{"T1"})
            << c.label;
    }
}

// The segment's own track decides first, and the recording source is asked only when the segment
// has none. So a "system" segment in a microphone recording is still "System audio". A source with
// both tracks cannot settle a missing one, which gives the bare key "track:" and no track. A track
// name without a label of its own, such as "app", is shown as it stands.
TEST(ExportContent, SegmentTurnsAreLabelledByTrackOrRecordingSource) {
    const struct {
        AudioSource source;
        std::optional<std::string> track;
        std::string label, groupKey;
        std::optional<std::string> turnTrack;
    } cases[] = {
        {AudioSource::microphone, std::nullopt, "Microphone", "track:mic", "mic"},
        {AudioSource::system, std::nullopt, "System audio", "track:system", "system"},
        {AudioSource::microphoneAndSystem, std::nullopt, "Unknown speaker", "track:", std::nullopt},
        {AudioSource::microphoneAndSystem, "system", "System audio", "track:system", "system"},
        {AudioSource::microphone, "system", "System audio", "track:system", "system"},
        {AudioSource::microphoneAndSystem, "app", "app", "track:app", "app"},
    };
    for (const auto& c : cases) {
        const Built built(
            document(transcriptOf("T", {wordSegment("s1", c.track, 2, {"Hi", "there."})}), std::nullopt, {}, {}, c.source));
        const ExportContent& content = built.content;
        ASSERT_EQ(content.turns.size(), 1u);
        const ExportTurn& turn = content.turns[0];
        EXPECT_EQ(turn.label, c.label) << c.groupKey;
        EXPECT_EQ(turn.groupKey, c.groupKey);
        EXPECT_EQ(turn.track, c.turnTrack) << c.groupKey;
        EXPECT_EQ(turn.text, "Hi there.");
        EXPECT_EQ(turn.speakerID, std::nullopt);
        // The end of a span is exclusive: the two words "Hi" and "there." are 0 to 2.
        EXPECT_EQ(turn.spans, (std::vector<WordSpan>{{"s1", 0, 2}}));
        EXPECT_EQ(turn.score, 0);
        EXPECT_FALSE(turn.overlap || turn.attached);
    }
}

TEST(ExportContent, SegmentTurnsReadInTimeOrderAndNumberOnlyTurnsWithText) {
    // Starts at 2 s, between "first" at 1 s and the group at 5 s, so if it used up a number the
    // turn "b0" would be T3 instead of T2.
    TranscriptSegment blank = wordSegment("blank", "mic", 2, {"x"});
    blank.text = "   ";
    blank.words.clear();  // no words and no text: no turn
    // The segments at 5 s are listed as system, mic, none, the reverse of the expected order, so a
    // sort that merely kept the input order for equal starts would fail.
    const Transcript transcript = transcriptOf(
        "T", {wordSegment("sys5", "system", 5, {"c"}), wordSegment("mic5", "mic", 5, {"b"}),
              wordSegment("late", "mic", nan, {"d"}), blank, wordSegment("first", "mic", 1, {"a"}),
              wordSegment("none5", std::nullopt, 5, {"b0"})});
    const Built built(document(transcript));
    const ExportContent& content = built.content;
    std::vector<std::string> texts;
    for (const auto& t : content.turns) texts.push_back(t.text);
    // Equal starts by track name (none as ""), NaN last; the blank segment uses no number.
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b0", "b", "c", "d"}));
    EXPECT_EQ(turnIDs(content), (std::vector<std::string>{"T1", "T2", "T3", "T4", "T5"}));
}

// A microphone word is dropped when the system track has the same words at nearly the same time.
// "mine" repeats the whole sentence at 20 s, more than 8 s after the system's last word, and must
// stay: equal text alone is no proof of echo.
TEST(ExportContent, ACallsFarSideThatTheMicrophoneHeardAgainIsReadOnceWithoutSpeakerLabels) {
    // The system track's words come back on the microphone 0.2 s later.
    const Transcript transcript = transcriptOf(
        "T", {wordSegment("sys", "system", 10.0, {"the", "budget", "is", "final"}),
              wordSegment("mic", "mic", 9.2, {"right", "so", "the", "budget", "is", "final"}),
              wordSegment("mine", "mic", 20.0, {"the", "budget", "is", "final"})});
    // Both rounds use the same transcript, system segment included. The recording source in the
    // metadata alone switches the echo removal on or off.
    for (const auto& [source, micTexts] : std::vector<std::pair<AudioSource, std::vector<std::string>>>{
             {AudioSource::microphoneAndSystem, {"right so", "the budget is final"}},
             {AudioSource::microphone, {"right so the budget is final", "the budget is final"}}}) {
        const Built built(ExportDocument{.metadata = metadata(source), .transcript = transcript});
        std::vector<std::string> texts;
        for (const ExportTurn& turn : built.content.turns)
            if (turn.track == "mic") texts.push_back(turn.text);
        EXPECT_EQ(texts, micTexts) << "the echo on the microphone is left out only beside a system track";
    }
    const Built call(ExportDocument{.metadata = metadata(), .transcript = transcript});
    // The turns are the rest of "mic" at 9.2 s, "sys" at 10 s and "mine" at 20 s. An ASSERT is
    // needed because the next line indexes the list.
    ASSERT_EQ(call.content.turns.size(), 3U);
    const ExportTurn& echoed = call.content.turns[0];
    // Two of the segment's six words are left. The span still counts in the segment's own word
    // positions, and the end moves back from the last word, "final", to the end of "so", which
    // starts at 9.7 s and lasts 0.3 s.
    EXPECT_EQ(echoed.spans, (std::vector<WordSpan>{{"mic", 0, 2}}));
    EXPECT_DOUBLE_EQ(echoed.start, 9.2);
    EXPECT_DOUBLE_EQ(echoed.end, 9.7 + 0.3) << "up to its last kept word";
}

// A mask of 25 s: the call's sound (echo at 0 dB) over [9, 12) s, the
// user's own speech (local at -20 dB, trusted) over [20, 22) s, silence
// far below the echo elsewhere.
AcousticEchoMask callMask() {
    std::vector<std::uint8_t> classes;
    std::vector<std::int8_t> levels;
    // Frames are counted until a frame's centre reaches 25 s, so the loop takes the frame length
    // from the mask class and does not repeat it here.
    for (std::int64_t frame = 0; AcousticEchoMask::centre(frame) < 25; ++frame) {
        const double t = AcousticEchoMask::centre(frame);
        const bool echo = t >= 9 && t < 12;
        const bool local = t >= 20 && t < 22;
        classes.push_back(static_cast<std::uint8_t>(echo    ? AcousticEchoMask::FrameClass::echo
                                                    : local ? AcousticEchoMask::FrameClass::local
                                                            : AcousticEchoMask::FrameClass::silence));
        // Levels are in steps of half a decibel: -40 is the -20 dB named above. -128 is the lowest
        // value an int8 can hold.
        levels.push_back(static_cast<std::int8_t>(echo ? 0 : local ? -40 : -128));
    }
    // Each frame has added one class and one level, so the two lists have equal length when they
    // are handed over. The result is an optional-like value that must be filled here.
    return *AcousticEchoMask::make(std::move(classes), std::move(levels));
}

// The mask judges by time and not by words: the five words of "heard" lie between 9.2 and 11.5 s,
// inside the echo, and go, while "mine" lies in the user's own stretch and stays. Two kinds of
// word survive inside the echo: those a reviewer edited and those without times of their own. As
// with the text match, nothing is removed when the recording has no system source.
TEST(ExportContent, WithoutSpeakerLabelsTheEchoMaskHidesTheCallsSoundFromTheMicrophone) {
    // The microphone heard the call over [9, 12) s in other words than the
    // system track's (no text match), then the user spoke alone at 20 s.
    TranscriptSegment heard = wordSegment("heard", "mic", 9.2, {"we", "should", "sip", "it", "now"});
    TranscriptSegment edited = heard;
    edited.id = "edited";
    // The fix covers word 1 up to but not including word 2, so "should" alone is protected. The
    // other four words of this segment still go, which leaves a turn with that one word.
    edited.fixes = std::vector<TranscriptWordFix>{{1, 2, "should", TranscriptWordFixKind::reviewEdit}};
    TranscriptSegment untimed = wordSegment("untimed", "mic", 9.5, {"x"});
    untimed.text = "no times";
    // The text stays while the words are cleared, so there is no word time to look up in the mask.
    // The segment's start of 9.5 s, inside the echo, is not enough to hide it.
    untimed.words.clear();
    const Transcript transcript = transcriptOf(
        "T", {wordSegment("sys", "system", 8.5, {"ship", "it", "on", "friday"}), heard,
              wordSegment("mine", "mic", 20.0, {"i", "agree", "with", "that"})});
    struct Case {
        std::string name;
        AudioSource source;
        std::vector<TranscriptSegment> extra;
        std::vector<std::string> micTexts;
    };
    const std::vector<Case> cases{
        {"a call", AudioSource::microphoneAndSystem, {}, {"i agree with that"}},
        {"a word edited in review stays", AudioSource::microphoneAndSystem, {edited}, {"should", "i agree with that"}},
        {"words without times of their own stay", AudioSource::microphoneAndSystem, {untimed},
         {"no times", "i agree with that"}},
        {"no system track beside it", AudioSource::microphone, {},
         {"we should sip it now", "i agree with that"}},
    };
    for (const Case& c : cases) {
        // Each case adds to a fresh copy, so one case's extra segments cannot reach the next.
        // Adding them at the end is fine because turns are sorted by time.
        Transcript withExtra = transcript;
        withExtra.segments.insert(withExtra.segments.end(), c.extra.begin(), c.extra.end());
        ExportDocument document{.metadata = metadata(c.source), .transcript = withExtra};
        // Has to be set before the document moves into Built, which derives the turns at once.
        document.echoMask = callMask();
        const Built built(std::move(document));
        std::vector<std::string> micTexts;
        std::vector<std::string> systemTexts;
        for (const ExportTurn& turn : built.content.turns)
            (turn.track == "mic" ? micTexts : systemTexts).push_back(turn.text);
        EXPECT_EQ(micTexts, c.micTexts) << c.name;
        EXPECT_EQ(systemTexts, std::vector<std::string>{"ship it on friday"}) << c.name << ": the call read once";
    }

    // Without a mask only the text gives echo away: nothing here.
    const Built unmasked(document(transcript));
    std::size_t micTurns = 0;
    // Both "heard" and "mine" must remain, which shows that the mask, and not the text match,
    // removed "heard" in the first case.
    for (const ExportTurn& turn : unmasked.content.turns) micTurns += turn.track == "mic" ? 1 : 0;
    EXPECT_EQ(micTurns, 2U);

    // The mask and the text together: a kept word keeps the turn's times to itself.
    Transcript both = transcript;
    // Replaces "heard" with words that do match the system's, 0.2 s later: "ship" at 8.7 s against
    // 8.5 s. "ship" ends at 9.0 s, where the mask's echo begins, so the text match is needed for
    // it, while the later words fall under the mask as well. "so" at 8.2 s is neither matched nor
    // masked.
    both.segments[1] = wordSegment("heard", "mic", 8.2, {"so", "ship", "it", "on", "friday"});
    ExportDocument masked{.metadata = metadata(), .transcript = both};
    masked.echoMask = callMask();
    const Built call(std::move(masked));
    ASSERT_GE(call.content.turns.size(), 1U);
    const ExportTurn& first = call.content.turns[0];
    EXPECT_EQ(first.text, "so");
    EXPECT_EQ(first.spans, (std::vector<WordSpan>{{"heard", 0, 1}}));
    EXPECT_DOUBLE_EQ(first.end, 8.2 + 0.3);
}

// A segment without timed words still becomes a turn. Its timing is marked as estimated, and its
// span counts the words of its text, four here. Languages are given only when the transcript lists
// more than one. In that case a segment without a language gets an empty list, which differs from
// no list at all.
TEST(ExportContent, SegmentTurnTimingAndLanguages) {
    TranscriptSegment untimed = testsupport::segment("u", 0, 4, "no timed words here");
    untimed.language = "fr";
    TranscriptSegment timed = wordSegment("t", "mic", 5, {"timed", "words"});
    const struct {
        std::string label;
        std::optional<std::vector<std::string>> languages;
        std::optional<std::vector<std::string>> untimedLanguages, timedLanguages;
    } cases[] = {
        {"no list", std::nullopt, std::nullopt, std::nullopt},
        {"one language", std::vector<std::string>{"fr"}, std::nullopt, std::nullopt},
        {"two languages", std::vector<std::string>{"en", "fr"}, std::vector<std::string>{"fr"},
         std::vector<std::string>{}},
    };
    for (const auto& c : cases) {
        const Built built(document(transcriptOf("T", {untimed, timed}, c.languages)));
        const ExportContent& content = built.content;
        ASSERT_EQ(content.turns.size(), 2u) << c.label;
        EXPECT_EQ(content.turns[0].timing, WordTimingQuality::estimated) << c.label;
        EXPECT_EQ(content.turns[0].spans, (std::vector<WordSpan>{{"u", 0, 4}})) << c.label;
        EXPECT_EQ(content.turns[1].timing, WordTimingQuality::measured) << c.label;
        EXPECT_EQ(content.turns[0].languages, c.untimedLanguages) << c.label;
        EXPECT_EQ(content.turns[1].languages, c.timedLanguages) << c.label;
    }
}

// Speakers S1 "Ada" (c1), S2 "Bea" (c2), S3 "Cy" (c3) and S4 also "Bea" (c4).
std::vector<ProjectedSpeaker> fourSpeakers() {
    // Two overlaps here are deliberate. c1 is listed by both S1 and S3, and the first speaker to
    // list it owns it. S2 and S4 share the label "Bea", so tests can tell whether speakers are
    // compared by ID or by label.
    return {speaker("S1", "Ada", {"c1"}), speaker("S2", "Bea", {"c2"}), speaker("S3", "Cy", {"c3", "c1"}),
            speaker("S4", "Bea", {"c4"})};
}

// Projected turns keep their own IDs and order, and their text is read from the transcript through
// their spans. An unlisted speaker keeps its ID in the group key, "speaker:S9", but is labelled as
// unknown. A turn with no speaker is grouped by its track instead.
TEST(ExportContent, ProjectedTurnsCarryTheProjectionsSpeakersAndTexts) {
    const Transcript transcript = transcriptOf(
        "T", {wordSegment("a", "mic", 0, {"one", "two"}), wordSegment("b", "system", 3, {"three"})});
    const std::vector<ProjectedTurn> shown{
        turn({.id = "p1", .speakerID = "S1", .start = 0, .end = 1, .spans = {{"a", 0, 2}},
              .otherClusters = {"c3", "c1", "cX", "c2", "c3"}, .overlap = true, .score = 0.5}),
        turn({.id = "p2", .speakerID = std::nullopt, .start = 3, .end = 3.3, .spans = {{"b", 0, 1}},
              .track = "system"}),
        turn({.id = "p3", .speakerID = "S9", .start = 4, .end = 5, .spans = {{"a", 1, 2}},
              .interjection = ShortInterjection::attached("S1")}),
        turn({.id = "p4", .speakerID = "S2", .start = 6, .end = 7, .spans = {{"gone", 0, 3}},
              .interjection = ShortInterjection::hidden()}),
    };
    const Built built(document(transcript, projection("R", "T", fourSpeakers(), shown)));
    const ExportContent& content = built.content;
    ASSERT_EQ(turnIDs(content), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    const ExportTurn& p1 = content.turns[0];
    EXPECT_EQ(p1.groupKey, "speaker:S1");
    EXPECT_EQ(p1.label, "Ada");
    EXPECT_EQ(p1.text, "one two");
    // c1 is S1's own (S3 lists it later), cX has no owner, c3 is listed twice.
    EXPECT_EQ(p1.otherSpeakerIDs, (std::vector<std::string>{"S2", "S3"}));
    EXPECT_TRUE(p1.overlap);
    EXPECT_EQ(p1.score, 0.5);
    EXPECT_FALSE(p1.attached);
    const ExportTurn& p2 = content.turns[1];
    EXPECT_EQ(p2.groupKey, "unknown:system");
    EXPECT_EQ(p2.label, "Unknown speaker");
    EXPECT_EQ(p2.speakerID, std::nullopt);
    EXPECT_EQ(p2.track, "system");
    EXPECT_EQ(content.turns[2].label, "Unknown speaker") << "a speaker the projection does not list";
    EXPECT_EQ(content.turns[2].groupKey, "speaker:S9");
    EXPECT_TRUE(content.turns[2].attached);
    EXPECT_FALSE(content.turns[3].attached) << "hidden is not attached";
    // A turn whose words are gone is still a turn, but joins no block.
    EXPECT_EQ(content.turns[3].text, "");
    EXPECT_EQ(blockTurnIDs(content), (std::vector<std::vector<std::string>>{{"p1"}, {"p2"}, {"p3"}}));
    // Blocks name the overlapping speakers by label, whereas turns carry their IDs.
    EXPECT_EQ(content.blocks[0].overlapWith, (std::vector<std::string>{"Bea", "Cy"}));
}

// A turn may span several segments, and its languages are those of the segments it reads, each
// named once. "n" has no language and adds none, and "zz" matches no segment, so it adds neither a
// language nor text. As with segment turns, a transcript with fewer than two languages gives no
// list.
TEST(ExportContent, ProjectedTurnLanguagesNameTheirSegmentsLanguages) {
    auto en1 = wordSegment("e1", "mic", 0, {"hello"});
    auto en2 = wordSegment("e2", "mic", 1, {"again"});
    auto fr = wordSegment("f", "mic", 2, {"bonjour"});
    auto bare = wordSegment("n", "mic", 3, {"hm"});
    en1.language = en2.language = "en";
    fr.language = "fr";
    const std::vector<WordSpan> spans{{"e1", 0, 1}, {"e2", 0, 1}, {"f", 0, 1}, {"n", 0, 1}, {"zz", 0, 1}};
    const std::vector<ProjectedTurn> shown{turn({.id = "p", .speakerID = "S1", .start = 0, .end = 3, .spans = spans})};
    const struct {
        std::optional<std::vector<std::string>> transcriptLanguages;
        std::optional<std::vector<std::string>> turnLanguages;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::vector<std::string>{"en"}, std::nullopt},
        {std::vector<std::string>{"en", "fr"}, std::vector<std::string>{"en", "fr"}},
    };
    for (const auto& c : cases) {
        const Transcript transcript = transcriptOf("T", {en1, en2, fr, bare}, c.transcriptLanguages);
        const Built built(document(transcript, projection("R", "T", fourSpeakers(), shown)));
        const ExportContent& content = built.content;
        ASSERT_EQ(content.turns.size(), 1u);
        EXPECT_EQ(content.turns[0].languages, c.turnLanguages);
        EXPECT_EQ(content.turns[0].text, "hello again bonjour hm");
    }
}

// One speaker's turns (or S2's where the id says so) against timeline lines.
struct BlockCase {
    std::string label;
    std::vector<ProjectedTurn> turns;
    std::vector<TimelineGap> gaps;
    std::vector<TimelineMarker> markers;
    std::vector<std::vector<std::string>> blocks;
};

// Every turn points at the same real word, because a turn without text joins no block and would
// hide the rule under test.
ProjectedTurn s1(std::string id, double start, double end, std::string speakerID = "S1") {
    return turn({.id = std::move(id), .speakerID = std::move(speakerID), .start = start, .end = end,
                 .spans = {{"a", 0, 1}}});
}

// The next turn of the same speaker joins if it starts at most 30 s after the latest end in the
// block, and no timeline line lies after the last-added turn's start and up to the next start,
// that start included. With starts 0 and 12, a marker at 12 splits, while those at 0 and 13 do
// not. For a gap its start counts: one from 5 to 12 does not part turns at 10 and 13.
TEST(ExportContent, BlocksJoinOneSpeakersTurnsUntilAPauseOrATimelineLine) {
    // Starts at 12, between turn starts of 10 and 13. It splits them although it lies on the
    // system track, so gaps are not matched to a speaker's track.
    const TimelineGap otherTrackGap{"system", 12, 13, GapReason::paused};
    // In "the end is the latest one", t3 at 50 is 30 s after t1's end at 20 but 45 s after t2's
    // end at 5, so measuring from the last turn would split. The dropped gap ends before it
    // starts; if it counted, its start at 12 would part the turns. A NaN start joins another NaN
    // start but never a number.
    const BlockCase cases[] = {
        {"30 s after the block's end", {s1("t1", 0, 10), s1("t2", 40, 41)}, {}, {}, {{"t1", "t2"}}},
        {"30.5 s after", {s1("t1", 0, 10), s1("t2", 40.5, 41)}, {}, {}, {{"t1"}, {"t2"}}},
        {"the end is the latest one", {s1("t1", 0, 20), s1("t2", 1, 5), s1("t3", 50, 51)}, {}, {},
         {{"t1", "t2", "t3"}}},
        {"another speaker between", {s1("t1", 0, 1), s1("t2", 2, 3, "S2"), s1("t3", 4, 5)}, {}, {},
         {{"t1"}, {"t2"}, {"t3"}}},
        {"marker at the next turn's start", {s1("t1", 0, 10), s1("t2", 12, 15)}, {}, {{12, "x"}}, {{"t1"}, {"t2"}}},
        {"marker at the last-added turn's start", {s1("t1", 0, 10), s1("t2", 12, 15)}, {}, {{0, std::nullopt}},
         {{"t1", "t2"}}},
        {"marker before the block", {s1("t1", 5, 10), s1("t2", 12, 15)}, {}, {{1, std::nullopt}}, {{"t1", "t2"}}},
        {"marker past the next turn", {s1("t1", 0, 10), s1("t2", 12, 15)}, {}, {{13, std::nullopt}},
         {{"t1", "t2"}}},
        {"a gap's end between", {s1("t1", 10, 11), s1("t2", 13, 14)}, {{std::nullopt, 5, 12, GapReason::sleep}}, {},
         {{"t1", "t2"}}},
        {"a gap on another track", {s1("t1", 10, 11), s1("t2", 13, 14)}, {otherTrackGap}, {}, {{"t1"}, {"t2"}}},
        {"a gap that is dropped", {s1("t1", 10, 11), s1("t2", 13, 14)}, {{std::nullopt, 12, 11, GapReason::sleep}},
         {{nan, std::nullopt}}, {{"t1", "t2"}}},
        {"NaN start after a number", {s1("t1", 0, 10), s1("t2", nan, 11)}, {}, {}, {{"t1"}, {"t2"}}},
        {"number after a NaN start", {s1("t1", nan, nan), s1("t2", 5, 6)}, {}, {}, {{"t1"}, {"t2"}}},
        {"two NaN starts", {s1("t1", nan, nan), s1("t2", nan, 6)}, {}, {}, {{"t1", "t2"}}},
        {"an infinite start is a number", {s1("t1", 0, inf), s1("t2", inf, inf)}, {}, {}, {{"t1", "t2"}}},
    };
    for (const auto& c : cases) {
        const Transcript transcript = transcriptOf("T", {wordSegment("a", "mic", 0, {"w"})});
        const Built built(
            document(transcript, projection("R", "T", fourSpeakers(), c.turns), c.gaps, c.markers));
        const ExportContent& content = built.content;
        EXPECT_EQ(blockTurnIDs(content), c.blocks) << c.label;
    }
}

// For a speaker who has a channel track to himself, the run's alignment pause replaces the 30 s
// limit. The run is the source of both the track policy and the pause, so without a usable run all
// speakers fall back to 30 s.
TEST(ExportContent, ATrackGivenToOneSpeakerStartsABlockAtEachPauseOfATurn) {
    // The microphone is one speaker's channel, the system audio diarized.
    DiarizationRun labelled = run("R", "T");
    labelled.alignment.parameters = AlignmentParameters::v1;  // a turn pause of 1.5 s
    labelled.tracks = {TrackDiarization{"mic", TrackPolicy::channel("mic:me", "Me"), {}, {}},
                       TrackDiarization{"system", TrackPolicy::diarized(), {}, {}}};
    const auto onSystem = [](std::string id, double start, double end) {
        return turn({.id = std::move(id), .speakerID = "S2", .start = start, .end = end, .spans = {{"a", 0, 1}},
                     .track = "system"});
    };
    // u1 and u2 are 9 s apart, within 30 s but far over 1.5 s, so they show that the short pause
    // is not applied to the diarized track.
    const std::vector<ProjectedTurn> shown{s1("t1", 0, 1),        s1("t2", 2.5, 3),         s1("t3", 4.6, 6),
                                           onSystem("u1", 10, 11), onSystem("u2", 20, 21)};
    const Transcript transcript = transcriptOf("T", {wordSegment("a", "mic", 0, {"w"})});
    struct Case {
        std::string label;
        std::optional<DiarizationRun> run;
        std::vector<std::vector<std::string>> blocks;
    };
    DiarizationRun stale = labelled;
    // The projection still belongs to "T", so only the run is dropped and the result must equal
    // that of having no run.
    stale.transcriptID = "older";
    const Case cases[] = {
        // 1.5 s after t1 joins; 1.6 s after t2 does not. The diarized
        // speaker's turns join within 30 s as before.
        {"the run's channel track", labelled, {{"t1", "t2"}, {"t3"}, {"u1", "u2"}}},
        {"without the run", std::nullopt, {{"t1", "t2", "t3"}, {"u1", "u2"}}},
        {"a run of another transcript", stale, {{"t1", "t2", "t3"}, {"u1", "u2"}}},
    };
    for (const auto& c : cases) {
        const Built built(ExportDocument{.metadata = metadata(),
                                         .transcript = transcript,
                                         .run = c.run,
                                         .projection = projection("R", "T", fourSpeakers(), shown)});
        EXPECT_EQ(blockTurnIDs(built.content), c.blocks) << c.label;
    }
}

// Both turns start at NaN, which lets them join and leaves the block's start as NaN. The overlap
// labels are gathered from all turns of the block, put in speaker order and then stripped of
// repeated labels, so S2 and S4 give one "Bea".
TEST(ExportContent, ABlockTakesItsFirstTurnsLabelAndStartAndJoinsTheTexts) {
    const Transcript transcript = transcriptOf(
        "T", {wordSegment("a", "mic", 0, {"Hello", "there."}), wordSegment("b", "mic", 2, {"Fine."})});
    const std::vector<ProjectedTurn> shown{
        turn({.id = "t1", .speakerID = "S1", .start = nan, .end = nan, .spans = {{"a", 0, 2}}, .otherClusters = {"c3"}}),
        turn({.id = "t2", .speakerID = "S1", .start = nan, .end = nan, .spans = {{"b", 0, 1}},
              .otherClusters = {"c4", "c2", "c3"}}),
    };
    const Built built(document(transcript, projection("R", "T", fourSpeakers(), shown)));
    const ExportContent& content = built.content;
    ASSERT_EQ(content.blocks.size(), 1u);
    const ExportBlock& block = content.blocks[0];
    EXPECT_EQ(block.speakerLabel, "Ada");
    // NaN is not equal to itself, so an equality check could never pass here.
    EXPECT_TRUE(std::isnan(block.start));
    EXPECT_EQ(block.text, "Hello there. Fine.");
    // S3, S4, S2 heard: in speaker order S2, S3, S4, whose label repeats S2's.
    EXPECT_EQ(block.overlapWith, (std::vector<std::string>{"Bea", "Cy"}));
}

TEST(ExportContent, KeepsFiniteGapsAndMarkersInTimeOrder) {
    // A gap is kept if both ends are finite and it does not end before it starts. That drops the
    // NaN start, the infinite end and the one from 6 to 5, but keeps the gap of zero length at 3.
    const std::vector<TimelineGap> gaps{
        {"mic", 9, 10, GapReason::paused},  {std::nullopt, 3, 3, GapReason::sleep}, {"mic", nan, 4, GapReason::paused},
        {"mic", 1, inf, GapReason::paused}, {"mic", 6, 5, GapReason::paused},       {"system", 3, 4, GapReason::paused},
    };
    // "b" and "c" share the time 5 and must come out in the order given. The infinite and NaN
    // times are dropped, so no later step has to place them.
    const std::vector<TimelineMarker> markers{{5, "b"}, {-inf, "x"}, {2, "a"}, {5, "c"}, {nan, "y"}};
    const Built built(document(transcriptOf("T", {}), std::nullopt, gaps, markers));
    const ExportContent& content = built.content;
    EXPECT_EQ(content.gaps, (std::vector<TimelineGap>{gaps[1], gaps[5], gaps[0]}));
    EXPECT_EQ(content.markers, (std::vector<TimelineMarker>{markers[2], markers[0], markers[3]}));
    // Gaps and markers make no turns or blocks of their own: with no segments both lists stay
    // empty.
    EXPECT_TRUE(content.turns.empty());
    EXPECT_TRUE(content.blocks.empty());
}

}  // namespace ExportContentTests
}  // namespace auren
