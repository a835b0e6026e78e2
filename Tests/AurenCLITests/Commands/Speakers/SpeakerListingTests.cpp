/*
 * Checks the speaker listing in two ways: two tests compare the whole printed JSON with kept
 * documents, and the rest look at single fields of the listing or of its JSON. A test labels a
 * meeting with a diarization run, may add journal edits and voice matches, and then loads the
 * session folder into a SpeakerListing. Loading takes what is stored at that moment, so the set-up
 * steps have to come before the call that lists. One test edits the loaded view in memory instead,
 * to give the listing a view that disagrees with its own turns.
 */
#include "AurenCLI/Commands/Speakers/SpeakerListing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SpeakerListingTests {

using nlohmann::json;
using testsupport::labelledSessionMade;

// A labelled meeting (see LabelledSession) and a people store beside it
// holding P1 Ann, P2 Bo and P3 Cy, recognition allowed.
class ListedMeeting {
public:
    explicit ListedMeeting(const Transcript& transcript = testsupport::threeSegmentTranscript(labelledSessionMade))
        : meeting(transcript) {
        store_.update([](SpeakerProfileDatabase& database) {
            database.rememberVoices = true;
            database.profiles = {testsupport::samplePerson("P1", "Ann", {}, labelledSessionMade),
                                 testsupport::samplePerson("P2", "Bo", {}, labelledSessionMade),
                                 testsupport::samplePerson("P3", "Cy", {}, labelledSessionMade)};
        });
    }

    // Loads afresh on each call, so a test can label or journal again and list a second time to
    // see the change.
    LoadedSpeakers load() const { return LoadedSpeakers::load(meeting.session(), store_, testsupport::testEnv()); }
    SpeakerListing listing(bool includeTurns) const { return SpeakerListing(load(), includeTurns); }

    // The document as `speakers list --json` prints it (Console::json's
    // encoding and line feed), the session's ID written as SESSION-ID.
    std::string printed(const SpeakerListing& listing) const {
        // The kept documents are compared as whole strings, so the indentation and the final line
        // feed count as well as the values.
        std::string text = AurenJSON::encode(json(listing), true) + "\n";
        // The ID differs from one meeting to the next, so it is replaced wherever it occurs. The
        // search resumes at the start of the text just written, which ends only as long as the
        // placeholder does not itself contain the ID.
        for (std::size_t at = text.find(meeting.id()); at != std::string::npos; at = text.find(meeting.id(), at)) {
            text.replace(at, meeting.id().size(), "SESSION-ID");
        }
        return text;
    }

    testsupport::LabelledSession meeting;

private:
    // Declared before the store: members are initialised in declaration order, and the store's
    // path is taken from this folder.
    testsupport::TemporaryFolder support_;
    SpeakerProfileStore store_{support_.path() / "Speakers", testsupport::testEnv()};
};

std::string golden(const std::string& name) {
    return testsupport::readFile(std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "Speakers" / "listing" / name);
}

SpeakerEditAction rename(const std::string& speakerID, std::optional<std::string> name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{speakerID, std::move(name)}};
}

SpeakerMatch match(const std::string& speakerID, const std::string& profileID, double distance,
                   RecognitionTier tier) {
    return SpeakerMatch{speakerID, profileID, "", distance, tier};
}

// Overwrites the engine fields through the optional, so the run from threeTurnRun must already
// hold an engine. The listing joins the two strings with one space.
DiarizationRun runWithEngine(const testsupport::LabelledSession& meeting, std::array<std::string, 3> speakers) {
    DiarizationRun run = testsupport::threeTurnRun(meeting.id(), labelledSessionMade, speakers);
    run.engine->engine = "murmel-voiceprint";
    run.engine->engineVersion = "1.0";
    return run;
}

// Returns a pointer into `document`, so the caller must keep that document in a named variable for
// as long as it uses the turn. An ID that is not there records a failure and gives null, which
// callers have to check before dereferencing.
const json* turn(const json& document, const std::string& id) {
    for (const auto& t : document.at("turns")) {
        if (t.at("id") == id) return &t;
    }
    ADD_FAILURE() << "no turn " << id;
    return nullptr;
}

// ---- The kept documents --------------------------------------------------------

