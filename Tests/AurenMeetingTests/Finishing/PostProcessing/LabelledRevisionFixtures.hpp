#pragma once

#include <cstdint>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "Support/RecordBuilders.hpp"

// The small labelled meeting the speaker-label tests share: one segment
// "seg-1" of three words, labelled by one speaker in two turns.
namespace auren::testsupport {

inline const Date labelledMade = dateFromUnixSeconds(1'700'000'000);

// A revision with one segment "seg-1" of three words (no timed words).
inline Transcript threeWordRevision(const std::string& id) {
    Transcript t;
    t.id = id;
    t.createdAt = labelledMade;
    t.locale = "en-US";
    t.segments.push_back(segment("seg-1", 0, 3, "one two three"));
    return t;
}

// Speaker S1 (cluster c1) with turns T1 (words 0–2) and T2 (words 2–`end` of
// seg-1) on the microphone.
inline DiarizationRun twoTurnRun(const std::string& id, const std::string& sessionID,
                                 const std::string& transcriptID, std::int64_t end = 3) {
    DiarizationRun run;
    run.id = id;
    run.sessionID = sessionID;
    run.createdAt = labelledMade;
    run.transcriptID = transcriptID;
    SessionSpeaker speaker;
    speaker.id = "S1";
    speaker.ordinal = 1;
    speaker.clusterIDs = {"c1"};
    run.speakers = {speaker};
    run.turns = {speakerTurn("T1", "mic", 0, 2, "S1", "c1", {{"seg-1", 0, 2}}),
                 speakerTurn("T2", "mic", 2, 3, "S1", "c1", {{"seg-1", 2, end}})};
    return run;
}

}  // namespace auren::testsupport
