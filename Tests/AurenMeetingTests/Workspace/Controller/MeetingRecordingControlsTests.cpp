/*
 * Checks how a meeting's stop, pause and marker controls follow from its state and two stop flags.
 * A table of cases is built first, partly by hand and partly by crossing recorder phases with flag
 * values, and one loop then compares each derived value with the expected one. A second test
 * checks that equality notices a change in a single field, because the table's comparisons rest on
 * it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Controller/MeetingRecordingControls.hpp"

namespace auren {
namespace MeetingRecordingControlsTests {

using Controls = MeetingRecordingControls;
using Stop = MeetingRecordingControls::Stop;
using Pause = MeetingRecordingControls::Pause;

const std::string id = "5C0E3B7A-2F4D-4C1E-9A8B-7D6E5F4A3B21";

MeetingState active(RecorderPhase phase) {
    RecorderStatus status;
    status.sessionID = id;
    status.name = "Weekly sync";
    status.phase = phase;
    return MeetingState{MeetingState::Active{id, status}};
}

struct DerivationCase {
    const char* name;
    MeetingState state;
    bool stopRequested;
    bool stoppedWhileStarting;
    Controls expected;
};

// The three flags are plain bools passed by position, so swapping two of them still compiles;
// their order is stop, pause, marker.
Controls activeControls(bool stopEnabled, Pause pause, bool pauseEnabled, bool markerEnabled) {
    return Controls{id, Stop::stopAndSave, stopEnabled, pause, pauseEnabled, markerEnabled};
}

TEST(MeetingRecordingControls, EveryStatePhaseAndFlagGivesItsControls) {
    const MeetingState starting{MeetingState::Starting{id, {}, 4242}};
    std::vector<DerivationCase> cases = {
        {"starting", starting, false, false, Controls{id, Stop::cancelStart, true, std::nullopt, false, false}},
        {"starting, stopped while starting", starting, true, true,
         Controls{id, Stop::cancelStart, false, std::nullopt, false, false}},
        // stoppedWhileStarting alone decides a starting meeting's stop.
        {"starting, stop asked", starting, true, false,
         Controls{id, Stop::cancelStart, true, std::nullopt, false, false}},
        {"finishing", MeetingState{MeetingState::Finishing{id, std::nullopt}}, false, false, Controls::none()},
        {"finishing after a stop", MeetingState{MeetingState::Finishing{id, std::nullopt}}, true, true,
         Controls::none()},
        {"failed with a session", MeetingState{MeetingState::Failed{id, "The recorder stopped."}}, false, false,
         Controls::none()},
        {"failed without a session", MeetingState{MeetingState::Failed{std::nullopt, "No."}}, true, false,
         Controls::none()},
        {"idle", MeetingState{MeetingState::Idle{}}, false, false, Controls::none()},
        {"idle with flags", MeetingState{MeetingState::Idle{}}, true, true, Controls::none()},
    };
    // Pause and marker are expected to ignore both flags; only the stop column is combined with
    // stopRequested further down.
    struct PhaseRow {
        RecorderPhase phase;
        Pause pause;
        bool pauseEnabled;
        bool markerEnabled;
        bool stopEnabledUnlessAsked;
    };
    // Pause turns into resume in the paused row alone, and stopping is the one row where stop,
    // pause and marker are all disabled.
    const std::vector<PhaseRow> phases = {
        {RecorderPhase::starting, Pause::pause, false, false, true},
        {RecorderPhase::recording, Pause::pause, true, true, true},
        {RecorderPhase::waiting, Pause::pause, true, true, true},
        {RecorderPhase::paused, Pause::resume, true, true, true},
        {RecorderPhase::stopping, Pause::pause, false, false, false},
        {RecorderPhase::sleeping, Pause::pause, false, true, true},
        {RecorderPhase::transcribing, Pause::pause, false, true, true},
        {RecorderPhase::postprocessing, Pause::pause, false, true, true},
        {RecorderPhase::exited, Pause::pause, false, true, true},
        {RecorderPhase::unknown, Pause::pause, false, true, true},
    };
    // Ten phases times four flag pairs add 40 cases. For recording with stopRequested true, the
    // expected stop is true && !true, so it is disabled while pause and marker stay enabled.
    // stoppedWhileStarting is crossed in but left out of the expected value, so an active meeting
    // that reacted to it would fail.
    for (const PhaseRow& row : phases) {
        for (const bool stopRequested : {false, true}) {
            for (const bool stoppedWhileStarting : {false, true}) {
                cases.push_back({"active", active(row.phase), stopRequested, stoppedWhileStarting,
                                 activeControls(row.stopEnabledUnlessAsked && !stopRequested, row.pause,
                                                row.pauseEnabled, row.markerEnabled)});
            }
        }
    }
    for (const DerivationCase& c : cases) {
        const Controls derived = Controls::of(c.state, c.stopRequested, c.stoppedWhileStarting);
        // The generated cases share the name "active", so a failure message needs the phase number
        // to tell them apart. For other states the pointer is null and nothing is appended.
        const auto* status = c.state.as<MeetingState::Active>();
        EXPECT_EQ(derived, c.expected) << c.name << (status ? " " + std::to_string(int(status->status.phase)) : "")
                                       << " stopRequested " << c.stopRequested << " stoppedWhileStarting "
                                       << c.stoppedWhileStarting;
        // A second derivation from the same state is equal: a view redraws nothing.
        EXPECT_EQ(derived, Controls::of(c.state, c.stopRequested, c.stoppedWhileStarting)) << c.name;
    }
}

TEST(MeetingRecordingControls, EqualityComparesEveryField) {
    const Controls base = activeControls(true, Pause::pause, true, true);
    // One copy per field, each changed in a single place to a value that base does not have. An
    // equality that skips a field would leave that copy equal to base, and the printed index names
    // the field.
    std::vector<Controls> changed(6, base);
    changed[0].sessionID = "another";
    changed[1].stop = Stop::cancelStart;
    changed[2].stopEnabled = false;
    changed[3].pause = Pause::resume;
    changed[4].pauseEnabled = false;
    changed[5].markerEnabled = false;
    for (std::size_t field = 0; field < changed.size(); ++field) EXPECT_NE(changed[field], base) << field;
    EXPECT_EQ(Controls::none(), Controls{});
}

}  // namespace MeetingRecordingControlsTests
}  // namespace auren