// S1 linked to Ann and named by the user, S2 offered Bo, S3 recognised as
// Cy; an edit taken back, one that no longer applies and one of another run.
TEST(SpeakerListing, NamedSpeakersMatchTheKeptDocument) {
    ListedMeeting m;
    m.meeting.label(runWithEngine(m.meeting, {"S1", "S2", "S3"}));
    m.meeting.journal({SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "P1"}}, rename("S1", "Ann K.")});
    // The journal call returns the IDs of the edits it wrote; the revert needs the ID of this
    // rename, so the two are journalled in separate calls.
    const auto undone = m.meeting.journal({rename("S2", "Guest")});
    m.meeting.journal({SpeakerEditAction{SpeakerEditAction::Revert{undone.front()}}});
    // The run has only S1, S2 and S3, so this rename has no speaker to act on.
    m.meeting.journal({rename("S9", "Nobody")});
    // Given another run's ID and appended through the store itself. It comes last in the journal
    // and also renames S1, so "Ann K." would be lost if edits of other runs were applied.
    SpeakerEdit otherRun = testsupport::cliEdit("E9", rename("S1", "Old"), labelledSessionMade);
    otherRun.baseRunID = "R0";
    SessionSpeakerStore::appendEdits({otherRun}, m.meeting.session(), testsupport::testEnv());
    // The tier decides the outcome: the possible match at 0.42 is only offered for S2, while the
    // likely one at 0.21 names S3.
    m.meeting.recognize({match("S2", "P2", 0.42, RecognitionTier::possible),
                         match("S3", "P3", 0.21, RecognitionTier::likely)});

    const SpeakerListing listing = m.listing(false);
    EXPECT_EQ(m.printed(listing), golden("named.json"));
    EXPECT_FALSE(json(listing).contains("turns"));
}

// No names, links, matches or engine information; the turns asked for.
TEST(SpeakerListing, BareSpeakersWithTheirTurnsMatchTheKeptDocument) {
    ListedMeeting m;
    // S1 has both the first and the third turn, so three turns give two speakers.
    DiarizationRun run = testsupport::threeTurnRun(m.meeting.id(), labelledSessionMade, {"S1", "S2", "S1"});
    run.engine = std::nullopt;
    m.meeting.label(run);

    const SpeakerListing listing = m.listing(true);
    EXPECT_EQ(m.printed(listing), golden("bare.json"));
    const json document = listing;
    EXPECT_FALSE(document.contains("engine"));
    // A value that is not there leaves its key out altogether; a key holding null would fail here
    // too.
    for (const auto& speaker : document.at("speakers")) {
        for (const char* key : {"explicitName", "profileID", "suggestion"}) {
            EXPECT_FALSE(speaker.contains(key)) << speaker.at("id") << " " << key;
        }
    }
}

// ---- Speakers --------------------------------------------------------------------

TEST(SpeakerListing, ARecognisedSpeakerIsAutomaticWithItsDistanceAndTier) {
    ListedMeeting m;
    m.meeting.label({"S1", "S2", "S3"});
    // Only S1 gets a match, and it is P3, the third person in the store, so the name Cy can come
    // only from the match and not from the order of speakers or people.
    m.meeting.recognize({match("S1", "P3", 0.25, RecognitionTier::likely)});
    const json speaker = json(m.listing(false)).at("speakers").at(0);
    EXPECT_EQ(speaker.at("id"), "S1");
    EXPECT_EQ(speaker.at("automatic"), true);
    EXPECT_EQ(speaker.at("name"), "Cy");
    EXPECT_EQ(speaker.at("label"), "Cy (auto)");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(speaker.at("provenance"), (json{{"recognized", {{"distance", 0.25}, {"tier", "likely"}}}}));
    EXPECT_FALSE(speaker.contains("profileID"));  // a voice match is not a link
    EXPECT_FALSE(speaker.contains("suggestion"));
}

TEST(SpeakerListing, TheEngineIsTheRunsEngineAndVersionOrLeftOut) {
    ListedMeeting m;
    m.meeting.label(runWithEngine(m.meeting, {"S1", "S2", "S3"}));
    EXPECT_EQ(m.listing(false).engine, "murmel-voiceprint 1.0");

    DiarizationRun bare = testsupport::threeTurnRun(m.meeting.id(), labelledSessionMade, {"S1", "S2", "S3"});
    // With an ID of its own this is a second run beside the first. Labelling with it makes it the
    // current one, and the first run's engine must not carry over into its listing.
    bare.id = "R2";
    bare.engine = std::nullopt;
    m.meeting.label(bare);
    const SpeakerListing listing = m.listing(false);
    EXPECT_EQ(listing.runID, "R2");
    EXPECT_EQ(listing.engine, std::nullopt);
    EXPECT_FALSE(json(listing).contains("engine"));
}

TEST(SpeakerListing, ARunOnAnEarlierRevisionNamesItsOwnAndSaysTheTranscriptChanged) {
    ListedMeeting m;
    m.meeting.label({"S1", "S2", "S3"});
    // Saved after the labelling, so the run still refers to TR1 while the archive has moved on to
    // TR2. The listing keeps the run's own revision and raises the flag.
    Transcript later = testsupport::threeSegmentTranscript(labelledSessionMade);
    later.id = "TR2";
    m.meeting.archive()->saveTranscript(later, false);
    const SpeakerListing listing = m.listing(false);
    EXPECT_EQ(listing.transcriptID, "TR1");
    EXPECT_TRUE(listing.transcriptChanged);
}

