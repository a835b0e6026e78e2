/*
 * Checks what the session suggests about speakers: a possible person, the person recognition
 * applied automatically, a turn's hint, and whether labelling again is worth offering. The answers
 * are worked out when asked, from the saved snapshot, the session state and the voice analysis's
 * findings, so the tests alter that state after opening and ask again. Journal entries,
 * recognition, tracks and the meeting's mode are set up before opening instead. Nothing is queued
 * or saved here; the tests only read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionSuggestionsTests {

using testsupport::SpokenReview;
using testsupport::SpokenTurn;

// One turn for each speaker, with T2 on the system track. S9, used throughout, has no turn and is
// therefore no speaker of this meeting.
std::vector<SpokenTurn> threeSpeakers() {
    return {{.id = "T1", .start = 0, .end = 3, .speakerID = "S1", .words = "one two three"},
            {.id = "T2", .track = "system", .start = 10, .end = 13, .speakerID = "S2", .words = "four five six"},
            {.id = "T3", .start = 20, .end = 23, .speakerID = "S3", .words = "seven eight nine"}};
}

// The tier matters more than the distance: a likely match can name the speaker automatically, a
// possible one is only suggested.
SpeakerMatch match(std::string speakerID, std::string profileID, double distance, RecognitionTier tier) {
    return SpeakerMatch{std::move(speakerID), std::move(profileID), "Person " + profileID, distance, tier};
}

MeetingVoiceSuggestion voice(std::string speakerID, std::string profileID, double distance) {
    MeetingVoiceSuggestion made;
    made.speakerID = std::move(speakerID);
    made.profileID = std::move(profileID);
    made.profileName = "Voice " + made.profileID;
    made.anchorSpeakerID = "S3";
    made.distance = distance;
    return made;
}

// The person is the same in all hints, so two of them differ by turn and speaker alone.
MeetingTurnHint hint(std::string turnID, std::string speakerID) {
    MeetingTurnHint made;
    made.turnID = std::move(turnID);
    made.speakerID = std::move(speakerID);
    made.profileID = "P3";
    made.name = "Person P3";
    return made;
}

// The voice analysis's findings: S1 sounds like P7 (S1 also has the saved
// suggestion P2), S9 is no speaker of the meeting, and T1 and a split of T2
// sound like S3.
MeetingVoiceMatches voiceFindings() {
    MeetingVoiceMatches matches;
    // S9 comes first and is nearer, 0.1 against 0.3, so a lookup that took the first or the
    // nearest finding without comparing speakers would answer wrongly for S1.
    matches.suggestions = {voice("S9", "P8", 0.1), voice("S1", "P7", 0.3)};
    matches.turnHints = {{"T1", hint("T1", "S3")}, {"T2/E5", hint("T2/E5", "S3")}};
    return matches;
}

// Voice findings are present in both rounds. Without a people store they must be ignored
// altogether, and S1 falls back to the saved P2.
TEST(ReviewSessionSuggestions, VoiceSuggestionsNeedThePeopleStoreAndBeatTheSavedOnes) {
    for (const bool people : {false, true}) {
        SCOPED_TRACE(people ? "with a people store" : "without a people store");
        SpokenReview review(threeSpeakers());
        review.remember({{"P2", "Bea"}});
        review.meeting().recognize({match("S1", "P2", 0.45, RecognitionTier::possible)});
        ReviewSession& session = review.open(people);
        ASSERT_TRUE(session.shown().speaker("S1")->suggestion) << "the saved recognition's suggestion";
        session.state().voiceMatches = voiceFindings();
        // Maps the ID a split had before it was saved to its saved one. Asking for T2/opt must
        // then find the hint stored under T2/E5.
        session.editQueue().editIDMap() = {{"opt", "E5"}};

        const auto s1 = session.suggestions().suggestion("S1");
        ASSERT_TRUE(s1);
        if (people) {
            // A voice finding is presented as a match of the possible tier with its own name and
            // distance. P7 is not among the remembered people and is suggested all the same;
            // confirming all suggestions is stricter and needs a known person.
            EXPECT_EQ(*s1, (SpeakerMatch{"S1", "P7", "Voice P7", 0.3, RecognitionTier::possible}));
            EXPECT_EQ(session.suggestions().voiceSuggestion("S1"), voice("S1", "P7", 0.3));
            EXPECT_EQ(session.suggestions().voiceSuggestion("S9"), voice("S9", "P8", 0.1))
                << "whether or not S9 exists";
            EXPECT_EQ(session.suggestions().turnHint("T1"), hint("T1", "S3"));
            EXPECT_EQ(session.suggestions().turnHint("T2/opt"), hint("T2/E5", "S3")) << "through the saved edit's id";
        } else {
            // The saved match takes its name from the remembered person, Bea.
            EXPECT_EQ(*s1, (SpeakerMatch{"S1", "P2", "Bea", 0.45, RecognitionTier::possible}));
            EXPECT_FALSE(session.suggestions().voiceSuggestion("S1"));
            EXPECT_FALSE(session.suggestions().voiceSuggestion("S9"));
            EXPECT_FALSE(session.suggestions().turnHint("T1"));
        }
        // Here the speaker has to exist, while voiceSuggestion above returns the raw finding for
        // S9.
        EXPECT_FALSE(session.suggestions().suggestion("S9")) << "no such speaker, whatever the voices say";
        EXPECT_FALSE(session.suggestions().suggestion("S2"));
        EXPECT_FALSE(session.suggestions().turnHint("T3"));
        // One in both rounds: S1 counts whichever source its suggestion comes from, and S9's
        // finding adds nothing.
        EXPECT_EQ(session.suggestions().suggestionCount(), 1);
    }
}

TEST(ReviewSessionSuggestions, CountsTheSpeakersWithASuggestionFromEitherSource) {
    SpokenReview review(threeSpeakers());
    review.remember({{"P2", "Bea"}});
    review.meeting().recognize({match("S1", "P2", 0.45, RecognitionTier::possible)});
    ReviewSession& session = review.open(true);
    // The saved recognition alone gives one, so the rise to 2 below is due to S2, whose only
    // suggestion comes from the voices.
    EXPECT_EQ(session.suggestions().suggestionCount(), 1);
    MeetingVoiceMatches matches;
    matches.suggestions = {voice("S1", "P7", 0.3), voice("S2", "P7", 0.3), voice("S9", "P8", 0.1)};
    session.state().voiceMatches = matches;
    EXPECT_EQ(session.suggestions().suggestionCount(), 2) << "S1 once, S2, and no S9";
}

TEST(ReviewSessionSuggestions, AutomaticPersonIsTheFirstLikelyMatchStillKnownAndNotRejected) {
    const std::map<std::string, std::string> everyone{{"P1", "Ada"}, {"P2", "Bea"}, {"P3", "Cyd"}};
    // journaled holds edits made before the review is opened, known the people left afterwards. An
    // empty person means that no automatic one is expected.
    struct Case {
        std::string name;
        std::vector<SpeakerEditAction> journaled;
        std::map<std::string, std::string> known;
        std::optional<std::string> person;
    };
    // For S1 the matches are P3 possible, P1 likely, P2 likely. P3 is passed over for its tier, so
    // P1 is the answer, and P2 follows once P1 is forgotten or rejected. With only P3 known
    // nothing is left, and a name typed by the user rules out an automatic person whatever the
    // matches say.
    const Case cases[] = {
        {"the first likely match", {}, everyone, "P1"},
        {"its person forgotten", {}, {{"P2", "Bea"}, {"P3", "Cyd"}}, "P2"},
        {"its person rejected for the speaker",
         {SpeakerEditAction{SpeakerEditAction::RejectProfile{"S1", "P1"}}},
         everyone,
         "P2"},
        {"only a possible match left", {}, {{"P3", "Cyd"}}, std::nullopt},
        {"the speaker named by the user",
         {SpeakerEditAction{SpeakerEditAction::Rename{"S1", std::string("Dee")}}},
         everyone,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(threeSpeakers());
        review.remember(everyone);
        // S2's likely match with P3 stands first in the list, so a search that did not compare
        // speakers would return P3 for S1.
        review.meeting().recognize({match("S2", "P3", 0.1, RecognitionTier::likely),
                                    match("S1", "P3", 0.15, RecognitionTier::possible),
                                    match("S1", "P1", 0.2, RecognitionTier::likely),
                                    match("S1", "P2", 0.25, RecognitionTier::likely)});
        // Journaled before opening, so that the review starts with these edits already in its
        // labels.
        if (!c.journaled.empty()) review.meeting().journal(c.journaled);
        ReviewSession& session = review.open();
        session.state().profileNames = c.known;  // as a reread after forgetting would leave them
        if (!c.person) {
            EXPECT_FALSE(session.suggestions().automaticProfileID("S1"));
        } else {
            ASSERT_TRUE(session.shown().speaker("S1")->isAutomatic);
            EXPECT_EQ(session.suggestions().automaticProfileID("S1"), c.person);
        }
        EXPECT_FALSE(session.suggestions().automaticProfileID("S9"));
    }
}

TEST(ReviewSessionSuggestions, NoAutomaticPersonWithoutSavedRecognition) {
    SpokenReview review(threeSpeakers());
    review.remember({{"P1", "Ada"}});
    review.meeting().recognize({match("S1", "P1", 0.2, RecognitionTier::likely)});
    ReviewSession& session = review.open();
    // Found first, so that its absence below can only be caused by the reset. It also shows that
    // the answer is read from the snapshot at each call rather than remembered.
    ASSERT_EQ(session.suggestions().automaticProfileID("S1"), "P1");
    session.state().snapshot.recognition.reset();
    EXPECT_FALSE(session.suggestions().automaticProfileID("S1"));
}

// The policy and the number of clusters are what the cases vary. Tracks that were not diarized
// keep the default of no clusters.
TrackDiarization track(std::string name, TrackPolicy policy, int clusters = 0) {
    TrackDiarization made;
    made.track = std::move(name);
    made.policy = std::move(policy);
    for (int i = 0; i < clusters; ++i) {
        made.clusters.push_back(ClusterSummary{"c" + std::to_string(i), made.track, 10});
    }
    return made;
}

TEST(ReviewSessionSuggestions, OffersRelabellingOnlyWhereItCanHelp) {
    const TrackPolicy me = TrackPolicy::channel("mic:me", "Me");
    // findMore and microphone are the answers with a launcher; without one both become false.
    // minimum is expected either way.
    struct Case {
        std::string name;
        std::vector<TrackDiarization> tracks;
        MeetingMode mode;
        bool findMore;
        std::optional<std::int64_t> minimum;
        bool microphone;
    };
    // Finding more speakers needs exactly one diarized track, and the minimum is its cluster count
    // plus one: 3 clusters ask for at least 4, 1 asks for 2. Two diarized tracks or none give no
    // minimum. Labelling the microphone's speakers is offered only in a call whose microphone
    // track was taken as one speaker; an in-person meeting, a diarized microphone or a skipped one
    // rules it out.
    const Case cases[] = {
        {"two diarized tracks",
         {track("mic", TrackPolicy::diarized(), 2), track("system", TrackPolicy::diarized(), 3)},
         MeetingMode::inPerson, false, std::nullopt, false},
        {"one diarized track of three clusters",
         {track("mic", TrackPolicy::diarized(), 3)}, MeetingMode::inPerson, true, 4, false},
        {"no tracks", {}, MeetingMode::call, false, std::nullopt, false},
        {"a call whose microphone is one speaker",
         {track("mic", me), track("system", TrackPolicy::diarized(), 2)}, MeetingMode::call, true, 3, true},
        {"an in-person meeting with the microphone as one speaker",
         {track("mic", me), track("system", TrackPolicy::diarized(), 2)}, MeetingMode::inPerson, true, 3, false},
        {"a call whose microphone was diarized",
         {track("mic", TrackPolicy::diarized(), 1), track("system", TrackPolicy::channel("sys", "Them"))},
         MeetingMode::call, true, 2, false},
        {"a call whose microphone was skipped",
         {track("mic", TrackPolicy::skipped("No words on this track.")), track("system", TrackPolicy::diarized(), 1)},
         MeetingMode::call, true, 2, false},
        {"a call whose system track is one speaker",
         {track("system", TrackPolicy::channel("sys", "Them"))}, MeetingMode::call, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        for (const bool launcher : {true, false}) {
            SCOPED_TRACE(c.name + (launcher ? "" : ", without a maintenance launcher"));
            SpokenReview review(threeSpeakers(), c.tracks);
            review.setMode(c.mode);
            std::shared_ptr<MaintenanceLauncher> maintenance;
            // Only the launcher's presence matters to these questions and nothing is started, so a
            // path that leads nowhere will do.
            if (launcher) maintenance = MaintenanceLauncher::make("/nonexistent/murmel", review.main,
                                                                  WorkerPool::current().timer());
            ReviewSession& session = review.open(false, maintenance);
            // Without a run everything is refused, and the cases that expect false would pass for
            // the wrong reason.
            ASSERT_TRUE(session.state().snapshot.run);
            ASSERT_EQ(session.state().snapshot.meeting.mode, c.mode);
            EXPECT_EQ(session.suggestions().canFindMoreSpeakers(), launcher && c.findMore);
            EXPECT_EQ(session.suggestions().findMoreSpeakersMinimum(), c.minimum) << "asked whatever the launcher";
            EXPECT_EQ(session.suggestions().canLabelMicrophoneSpeakers(), launcher && c.microphone);
        }
    }
}

TEST(ReviewSessionSuggestions, OffersNothingWithoutALabellingRun) {
    // A call with one microphone speaker and one diarized track, the combination for which both
    // offers and the minimum are available in the cases above. Whatever disappears after the run
    // is reset is thus due to the run.
    SpokenReview review(threeSpeakers(), {track("mic", TrackPolicy::channel("mic:me", "Me")),
                                          track("system", TrackPolicy::diarized(), 2)});
    review.setMode(MeetingMode::call);
    ReviewSession& session = review.open(false, MaintenanceLauncher::make("/nonexistent/murmel", review.main,
                                                                          WorkerPool::current().timer()));
    // Confirms that the launcher, the mode and the tracks already suffice before the run is taken
    // away.
    ASSERT_TRUE(session.suggestions().canLabelMicrophoneSpeakers());
    session.state().snapshot.run.reset();
    EXPECT_FALSE(session.suggestions().canFindMoreSpeakers());
    EXPECT_FALSE(session.suggestions().findMoreSpeakersMinimum());
    EXPECT_FALSE(session.suggestions().canLabelMicrophoneSpeakers());
}

}  // namespace ReviewSessionSuggestionsTests
}  // namespace auren
