/*
 * Checks how a meeting's export document is turned into the input of a summary prompt: shortened
 * names, the speaker of each line, the people list, the main language and the length. Documents
 * without labels are built in memory by `unlabelled`. The labelled ones go the longer way: a run
 * is written into a session folder, loaded as a snapshot and exported, and that gives the document
 * its label projection. `speakersOf` then reduces a prompt to its speakers in line order, so one
 * comparison covers both who speaks and in what order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/LabelProvenance.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySource.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingSummarySourceTests {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Two limits apply together, and a name over either one is cut to make room for the ellipsis. 41
// letters keep 39, which with the ellipsis makes 40 characters. 21 flags are few characters but
// 168 bytes, so the byte limit cuts them: 19 flags and the ellipsis take 152 + 3 = 155 bytes,
// while 20 flags and the ellipsis would take 163.
TEST(MeetingSummarySourceShortName, AtMostFortyCharactersAndOneHundredSixtyBytes) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string emoji = "\xF0\x9F\x98\x80";                 // 4 bytes
    // Two code points that show as one character, so a cut between them would leave half a flag.
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // one character, 8 bytes
    struct Case {
        const char* name;
        std::string given;
        std::string expected;
    };
    // 40 four-byte characters meet both limits exactly and must come back whole, which pins the
    // limits as inclusive.
    const std::vector<Case> cases{
        {"41 characters", repeated("n", 41), repeated("n", 39) + ellipsis},
        {"40 characters", repeated("n", 40), repeated("n", 40)},
        {"runs of spaces and line breaks", "  Ann \n\n Marie\tLee ", "Ann Marie Lee"},
        {"40 four-byte characters (160 bytes)", repeated(emoji, 40), repeated(emoji, 40)},
        {"41 four-byte characters", repeated(emoji, 41), repeated(emoji, 39) + ellipsis},
        {"21 flags (168 bytes)", repeated(flag, 21), repeated(flag, 19) + ellipsis},
    };
    for (const Case& c : cases) {
        const std::string shortened = MeetingSummarySource::shortName(c.given);
        EXPECT_EQ(shortened, c.expected) << c.name;
        // The limits are checked apart from the expected text, so an expected value that is itself
        // too long fails too.
        EXPECT_LE(shortened.size(), MeetingSummarySource::maximumNameBytes) << c.name;
        EXPECT_LE(Graphemes::count(shortened), MeetingSummarySource::maximumNameCharacters) << c.name;
    }
}

// A document of one microphone, one system-audio and one unattributed
// segment, recorded from `source`, without speaker labels.
ExportDocument unlabelled(AudioSource source) {
    Transcript transcript;
    transcript.id = "TR1";
    transcript.locale = "en-US";
    transcript.segments = {testsupport::trackSegment("mic", 0, 1, "hello there", {}, "s1"),
                           testsupport::trackSegment("system", 2, 3, "hi back", {}, "s2"),
                           testsupport::trackSegment(std::nullopt, 4, 5, "who is this", {}, "s3")};
    ExportMetadata metadata;
    metadata.source = source;
    metadata.durationSeconds = 65;
    // The projection stays unset, which leaves the tracks as the one source of speaker names.
    return ExportDocument{.metadata = metadata, .transcript = transcript};
}

std::vector<std::string> speakersOf(const MeetingPromptSpeakers& prompt) {
    std::vector<std::string> speakers;
    for (const MeetingSummaryLine& line : prompt.lines) speakers.push_back(line.speaker);
    return speakers;
}

// The microphone counts as the user only when the system audio was recorded beside it. In a
// microphone-only recording the same segment may be anyone in the room, so it becomes "Someone".
// System audio is "Others" and a segment without a track is "Someone" in both recordings.
TEST(MeetingSummarySourcePromptSpeakers, WithoutLabelsTheTracksNameTheSpeakers) {
    const MeetingPromptSpeakers micOnly =
        MeetingSummarySource::promptSpeakers(unlabelled(AudioSource::microphone), "Ann");
    EXPECT_EQ(speakersOf(micOnly), (std::vector<std::string>{"Someone", "Others", "Someone"}));
    EXPECT_EQ(micOnly.lines.front().text, "hello there");
    EXPECT_TRUE(micOnly.people.empty());

    const MeetingPromptSpeakers both =
        MeetingSummarySource::promptSpeakers(unlabelled(AudioSource::microphoneAndSystem), "Ann");
    EXPECT_EQ(speakersOf(both), (std::vector<std::string>{"Ann", "Others", "Someone"}));
}

// The labelled meeting: S1 on the microphone, S2 named by its channel alone
// on the system track, then S1 again.
DiarizationRun channelRun(const std::string& sessionID) {
    DiarizationRun run = testsupport::threeTurnRun(sessionID, testsupport::labelledSessionMade, {"S1", "S2", "S1"});
    run.speakers[1].provenance = LabelProvenance::channelAssumption();
    // The cluster is removed from the speaker and from its turn alike, so that no voice evidence
    // for S2 is left in the run.
    run.speakers[1].clusterIDs.clear();
    run.turns[1].clusterID.reset();
    return run;
}

TEST(MeetingSummarySourcePromptSpeakers, ALabelledMeetingShowsItsNamesAndTheChannelSpeakerAsTheUser) {
    testsupport::LabelledSession meeting;
    meeting.label(channelRun(meeting.id()));
    // The edit stores only the profile's id. The name Bob comes from the map given to `load`
    // below, and S1 is an id of the run written just before.
    meeting.journal({SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "p1"}}});  // S1 is Bob
    const ExportDocument document =
        SpeakerSessionSnapshot::load(meeting.session(), {{"p1", "Bob"}}, true, testsupport::testEnv()).exportDocument("UTC");
    ASSERT_TRUE(document.projection);

    const MeetingPromptSpeakers prompt = MeetingSummarySource::promptSpeakers(document, "Ann");
    EXPECT_EQ(speakersOf(prompt), (std::vector<std::string>{"Bob", "Ann", "Bob"}));
    // Bob speaks twice but is listed once, and the user is not listed at all.
    EXPECT_EQ(prompt.people, std::vector<std::string>{"Bob"});

    // Labels of another transcript revision are not the meeting's people.
    ExportDocument stale = document;
    // Only the projection's transcript id changes, so the ids no longer match and the speakers
    // must come from the tracks again.
    stale.projection->transcriptID = "TR0";
    const MeetingPromptSpeakers ignored = MeetingSummarySource::promptSpeakers(stale, "Ann");
    EXPECT_TRUE(ignored.people.empty());
    EXPECT_NE(speakersOf(ignored), speakersOf(prompt));
}

// All three cases carry the same channel provenance, so it is the speaker id alone that decides.
// An id ending in "track" stands for a whole track and gets that track's general name, while
// "mic:me" is shown as the user.
TEST(MeetingSummarySourcePromptSpeakers, ATrackLabelledAsOneSpeakerForWantOfSpeakerModelsIsNotTheUser) {
    struct Case {
        std::string speakerID;
        std::string shown;
    };
    for (const Case& c : {Case{"system:track", "Others"}, Case{"mic:track", "Someone"}, Case{"mic:me", "Ann"}}) {
        testsupport::LabelledSession meeting;
        DiarizationRun run = channelRun(meeting.id());
        // The speaker and its turn must get the same id, or the turn would point at a speaker the
        // run does not have.
        run.speakers[1].id = c.speakerID;
        run.turns[1].speakerID = c.speakerID;
        meeting.label(run);
        const ExportDocument document = SpeakerSessionSnapshot::load(meeting.session(), {}, true, testsupport::testEnv()).exportDocument("UTC");
        const std::vector<std::string> speakers = speakersOf(MeetingSummarySource::promptSpeakers(document, "Ann"));
        // Stops the test before `speakers[1]` is read from a list that is too short.
        ASSERT_EQ(speakers.size(), 3u) << c.speakerID;
        EXPECT_EQ(speakers[1], c.shown) << c.speakerID;
    }
}

Transcript languagesTranscript(std::optional<std::vector<std::string>> languages,
                               const std::vector<std::pair<std::optional<std::string>, std::string>>& segments) {
    Transcript transcript;
    transcript.id = "TR1";
    transcript.locale = "en-US";
    transcript.languages = std::move(languages);
    for (const auto& [language, text] : segments) {
        // All segments share one id and one time span, so text and language are the only things
        // that can sway the result.
        TranscriptSegment segment = testsupport::segment("s", 0, 1, text);
        segment.language = language;
        transcript.segments.push_back(segment);
    }
    return transcript;
}

// Text is measured in characters without white space, and a language must have strictly more than
// the locale to replace it. "a b c d e" counts 5 against the 7 of "abcdefg"; with its spaces it
// would count 9 and French would win. A list of one language leaves the locale in place even when
// all the text is French. In the last case the 8 Spanish characters are ignored, so French wins
// with 2 against none for the locale.
TEST(MeetingSummarySourceMainLanguage, TheLocaleUnlessAnotherListedLanguageHasMoreText) {
    const std::vector<std::string> frenchAndEnglish{"fr-FR", "en-US"};
    const std::optional<std::string> fr = "fr-FR";
    const std::optional<std::string> en = "en-US";
    struct Case {
        const char* name;
        Transcript transcript;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"no languages", languagesTranscript(std::nullopt, {{fr, "bonjour"}}), "en-US"},
        {"one language, every segment another",
         languagesTranscript(std::vector<std::string>{"fr-FR"}, {{fr, "bonjour tout le monde"}}), "en-US"},
        {"more French", languagesTranscript(frenchAndEnglish, {{fr, "bonjour tout le monde"}, {en, "hello"}}),
         "fr-FR"},
        {"equal counts keep the locale", languagesTranscript(frenchAndEnglish, {{fr, "abcd"}, {en, "dcba"}}),
         "en-US"},
        {"white space does not count", languagesTranscript(frenchAndEnglish, {{fr, "a b c d e"}, {en, "abcdefg"}}),
         "en-US"},
        {"a segment without a language counts for the locale",
         languagesTranscript(frenchAndEnglish, {{fr, "abc"}, {std::nullopt, "abcd"}}), "en-US"},
        {"a language that is not listed does not count",
         languagesTranscript(std::vector<std::string>{"fr-FR", "de-DE"},
                             {{fr, "ab"}, {std::string("es-ES"), "abcdefgh"}}),
         "fr-FR"},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingSummarySource::mainLanguage(c.transcript), c.expected) << c.name;
}

// The input must carry the same lines and people as `promptSpeakers` gives for the same document
// and user name. The language is the locale because `unlabelled` lists no languages, and the 65
// seconds come from its metadata.
TEST(MeetingSummarySourceInput, ThePromptsLinesAndPeopleTheLanguageAndTheLength) {
    const ExportDocument document = unlabelled(AudioSource::microphone);
    const MeetingSummaryInput input = MeetingSummarySource::input(document, "Ann");
    const MeetingPromptSpeakers prompt = MeetingSummarySource::promptSpeakers(document, "Ann");
    EXPECT_EQ(input.lines, prompt.lines);
    EXPECT_EQ(input.people, prompt.people);
    EXPECT_EQ(input.language, "en-US");
    EXPECT_EQ(input.durationSeconds, 65);
}

}  // namespace MeetingSummarySourceTests
}  // namespace auren
