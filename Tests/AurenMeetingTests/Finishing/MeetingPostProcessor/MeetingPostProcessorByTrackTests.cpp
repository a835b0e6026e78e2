// Speaker labels without speaker models: each track is one speaker (the
// user's microphone "Me", the call's far side "System audio", a room or an
// imported file "Microphone"), and a later labelling with a diarizer
// replaces them, edited or not, carrying the names over.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Finishing/MeetingPostProcessor/SpeakerLabellingFixtures.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingPostProcessorByTrackTests {

using testsupport::LabelSession;
using testsupport::Labelling;
using testsupport::ScriptedDiarizer;

class MeetingPostProcessorByTrack : public testsupport::LabelSuite {};

// Pairs the two speaker fields these tests compare, so one EXPECT_EQ on a whole list checks ids,
// names and their order together.
struct ShownSpeaker {
    std::string id;
    std::optional<std::string> displayName;
    bool operator==(const ShownSpeaker&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails; a
    // speaker without a name prints as "(none)" and so can be told from one with an empty name.
    friend void PrintTo(const ShownSpeaker& speaker, std::ostream* out) {
        *out << speaker.id << " " << speaker.displayName.value_or("(none)");
    }
};

// Keeps the order of the run, which makes the comparisons order-sensitive: the expected lists must
// name the microphone's speaker before the system track's.
std::vector<ShownSpeaker> speakersOf(const DiarizationRun& run) {
    std::vector<ShownSpeaker> shown;
    for (const SessionSpeaker& speaker : run.speakers) shown.push_back({speaker.id, speaker.displayName});
    return shown;
}

// The speaker that the turn of `track` starting first is given.
std::optional<std::string> firstTurnSpeaker(const SpeakerProjection& projection, const std::string& track) {
    // Takes the first match in list order, so the answer is the earliest turn only as long as
    // shownTurns is sorted by start time. A track without turns gives nullopt.
    for (const ProjectedTurn& turn : projection.shownTurns) {
        if (turn.track == track) return turn.speakerID;
    }
    return std::nullopt;
}

// Appends one rename to the session's edits, as a user's correction after labelling would. The
// edit id is fixed, so a second call on the same session would repeat "E1".
void renameHeadSpeaker(const LabelSession& s, const std::string& speakerID, const std::string& name) {
    SpeakerEdit edit;
    edit.id = "E1";
    // The edit names the run it was made against, so a run must already be published: with no head
    // the optional is empty and must not be dereferenced.
    edit.baseRunID = *s.headRunID();
    edit.at = LabelSession::labelledMade();
    edit.source = "cli";
    edit.action = SpeakerEditAction{SpeakerEditAction::Rename{speakerID, name}};
    SessionSpeakerStore::appendEdits({edit}, s.session(), testsupport::testEnv());
}

TEST_F(MeetingPostProcessorByTrack, WithoutADiarizerEveryTrackWithWordsIsOneSpeaker) {
    using Recording = const LabelSession& (testsupport::LabelRecordings::*)();
    using Recordings = testsupport::LabelRecordings;
    // The recording is held as a pointer to a member function, so a case costs nothing until the
    // loop calls it on recordings().
    struct Case {
        std::string name;
        Recording from;
        MeetingMode mode;
        bool othersInRoom;
        std::vector<ShownSpeaker> speakers;
    };
    // The microphone counts as the user alone only in a call with nobody else in the room. With
    // othersInRoom set, or in person, its speaker is "mic:track" under the neutral name, while the
    // system track keeps the same id and name in both calls.
    const std::vector<Case> cases{
        {"a call", &Recordings::twoTracks, MeetingMode::call, false,
         {{"mic:me", "Me"}, {"system:track", "System audio"}}},
        {"a call with others in the room", &Recordings::twoTracks, MeetingMode::call, true,
         {{"mic:track", "Microphone"}, {"system:track", "System audio"}}},
        {"in person, as an imported file is", &Recordings::microphoneOnly, MeetingMode::inPerson, false,
         {{"mic:track", "Microphone"}}},
    };
    for (const Case& c : cases) {
        LabelSession s((recordings().*c.from)());
        s.writeMeeting(c.mode, c.othersInRoom);
        // A null diarizer stands for absent speaker models; the empty braces leave the labelling
        // options at their defaults.
        Labelling run(s, nullptr, {});
        const SpeakerResult result = run.label();

        // Has to be an ASSERT, as the lines below dereference result.runID.
        ASSERT_TRUE(result.published) << c.name << ": " << result.message.value_or("");
        EXPECT_FALSE(result.problem) << c.name;
        EXPECT_EQ(s.headRunID(), result.runID) << c.name;
        const DiarizationRun published = SessionSpeakerStore::readRun(*result.runID, s.session(),
                                                                      testsupport::testEnv());
        EXPECT_EQ(speakersOf(published), c.speakers) << c.name;
        // Nothing was clustered, so a speaker has no cluster ids, and its provenance records that
        // the label was assumed from the channel rather than heard in the voice.
        for (const SessionSpeaker& speaker : published.speakers) {
            EXPECT_EQ(speaker.provenance, LabelProvenance::channelAssumption()) << c.name << " " << speaker.id;
            EXPECT_TRUE(speaker.clusterIDs.empty()) << c.name << " " << speaker.id;
        }
        // A missing engine marks a run made by track; the next test expects one to be present
        // after a diarizer has run.
        EXPECT_FALSE(published.engine) << c.name;
        // Every word has its track's speaker.
        ASSERT_EQ(published.turns.size(), c.speakers.size()) << c.name;
        for (const SpeakerTurn& turn : published.turns) {
            // The front entry is the microphone's speaker in each case, so it is the right
            // expectation for any turn that is not on the system track.
            const std::string expected = turn.track == "system" ? "system:track" : c.speakers.front().id;
            EXPECT_EQ(turn.speakerID, expected) << c.name << " " << turn.id;
        }
        EXPECT_EQ(result.message, SpeakerAnalysis::labelledMessage(published, false)) << c.name;
    }
}

TEST_F(MeetingPostProcessorByTrack, ADiarizerLaterReplacesLabelsMadeByTrackAndKeepsTheirNames) {
    // Both variants must be replaced. The edited one also has a name to carry over, the other
    // shows that no name appears from nowhere.
    for (const bool edited : {true, false}) {
        LabelSession s(recordings().twoTracks());
        s.writeMeeting(MeetingMode::call, false);
        Labelling byTrack(s, nullptr, {});
        const std::string first = *byTrack.label().runID;
        if (edited) renameHeadSpeaker(s, "system:track", "Alice");

        // Without --force.
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        Labelling run(s, diarizer, {});
        const SpeakerResult result = run.label();
        ASSERT_TRUE(result.published) << edited << ": " << result.problem.value_or("");
        EXPECT_NE(result.runID, first);
        // The call was written without others in the room, so the microphone needs no diarizing
        // and only the far side is handed to the diarizer.
        EXPECT_EQ(diarizer->tracks, std::vector<std::string>{"system"}) << "the user's microphone is not diarized";
        const DiarizationRun published = SessionSpeakerStore::readRun(*result.runID, s.session(),
                                                                      testsupport::testEnv());
        ASSERT_TRUE(published.engine);
        const auto head = SpeakerAnalysis::headState(s.session(), s.transcript, testsupport::testEnv());
        ASSERT_TRUE(head && head->projection);
        const SpeakerProjection& projection = *head->projection;
        // The name goes to the diarized speaker of the far side who shares
        // most of its speech (the scripted one speaks from 1 s on).
        std::vector<std::string> named;
        for (const ProjectedSpeaker& speaker : projection.speakers) {
            if (speaker.explicitName == std::optional<std::string>("Alice")) named.push_back(speaker.id);
        }
        // "Alice" was given to the whole system track, which the new run splits among its own
        // speakers. Comparing the full list also shows that the name lands on one speaker and is
        // not copied to several.
        EXPECT_EQ(named, edited ? std::vector<std::string>{"system:B"} : std::vector<std::string>{});
        EXPECT_EQ(firstTurnSpeaker(projection, "mic"), std::optional<std::string>("mic:me"));
    }
}

TEST_F(MeetingPostProcessorByTrack, LabelsADiarizerMadeStayWhenTheModelsAreGone) {
    // An edited diarized head is kept as before; one not edited is kept
    // too, not replaced by track.
    LabelSession s(recordings().labelledCall());
    // Read before labelling, so the checks below can tell that the head did not move.
    const std::optional<std::string> earlier = s.headRunID();
    Labelling run(s, nullptr, {});
    const SpeakerResult result = run.label();
    // Keeping the old labels is not reported as a publication, yet the result still carries the id
    // of the run that stays in force.
    EXPECT_FALSE(result.published);
    EXPECT_EQ(result.runID, earlier);
    EXPECT_EQ(s.headRunID(), earlier);

    // Labels made by track, edited, and labelled again without a diarizer:
    // the edit is kept.
    LabelSession byTrack(recordings().twoTracks());
    byTrack.writeMeeting(MeetingMode::call, false);
    Labelling once(byTrack, nullptr, {});
    const std::string first = *once.label().runID;
    // The edit is what this part depends on: it is made on the by-track head, and the second
    // labelling must leave both the run and the rename in place.
    renameHeadSpeaker(byTrack, "system:track", "Alice");
    Labelling again(byTrack, nullptr, {});
    const SpeakerResult kept = again.label();
    EXPECT_FALSE(kept.published);
    EXPECT_EQ(kept.runID, first);
    EXPECT_EQ(byTrack.headRunID(), first);
}

}  // namespace MeetingPostProcessorByTrackTests
}  // namespace auren
