#pragma once

// A finished, speaker-labelled session for the tests of saving review word
// edits and fix reverts: real transcript revisions, speaker files and
// journal, read back the way the review window and post-processing read them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Finishing/PostProcessing/WordFixes/WordFixFixtures.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

inline const Date reviewMade = dateFromUnixSeconds(1'700'000'000);
inline const Date reviewNow = dateFromUnixSeconds(1'700'000'600);

// A microphone segment whose words are timed one after another.
inline TranscriptSegment reviewSegment(std::string id, const std::string& text, double start = 0) {
    TranscriptSegment made = WordFixFixtures::timedSegment(std::move(id), text, start);
    made.track = "mic";
    return made;
}

inline Transcript reviewRevision(std::string id, std::vector<TranscriptSegment> segments,
                                 std::optional<std::string> fixedFrom = std::nullopt) {
    Transcript made = WordFixFixtures::transcriptOf(std::move(segments), std::move(id));
    made.createdAt = reviewMade;
    made.fixedFrom = std::move(fixedFrom);
    return made;
}

// One speaker turn over words first..<end of segment "seg-1".
struct ReviewTurn {
    std::string id;
    std::string speaker;
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// A finished session with its transcripts and a head run over them.
class EditedSession {
public:
    // `revisions` saved in order, the last one current.
    explicit EditedSession(const std::vector<Transcript>& revisions) {
        const auto archive = SessionArchive::create(root_.path(), {.name = "Standup",
                                                                   .source = AudioSource::microphone,
                                                                   .locale = "en-US",
                                                                   .backend = SpeechBackend::speech,
                                                                   .env = testsupport::testEnv()});
        for (const auto& revision : revisions) archive->saveTranscript(revision, false);
        session_ = archive->directory();
        id_ = archive->id();
        archive->finish(ArchiveStatus::complete, false);
    }

    const std::filesystem::path& session() const noexcept { return session_; }

    // Run `runID` over `transcriptID`, its turns on seg-1 by speakers S1 and
    // S2, named by the head.
    DiarizationRun label(const std::string& runID, const std::string& transcriptID,
                         const std::vector<ReviewTurn>& turns) const {
        DiarizationRun run;
        run.id = runID;
        run.sessionID = id_;
        run.createdAt = reviewMade;
        run.transcriptID = transcriptID;
        for (const std::string speakerID : {"S1", "S2"}) {
            SessionSpeaker speaker;
            speaker.id = speakerID;
            speaker.ordinal = speakerID == "S1" ? 1 : 2;
            speaker.clusterIDs = {"c-" + speakerID};
            run.speakers.push_back(speaker);
        }
        for (const auto& turn : turns) {
            run.turns.push_back(speakerTurn(turn.id, "mic", 0.3 * static_cast<double>(turn.first),
                                            0.3 * static_cast<double>(turn.end), turn.speaker, "c-" + turn.speaker,
                                            {{"seg-1", turn.first, turn.end}}));
        }
        SessionSpeakerStore::writeRun(run, session_, testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, reviewMade}, session_, testsupport::testEnv());
        return run;
    }

    std::string current() const { return SessionFiles::currentTranscript(session_, testsupport::testEnv()).value().id; }
    Transcript transcript(const std::string& id) const { return SessionFiles::transcript(id, session_, testsupport::testEnv()); }
    std::string headRun() const {
        return SessionSpeakerStore::readHead(session_, testsupport::testEnv()).value().runID;
    }
    DiarizationRun run(const std::string& id) const {
        return SessionSpeakerStore::readRun(id, session_, testsupport::testEnv());
    }

    // The journal's events as kind and details, in order.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events() const {
        std::vector<std::pair<std::string, std::map<std::string, std::string>>> found;
        for (const auto& event : SessionArchive::readEvents(session_, testsupport::testEnv()).events) {
            found.emplace_back(event.kind, event.details);
        }
        return found;
    }

    // Every file of the session with its bytes, lock files aside: what a
    // refusal must leave alone.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(session_)) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
            found[std::filesystem::relative(entry.path(), session_).string()] = readFile(entry.path());
        }
        return found;
    }

    void appendEvent(const std::string& kind, const std::map<std::string, std::string>& details) const {
        const auto lease = SessionArchive::acquireProcessingLease(session_, std::chrono::seconds(1),
                                                                  testsupport::testEnv());
        SessionArchive::withMaintenanceArchive(session_, *lease, [&](const std::shared_ptr<SessionArchive>& archive) {
            archive->recordEvent(kind, details);
            return 0;
        }, testsupport::testEnv());
        lease->release();
    }

private:
    TemporaryFolder root_;
    std::filesystem::path session_;
    std::string id_;
};

}  // namespace auren::testsupport
