#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/RecordBuilders.hpp"

// The recorded meeting the people tests label: transcript TR1 of three
// four-word segments, seg-1 on the microphone (0–3 s), seg-2 on the system
// track (10–13 s) and seg-3 on the microphone (20–23 s), and run R1 with one
// turn on each (T1, T2, T3), embedded with the model "mfcc" 1.
namespace auren::testsupport {

inline Transcript threeSegmentTranscript(Date made) {
    Transcript t;
    t.id = "TR1";
    t.createdAt = made;
    t.locale = "en-US";
    t.segments = {
        spokenSegment("seg-1", "mic", {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}}),
        spokenSegment("seg-2", "system", {{"e", 10}, {"f", 11}, {"g", 12}, {"h", 13}}),
        spokenSegment("seg-3", "mic", {{"i", 20}, {"j", 21}, {"k", 22}, {"l", 23}}),
    };
    return t;
}

// Run R1 over TR1: T1, T2 and T3 spoken by `turnSpeakers` (cluster "c" and
// the speaker's id), the speakers numbered in the order they first speak.
// T1's span ends at word `firstSpanEnd` of seg-1.
inline DiarizationRun threeTurnRun(const std::string& sessionID, Date made,
                                   const std::array<std::string, 3>& turnSpeakers, std::int64_t firstSpanEnd = 4) {
    DiarizationRun r;
    r.id = "R1";
    r.sessionID = sessionID;
    r.createdAt = made;
    r.transcriptID = "TR1";
    r.engine = DiarizationEngineInfo{};
    r.engine->embeddingModel = EmbeddingModelID{"mfcc", "1"};
    for (const std::string& speakerID : turnSpeakers) {
        bool known = false;
        for (const auto& s : r.speakers) known = known || s.id == speakerID;
        if (known) continue;
        SessionSpeaker speaker;
        speaker.id = speakerID;
        speaker.ordinal = static_cast<std::int64_t>(r.speakers.size()) + 1;
        speaker.clusterIDs = {"c" + speakerID};
        r.speakers.push_back(speaker);
    }
    const auto& s = turnSpeakers;
    r.turns = {speakerTurn("T1", "mic", 0, 3.3, s[0], "c" + s[0], {{"seg-1", 0, firstSpanEnd}}),
               speakerTurn("T2", "system", 10, 13.3, s[1], "c" + s[1], {{"seg-2", 0, 4}}),
               speakerTurn("T3", "mic", 20, 23.3, s[2], "c" + s[2], {{"seg-3", 0, 4}})};
    return r;
}

// An edit of run R1 made at `made` from the command line.
inline SpeakerEdit cliEdit(std::string id, SpeakerEditAction action, Date made) {
    SpeakerEdit edit;
    edit.id = std::move(id);
    edit.baseRunID = "R1";
    edit.at = made;
    edit.source = "cli";
    edit.action = std::move(action);
    return edit;
}

// A person made at `made`, with recognition on; the model "mfcc" 1 only
// when it has samples.
inline SpeakerProfile samplePerson(const std::string& id, const std::string& name,
                                   std::vector<VoiceprintSample> samples, Date made, bool isSelf = false) {
    const std::optional<EmbeddingModelID> model =
        samples.empty() ? std::nullopt : std::optional<EmbeddingModelID>(EmbeddingModelID{"mfcc", "1"});
    return SpeakerProfile(id, name, made, std::nullopt, isSelf, model, true, std::move(samples));
}

// A 25-second sample of the meeting `sessionID` ("Standup") learned from
// `speakers` on an earlier state of R1's labels.
inline VoiceprintSample staleSample(std::string sampleID, std::string sessionID, std::vector<std::string> speakers,
                                    Date made) {
    VoiceprintSample s;
    s.id = std::move(sampleID);
    s.sessionID = std::move(sessionID);
    s.sessionName = "Standup";
    s.speakerIDs = std::move(speakers);
    s.speechSeconds = 25;
    s.embedding = FloatVector{{1, 0}};
    s.addedAt = made;
    s.generation = "R1:0";
    s.inputDigest = "venroll1:old";
    return s;
}

// Writes `run` and makes it the head.
inline void writeHeadRun(const DiarizationRun& run, const std::filesystem::path& session, Date made) {
    SessionSpeakerStore::writeRun(run, session);
    SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, made}, session);
}

}  // namespace auren::testsupport
