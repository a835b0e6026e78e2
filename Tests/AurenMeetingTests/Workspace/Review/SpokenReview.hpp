#pragma once

// A labelled meeting written turn by turn, read with ReviewSession::load and
// opened as a review on a manual main executor with the scripted engine.
// Each turn gets a segment of its own ("seg-<turn id>") whose words are
// spread evenly from the turn's start to its end.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/ScriptedReviewEngine.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

struct SpokenTurn {
    std::string id;
    std::string track = "mic";
    double start = 0;
    double end = 0;
    std::optional<std::string> speakerID;  // none: a turn of no speaker
    std::string words;                     // separated by single spaces; may be empty
    double score = 1.0;                    // below 0.6 the speaker is uncertain
    bool overlap = false;                  // someone else talks meanwhile
};

inline TranscriptSegment spokenTurnSegment(const SpokenTurn& turn) {
    std::vector<SpokenWord> words;
    std::istringstream split(turn.words);
    for (std::string word; split >> word;) words.push_back({word, 0});
    const double last = turn.end - 0.3;
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i].start = words.size() == 1 ? turn.start
                                           : turn.start + (last - turn.start) * static_cast<double>(i) /
                                                              static_cast<double>(words.size() - 1);
    }
    return spokenSegment("seg-" + turn.id, turn.track, words);
}

inline Transcript spokenTranscript(const std::vector<SpokenTurn>& turns) {
    Transcript transcript;
    transcript.id = "TR1";
    transcript.createdAt = labelledSessionMade;
    transcript.locale = "en-US";
    for (const SpokenTurn& turn : turns) transcript.segments.push_back(spokenTurnSegment(turn));
    return transcript;
}

// Run R1 over spokenTranscript(turns), with `tracks` as its tracks.
inline DiarizationRun spokenRun(const std::string& sessionID, const std::vector<SpokenTurn>& turns,
                                std::vector<TrackDiarization> tracks = {}) {
    DiarizationRun run;
    run.id = "R1";
    run.sessionID = sessionID;
    run.createdAt = labelledSessionMade;
    run.transcriptID = "TR1";
    run.engine = DiarizationEngineInfo{};
    run.engine->embeddingModel = EmbeddingModelID{"mfcc", "1"};
    run.tracks = std::move(tracks);
    for (const SpokenTurn& turn : turns) {
        const std::int64_t count = static_cast<std::int64_t>(spokenTurnSegment(turn).words.size());
        std::optional<std::string> cluster;
        if (turn.speakerID) {
            cluster = "c" + *turn.speakerID;
            bool known = false;
            for (const auto& s : run.speakers) known = known || s.id == *turn.speakerID;
            if (!known) {
                SessionSpeaker speaker;
                speaker.id = *turn.speakerID;
                speaker.ordinal = static_cast<std::int64_t>(run.speakers.size()) + 1;
                speaker.clusterIDs = {*cluster};
                run.speakers.push_back(speaker);
            }
        } else {
            cluster = "c-none";
        }
        SpeakerTurn made = speakerTurn(turn.id, turn.track, turn.start, turn.end, turn.speakerID, cluster,
                                       {{"seg-" + turn.id, 0, count}}, turn.score);
        made.overlap = turn.overlap;
        if (turn.overlap) made.otherClusters = {"c-other"};
        run.turns.push_back(std::move(made));
    }
    return run;
}

class SpokenReview {
public:
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<ScriptedReviewEngine> engine = ScriptedReviewEngine::make();
    std::shared_ptr<ReviewSession> session;

    explicit SpokenReview(const std::vector<SpokenTurn>& turns, std::vector<TrackDiarization> tracks = {})
        : meeting_(spokenTranscript(turns)) {
        meeting_.label(spokenRun(meeting_.id(), turns, std::move(tracks)));
    }

    LabelledSession& meeting() { return meeting_; }

    // meeting.json with this mode.
    void setMode(MeetingMode mode) {
        const SessionManifest manifest = SessionArchive::readManifest(meeting_.session(), testsupport::testEnv());
        MeetingInfo info = MeetingInfo::inferred(meeting_.id(), AudioSource::microphoneAndSystem, manifest.createdAt);
        info.mode = mode;
        AtomicFile::writeJSON(nlohmann::json(info), SessionPaths::meetingInfo(meeting_.session()), 0600,
                              testsupport::testEnv());
    }

    // Adds people (without samples) to the people store the meeting is read with.
    void remember(const std::map<std::string, std::string>& people) {
        SpeakerProfileStore(store_.path(), testsupport::testEnv()).update([&](SpeakerProfileDatabase& database) {
            for (const auto& [id, name] : people) {
                database.profiles.push_back(samplePerson(id, name, {}, labelledSessionMade));
            }
        });
    }

    // Opens the review of what load reads with the people store; `people`:
    // the session holds that store.
    ReviewSession& open(bool people = false, std::shared_ptr<MaintenanceLauncher> maintenance = nullptr) {
        meeting_.close();
        const SpeakerProfileStore store(store_.path(), testsupport::testEnv());
        ReviewSession::Services services{.main = main, .engine = engine, .timer = timer,
                                         .session = meeting_.session(), .env = SystemEnv::host()};
        if (people) services.profiles = store;
        services.maintenance = std::move(maintenance);
        services.analyseVoices = false;
        services.wordChecksReader = wordChecksReader;
        session = ReviewSession::make(std::move(services), ReviewReading::load(meeting_.session(), store, testsupport::testEnv()));
        return *session;
    }

    // The reader of the word checks open gives the session; none: the usual one.
    ReviewSession::WordChecksReader wordChecksReader;

private:
    LabelledSession meeting_;
    TemporaryFolder store_;
};

}  // namespace auren::testsupport
