/*
 * Checks when stop, pause and resume commands are accepted and what they do to a recording.
 * perform() is given a command, a recording and an optional session id. It refuses what does not
 * fit the current state, acts at once on pause, resume and the stop of a starting meeting, and
 * asks a question before it stops a running one. ReducerRecording counts the operations that get
 * through, and Asked keeps the questions and their replies, so a test can change the recording
 * before it answers. The last tests cover the wording of the question, which depends on the
 * meeting's name and on the state of the speaker models.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommands.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingReducer.hpp"

namespace auren {
namespace MeetingRecordingCommandsTests {

using Command = MeetingRecordingCommand;
using MeetingRecordingCommands::StopQuestion;
using Labelling = MeetingRecordingCommands::SpeakerLabelling;

const std::string id = "9E1D2C3B-4A5F-4E6D-8C7B-1A2B3C4D5E6F";
// Names a meeting other than the current one, for commands that arrive too late and for a meeting
// that takes over while a question is open.
const std::string earlierID = "1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9";

// The session id goes into both the state and its status, so the two agree as they would for a
// real meeting.
MeetingState activeState(RecorderPhase phase, const std::string& session = id, const std::string& name = "Weekly sync") {
    RecorderStatus status;
    status.sessionID = session;
    status.name = name;
    status.phase = phase;
    return MeetingState{MeetingState::Active{session, status}};
}

// A recording over the meeting reducer: its operations feed the reducer
// the controller's events and are counted.
class ReducerRecording final : public MeetingRecording {
public:
    // The reducer starts directly in the given state, so a case needs no chain of events to get
    // there.
    explicit ReducerRecording(MeetingState state) : reducer_(std::move(state), "Weekly sync") {}

    const MeetingState& state() const override { return reducer_.state(); }
    bool stopRequested() const override { return reducer_.stopRequested(); }
    bool stoppedWhileStarting() const override { return reducer_.stoppedWhileStarting(); }
    // The count goes up on each call, even if the reducer makes nothing of the event. The event
    // itself matters too: stopRequested() and state() answer from the reducer, and a later reply
    // is judged by them.
    void confirmStop() override {
        ++stops;
        reducer_.reduce(MeetingEvent::StopConfirmed{});
    }
    // Pausing and resuming are only counted. The state does not move, so a phase changes in these
    // tests only through become() or the reducer.
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }

    // Another state, as a status read or a new meeting would leave it.
    void become(MeetingState state) { reducer_ = MeetingReducer(std::move(state), "Weekly sync"); }

    // The counters live outside the reducer, so become() replaces the state and keeps the counts
    // made so far.
    int stops = 0;
    int pauses = 0;
    int resumes = 0;

private:
    MeetingReducer reducer_;
};

// Takes the place of the dialog: a question is stored with its reply and not answered, which
// leaves the test to choose when and how often to answer.
struct Asked {
    std::vector<StopQuestion> questions;
    std::vector<MeetingRecordingCommands::Reply> replies;
    MeetingRecordingCommands::Confirm confirm() {
        // The callback holds a pointer to this object, so the Asked has to outlive each command
        // that was given its confirm().
        return [this](const StopQuestion& question, MeetingRecordingCommands::Reply reply) {
            questions.push_back(question);
            replies.push_back(std::move(reply));
        };
    }
};

// One row of the table: the recording's state, the command and the session it is meant for, then
// what perform() returns, the three counts and the number of questions asked.
struct CommandCase {
    const char* name;
    MeetingState state;
    Command command;
    // Without a value the command is meant for whichever meeting is current; with one, it must
    // match that meeting's id.
    std::optional<std::string> sessionID;
    bool accepted;
    int stops;
    int pauses;
    int resumes;
    std::size_t questions;
};

TEST(MeetingRecordingCommands, EachCommandRunsOnlyWhenItsControlIsOfferedAndEnabled) {
    const MeetingState starting{MeetingState::Starting{id, {}, std::nullopt}};
    // Accepted does not mean carried out. Stopping a running meeting returns true with 0 stops and
    // 1 question, while stopping a starting one returns true with 1 stop and no question. Pause
    // passes while recording or waiting, resume only while paused. A command for another session
    // is refused before anything is counted or asked.
    const std::vector<CommandCase> cases = {
        {"stale session: pause", activeState(RecorderPhase::recording), Command::pause, earlierID, false, 0, 0, 0, 0},
        {"stale session: stop", activeState(RecorderPhase::recording), Command::stop, earlierID, false, 0, 0, 0, 0},
        {"stale session: cancel a start", starting, Command::stop, earlierID, false, 0, 0, 0, 0},
        {"cancelStart stops without a question", starting, Command::stop, id, true, 1, 0, 0, 0},
        {"cancelStart without a session id", starting, Command::stop, std::nullopt, true, 1, 0, 0, 0},
        {"stopAndSave asks once", activeState(RecorderPhase::recording), Command::stop, std::nullopt, true, 0, 0, 0, 1},
        {"stopping: no stop", activeState(RecorderPhase::stopping), Command::stop, id, false, 0, 0, 0, 0},
        {"pause while recording", activeState(RecorderPhase::recording), Command::pause, id, true, 0, 1, 0, 0},
        {"pause while waiting", activeState(RecorderPhase::waiting), Command::pause, id, true, 0, 1, 0, 0},
        {"pause while sleeping", activeState(RecorderPhase::sleeping), Command::pause, id, false, 0, 0, 0, 0},
        {"pause while starting", activeState(RecorderPhase::starting), Command::pause, id, false, 0, 0, 0, 0},
        {"pause while paused", activeState(RecorderPhase::paused), Command::pause, id, false, 0, 0, 0, 0},
        {"pause of a starting meeting", starting, Command::pause, id, false, 0, 0, 0, 0},
        {"resume while paused", activeState(RecorderPhase::paused), Command::resume, id, true, 0, 0, 1, 0},
        {"resume while recording", activeState(RecorderPhase::recording), Command::resume, id, false, 0, 0, 0, 0},
        {"resume while sleeping", activeState(RecorderPhase::sleeping), Command::resume, id, false, 0, 0, 0, 0},
        {"idle", MeetingState{MeetingState::Idle{}}, Command::stop, std::nullopt, false, 0, 0, 0, 0},
        {"finishing", MeetingState{MeetingState::Finishing{id, std::nullopt}}, Command::stop, id, false, 0, 0, 0, 0},
        {"failed", MeetingState{MeetingState::Failed{id, "Failed."}}, Command::pause, id, false, 0, 0, 0, 0},
    };
    for (const CommandCase& c : cases) {
        // Each case gets its own recording and its own Asked, so counts never carry over from one
        // row to the next.
        const auto recording = std::make_shared<ReducerRecording>(c.state);
        Asked asked;
        EXPECT_EQ(MeetingRecordingCommands::perform(c.command, recording, c.sessionID, asked.confirm(), Labelling::labelled), c.accepted)
            << c.name;
        EXPECT_EQ(recording->stops, c.stops) << c.name;
        EXPECT_EQ(recording->pauses, c.pauses) << c.name;
        EXPECT_EQ(recording->resumes, c.resumes) << c.name;
        EXPECT_EQ(asked.questions.size(), c.questions) << c.name;
    }
}

TEST(MeetingRecordingCommands, AStopIsCarriedOutOnlyWhenTheAnswerStillFits) {
    // The state is checked twice, when the command is given and when the answer comes. These rows
    // change it in between.
    struct ReplyCase {
        const char* name;
        bool answer;
        // What happens between the question and the answer.
        std::function<void(ReducerRecording&)> meanwhile;
        int stops;
    };
    // In the row where a stop was already requested, the 1 comes from the confirmStop() call made
    // in between; the answer adds nothing to it. A pause in between does not spoil the answer,
    // because the same meeting can still be stopped.
    const std::vector<ReplyCase> cases = {
        {"Stop and Save", true, [](ReducerRecording&) {}, 1},
        {"Keep Recording", false, [](ReducerRecording&) {}, 0},
        {"the recording moved on to saving", true,
         [](ReducerRecording& r) { r.become(MeetingState{MeetingState::Finishing{id, std::nullopt}}); }, 0},
        {"another meeting became current", true,
         [](ReducerRecording& r) { r.become(activeState(RecorderPhase::recording, earlierID)); }, 0},
        {"the recorder is stopping", true,
         [](ReducerRecording& r) { r.become(activeState(RecorderPhase::stopping)); }, 0},
        {"a stop was already requested", true, [](ReducerRecording& r) { r.confirmStop(); }, 1},
        {"paused meanwhile: still stopped", true,
         [](ReducerRecording& r) { r.become(activeState(RecorderPhase::paused)); }, 1},
    };
    for (const ReplyCase& c : cases) {
        const auto recording = std::make_shared<ReducerRecording>(activeState(RecorderPhase::recording));
        Asked asked;
        ASSERT_TRUE(MeetingRecordingCommands::perform(Command::stop, recording, id, asked.confirm(), Labelling::labelled)) << c.name;
        ASSERT_EQ(asked.replies.size(), 1U) << c.name;
        // Asking alone must not stop anything; the stop waits for the answer.
        EXPECT_EQ(recording->stops, 0) << c.name;
        c.meanwhile(*recording);
        // The reply stays in the vector after this call, so the same one can be called again
        // below. In the Keep Recording row the second answer is yes and there is still no stop, so
        // the first answer settles the question.
        asked.replies.front()(c.answer);
        EXPECT_EQ(recording->stops, c.stops) << c.name;
        // A second answer changes nothing.
        asked.replies.front()(true);
        EXPECT_EQ(recording->stops, c.stops) << c.name;
    }

    // A recording gone before the answer: nothing is called, nothing crashes.
    auto gone = std::make_shared<ReducerRecording>(activeState(RecorderPhase::recording));
    // The command is given without a session id, so the reply has to cope with the lost recording
    // without the help of a named session.
    Asked asked;
    ASSERT_TRUE(MeetingRecordingCommands::perform(Command::stop, gone, std::nullopt, asked.confirm(), Labelling::labelled));
    gone.reset();
    asked.replies.front()(true);
}

TEST(MeetingRecordingCommands, TheQuestionNamesTheMeetingOnOneShortLine) {
    // 80 characters, a line feed among the first 59.
    std::string name = "Quarterly planning with the whole design team";
    name += "\n";
    name += "and the product leads of every region";
    // Guards the resize, which would pad a shorter name with null characters instead of cutting
    // it.
    ASSERT_GE(name.size(), 80U);
    name.resize(80);
    const auto recording = std::make_shared<ReducerRecording>(activeState(RecorderPhase::recording, id, name));
    Asked asked;
    ASSERT_TRUE(MeetingRecordingCommands::perform(Command::stop, recording, id, asked.confirm(), Labelling::labelled));
    ASSERT_EQ(asked.questions.size(), 1U);
    // The line feed becomes a space, so the title stays on one line. The name is then cut to 59
    // characters plus an ellipsis, 60 in all. The text is plain ASCII, so substr counts bytes and
    // characters alike.
    std::string oneLine = name;
    oneLine[name.find('\n')] = ' ';
    EXPECT_EQ(asked.questions[0].title, "Stop and save \u201C" + oneLine.substr(0, 59) + "\u2026\u201D?");
    EXPECT_EQ(asked.questions[0].message,
              "Murmel then labels speakers, which takes about 2 minutes for a 3-hour meeting, or about 5 when it "
              "also detects languages. Keep the lid open until it finishes; the next meeting can start once it "
              "has.");
    // A name that fits is quoted unchanged, with no ellipsis.
    EXPECT_EQ(MeetingRecordingCommands::stopQuestion("Standup", Labelling::labelled).title,
              "Stop and save \u201CStandup\u201D?");
}

// The question promises speaker labels only when the speaker models were
// found installed; without them (or damaged) it says each audio source is
// one speaker and where to install them; while their state is not known it
// promises nothing.
TEST(MeetingRecordingCommands, TheStopQuestionSaysWhatTheSpeakerModelsAllow) {
    struct Case {
        // The state of the speaker models as text, or no value when it has not been checked.
        std::optional<std::string> models;
        Labelling labelling;
        bool promisesLabels;
        const char* says;
    };
    // Three different inputs end as unknown: the word itself, "unavailable" and a missing value.
    // Their question speaks of labels only under the condition that the models are installed.
    const std::vector<Case> cases{
        {"verified", Labelling::labelled, true, "labels speakers, which takes about 2 minutes"},
        {"notInstalled", Labelling::notInstalled, false, "speaker models are not installed"},
        {"damaged", Labelling::damaged, false, "speaker models are damaged"},
        {"unknown", Labelling::unknown, false, "if the speaker models are installed"},
        {"unavailable", Labelling::unknown, false, "if the speaker models are installed"},
        {std::nullopt, Labelling::unknown, false, "if the speaker models are installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.models.value_or("(not checked)"));
        EXPECT_EQ(MeetingRecordingCommands::speakerLabelling(c.models), c.labelling);
        const auto recording = std::make_shared<ReducerRecording>(activeState(RecorderPhase::recording));
        Asked asked;
        // The mapped value is passed on to perform(), so the mapping and the wording are tested as
        // one path.
        ASSERT_TRUE(MeetingRecordingCommands::perform(Command::stop, recording, id, asked.confirm(),
                                                      MeetingRecordingCommands::speakerLabelling(c.models)));
        ASSERT_EQ(asked.questions.size(), 1U);
        const std::string& message = asked.questions[0].message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // Compares two truth values, so the promise must be present for verified models and absent
        // in the other rows.
        EXPECT_EQ(message.find("Murmel then labels speakers") != std::string::npos, c.promisesLabels) << message;
        // Whatever the models allow, the question ends its advice by saying when the next meeting
        // can start.
        EXPECT_NE(message.find("the next meeting can start once it has."), std::string::npos) << message;
    }
}

}  // namespace MeetingRecordingCommandsTests
}  // namespace auren