// ---- Turns -------------------------------------------------------------------------

TEST(SpeakerListing, TurnsAreThereOnlyWhenAskedForAndEmptyWhenTheRunHasNone) {
    ListedMeeting m;
    DiarizationRun run = testsupport::threeTurnRun(m.meeting.id(), labelledSessionMade, {"S1", "S2", "S3"});
    run.turns.clear();
    m.meeting.label(run);

    // The same run is listed both ways: without the request the key is missing, with it the key
    // holds an empty array, so a reader can tell "not asked for" from "none".
    EXPECT_FALSE(json(m.listing(false)).contains("turns"));
    const json asked = m.listing(true);
    ASSERT_TRUE(asked.contains("turns"));
    EXPECT_EQ(asked.at("turns"), json::array());
}

TEST(SpeakerListing, ATurnShowsItsSpeakersLabelItsOwnSpeakerIDOrUnknownSpeaker) {
    ListedMeeting m;
    m.meeting.label({"S1", "S2", "S3"});
    // A reassignment without a speaker takes T3 away from S3 and leaves it with no speaker at all.
    m.meeting.journal({rename("S1", "Ann K."),
                       SpeakerEditAction{SpeakerEditAction::ReassignTurns{{"T3"}, std::nullopt}}});
    LoadedSpeakers loaded = m.load();
    // A view edited by hand: S2 is no longer listed, and a second entry
    // under S1's ID comes after the first.
    auto& speakers = loaded.view.speakers;
    const auto s2 = std::find_if(speakers.begin(), speakers.end(), [](const auto& s) { return s.id == "S2"; });
    // Erasing at end() is undefined, so the test stops here if S2 was not found.
    ASSERT_NE(s2, speakers.end());
    speakers.erase(s2);
    ProjectedSpeaker twin = speakers.front();
    ASSERT_EQ(twin.id, "S1");
    twin.label = "Twin";
    speakers.push_back(twin);

    // T1 finds two entries for S1 and must take the first, "Ann K.", not "Twin". T2 finds none for
    // S2 and falls back to the ID as its label. T3 has no speaker, so its ID is left out and the
    // fixed label stands in.
    const json document = SpeakerListing(loaded, true);
    const json* t1 = turn(document, "T1");
    const json* t2 = turn(document, "T2");
    const json* t3 = turn(document, "T3");
    ASSERT_TRUE(t1 && t2 && t3);
    EXPECT_EQ(t1->at("speakerID"), "S1");
    EXPECT_EQ(t1->at("label"), "Ann K.");
    EXPECT_EQ(t2->at("speakerID"), "S2");
    EXPECT_EQ(t2->at("label"), "S2");
    EXPECT_FALSE(t3->contains("speakerID"));
    EXPECT_EQ(t3->at("label"), "Unknown speaker");
    EXPECT_EQ(t3->at("reassigned"), true);
}

TEST(SpeakerListing, ATurnsTextIsItsWholeTextWithItsLineBreaks) {
    Transcript transcript = testsupport::threeSegmentTranscript(labelledSessionMade);
    transcript.segments[0].text = "a b\nc d";  // the words keep their offsets
    ListedMeeting m(transcript);
    m.meeting.label({"S1", "S2", "S3"});
    const json document = m.listing(true);
    const json* t1 = turn(document, "T1");
    const json* t2 = turn(document, "T2");
    ASSERT_TRUE(t1 && t2);
    // Joining the words with spaces would lose the line break, so this shows that the text is
    // taken from the segment as written.
    EXPECT_EQ(t1->at("text"), "a b\nc d");
    EXPECT_EQ(t2->at("text"), "e f g h");
}

// ---- The edit journal ----------------------------------------------------------------

TEST(SpeakerListing, AJournalWithUnreadableLinesAndACutOffEndSaysSo) {
    ListedMeeting m;
    m.meeting.label({"S1", "S2", "S3"});
    m.meeting.journal({rename("S1", "Ann K.")});
    // One line is not JSON and the other is JSON with too few fields for an edit; both count as
    // unreadable. The journal is torn last, because a line appended after a cut-off end would run
    // on from it.
    m.meeting.appendUnreadableLine("not an edit");
    m.meeting.appendUnreadableLine(R"({"schemaVersion":1,"id":"E7"})");
    m.meeting.tearJournal();

    const SpeakerListing listing = m.listing(false);
    EXPECT_TRUE(listing.edits.tornTail);
    // The cut-off end is reported by tornTail alone: it does not raise this count to 3, and the
    // rename before the bad lines is still applied.
    EXPECT_EQ(listing.edits.unreadable, 2);
    EXPECT_EQ(listing.edits.applied, 1);
    const json edits = json(listing).at("edits");
    EXPECT_EQ(edits.at("tornTail"), true);
    EXPECT_EQ(edits.at("unreadable"), 2);
}

}  // namespace SpeakerListingTests
}  // namespace auren
