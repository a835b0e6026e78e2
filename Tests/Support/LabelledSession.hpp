#pragma once

// A recorded meeting with speaker labels, every file written by the session
// archive and the session speaker store as a real recording and labelling
// would: the transcript, the diarization run, the head naming it, the edit
// journal and the voice matches. Shared by the tests of the speaker and
// people commands and of the meeting's speaker services.
//
// The meeting's records: transcript TR1 of three four-word segments, seg-1
// on the microphone (0–3 s), seg-2 on the system track (10–13 s) and seg-3
// on the microphone (20–23 s), and run R1 with one turn on each (T1, T2, T3),
// embedded with the model "mfcc" 1.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenCore/People/SpeakerMatch.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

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
    SessionSpeakerStore::writeRun(run, session, testsupport::testEnv());
    SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, made}, session, testsupport::testEnv());
}


// When the meeting's records were made.
inline const Date labelledSessionMade = dateFromUnixSeconds(1'700'000'000);

// The meeting "Standup" (microphone and system audio, en-US) made by the
// session archive in a temporary folder, with `transcript` saved as its
// current revision. The archive stays open, as while the recorder records,
// until `close()`.
class LabelledSession {
public:
    explicit LabelledSession(const Transcript& transcript = threeSegmentTranscript(labelledSessionMade))
        : LabelledSession(std::filesystem::path(), transcript) {}
    // The same in `folder` instead of a fresh one.
    explicit LabelledSession(const std::filesystem::path& folder,
                             const Transcript& transcript = threeSegmentTranscript(labelledSessionMade))
        : archive_(SessionArchive::create(folder.empty() ? root_.path() : folder,
                                          {.name = "Standup",
                                           .source = AudioSource::microphoneAndSystem,
                                           .locale = "en-US",
                                           .backend = SpeechBackend::speech,
                                           .env = testsupport::testEnv()})),
          session_(archive_->directory()),
          id_(archive_->id()) {
        archive_->saveTranscript(transcript, false);
    }

    const std::filesystem::path& session() const noexcept { return session_; }
    const std::string& id() const noexcept { return id_; }
    const std::shared_ptr<SessionArchive>& archive() const noexcept { return archive_; }

    // Finishes the recording and releases the writer lock.
    void close() {
        if (archive_) archive_->finish("complete", false);
        archive_.reset();
    }

    // Stores `run` and makes it the head.
    void label(const DiarizationRun& run) const { writeHeadRun(run, session_, labelledSessionMade); }
    // Labels the meeting with run R1 (see threeTurnRun); the run stored.
    DiarizationRun label(const std::array<std::string, 3>& turnSpeakers, std::int64_t firstSpanEnd = 4) const {
        DiarizationRun run = threeTurnRun(id_, labelledSessionMade, turnSpeakers, firstSpanEnd);
        label(run);
        return run;
    }

    // Appends command-line edits of R1 in one write, with `batch` as their
    // batch id; they are numbered E1, E2, ... over all calls. Their ids.
    std::vector<std::string> journal(const std::vector<SpeakerEditAction>& actions,
                                     std::optional<std::string> batch = std::nullopt) {
        std::vector<SpeakerEdit> edits;
        std::vector<std::string> ids;
        for (const auto& action : actions) {
            SpeakerEdit edit = cliEdit("E" + std::to_string(++journaled_), action, labelledSessionMade);
            edit.batchID = batch;
            ids.push_back(edit.id);
            edits.push_back(std::move(edit));
        }
        SessionSpeakerStore::appendEdits(edits, session_, testsupport::testEnv());
        return ids;
    }
    // How many edits `journal` appended.
    int journaled() const noexcept { return journaled_; }
    // Appends a whole line that is no edit: read past and counted as unreadable.
    void appendUnreadableLine(const std::string& line) const {
        std::ofstream(SessionPaths::edits(session_), std::ios::app) << line << "\n";
    }
    // Appends the start of an edit without its line end, as a write cut off would leave it.
    void tearJournal() const { std::ofstream(SessionPaths::edits(session_), std::ios::app) << "{\"id\":\"cut"; }

    // Saves the voice matches of run `runID` against the people.
    void recognize(std::vector<SpeakerMatch> matches, const std::string& runID = "R1") const {
        RecognitionResult result;
        result.runID = runID;
        result.createdAt = labelledSessionMade;
        result.embeddingModel = EmbeddingModelID{"mfcc", "1"};
        result.thresholds = RecognitionThresholds{0.35, 0.05, 0.5, 8};
        result.matches = std::move(matches);
        SessionSpeakerStore::writeRecognition(result, session_, testsupport::testEnv());
    }

private:
    TemporaryFolder root_;  // unused when a folder is given
    std::shared_ptr<SessionArchive> archive_;
    std::filesystem::path session_;
    std::string id_;
    int journaled_ = 0;
};

}  // namespace auren::testsupport
