#pragma once

// A recorded meeting for the speaker labelling tests (real CAF chunks of a
// microphone and, unless asked otherwise, a system track, a transcript on
// both), the recordings a suite makes once and copies for each test, a
// diarizer that answers from a script, and one labelling run over it with
// its journal, recorder and the progress it reported.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

// One stage outcome without its time, as the tests compare them.
struct StageLine {
    std::string stage;
    std::string result;
    std::optional<std::string> message;

    bool operator==(const StageLine&) const = default;
    friend void PrintTo(const StageLine& line, std::ostream* out) {
        *out << line.stage << "/" << line.result << "/" << line.message.value_or("-");
    }
};

// A diarizer that records what it was asked, runs `during` inside each
// request, then fails with `error` or answers two speakers taking turns of
// a second over two seconds.
class ScriptedDiarizer final : public SpeakerDiarizer {
public:
    DiarizationEngineInfo info = FakeDiarizer::fakeInfo();
    std::function<void(const DiarizationRequest&, const Progress&)> during;
    std::optional<AurenError> error;
    std::vector<std::string> tracks;
    std::vector<std::filesystem::path> audio;  // the requests' files that were on disk
    std::vector<std::optional<SpeakerCountHint>> hints;

    DiarizationEngineInfo engineInfo() override { return info; }

    DiarizerOutput diarize(const DiarizationRequest& request, const Progress& progress,
                           std::stop_token stop) override {
        tracks.push_back(request.track);
        if (std::filesystem::exists(request.audio)) audio.push_back(request.audio);
        hints.push_back(request.speakers);
        if (during) during(request, progress);
        if (stop.stop_requested()) throw CancellationError();
        if (error) throw *error;
        return FakeDiarizer::alternating({"A", "B"}, 1.0, 2.0, 8);
    }
};

// Free bytes that a test sets, counting the questions; or a failure to measure.
struct CountingFreeSpace final : FreeSpaceProvider {
    std::int64_t bytes;
    bool throws;
    mutable std::int64_t asked = 0;

    CountingFreeSpace(std::int64_t bytes, bool throws) : bytes(bytes), throws(throws) {}
    std::int64_t availableBytes(const std::filesystem::path&) const override {
        ++asked;
        if (throws) throw AurenError::io("The volume cannot be measured.");
        return bytes;
    }
};

inline std::vector<float> labellingTone(std::int64_t count, double hertz) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.2F * static_cast<float>(std::sin(2 * 3.141592653589793 * hertz * static_cast<double>(i) / 16000));
    }
    return samples;
}

// A finished two-second recording with words on each recorded track.
class LabelSession {
public:
    explicit LabelSession(bool withSystem = true) {
        const auto archive = SessionArchive::create(root_.path(), {.name = "Standup",
                                                                   .source = AudioSource::microphoneAndSystem,
                                                                   .locale = "en-US",
                                                                   .backend = SpeechBackend::speech,
                                                                   .env = testsupport::testEnv()});
        session_ = archive->directory();
        AudioChunkWriter writer(archive, 30, true);
        writer.append(CapturedAudio{"mic", PCMFrame(labellingTone(32000, 440), 16000, 1, 0)});
        if (withSystem) writer.append(CapturedAudio{"system", PCMFrame(labellingTone(32000, 660), 16000, 1, 0)});
        writer.finish();
        transcript.id = "R1";
        transcript.createdAt = labelledMade();
        transcript.locale = "en-US";
        transcript.segments.push_back(spokenSegment("m1", "mic", {{"hello", 0.1}, {"there", 0.5}, {"friend", 1.2}}));
        if (withSystem) {
            transcript.segments.push_back(spokenSegment("s1", "system", {{"good", 0.3}, {"morning", 0.9}, {"all", 1.5}}));
        }
        archive->saveTranscript(transcript, false);
        archive->finish("complete", false);
        manifest = SessionArchive::readManifest(session_, testsupport::testEnv());
    }

    // A copy of `other` as it is now: its session folder and its people
    // store, in folders of their own.
    explicit LabelSession(const LabelSession& other)
        : transcript(other.transcript),
          manifest(other.manifest),
          session_(copySession(other.session_, root_.path())) {
        std::filesystem::copy(other.people_.path(), people_.path(), std::filesystem::copy_options::recursive);
    }
    LabelSession& operator=(const LabelSession&) = delete;

    static Date labelledMade() { return dateFromUnixSeconds(1'700'000'000); }

    const std::filesystem::path& session() const { return session_; }

    void writeMeetingInfo(const MeetingInfo& info) const {
        AtomicFile::write(AurenJSON::encode(info, false), session() / "meeting.json", 0600, testsupport::testEnv());
    }
    void writeMeeting(MeetingMode mode, bool othersInRoom) const {
        MeetingInfo info = MeetingInfo::inferred(manifest.id, manifest.source, labelledMade());
        info.mode = mode;
        info.othersInRoom = othersInRoom;
        writeMeetingInfo(info);
    }

    std::optional<std::string> headRunID() const {
        const auto head = SessionSpeakerStore::readHead(session(), testsupport::testEnv());
        return head ? std::optional(head->runID) : std::nullopt;
    }

    // A people store of its own, empty until something writes it.
    std::shared_ptr<const SpeakerProfileStore> peopleStore() const {
        return std::make_shared<SpeakerProfileStore>(people_.path() / "Speakers", testsupport::testEnv());
    }

    void markAudioDeleted() const {
        AudioDeletedRecord deleted;
        deleted.sessionID = manifest.id;
        deleted.chunkCount = static_cast<std::int64_t>(manifest.chunks.size());
        AtomicFile::writeJSON(nlohmann::json(deleted), SessionPaths::audioDeleted(session()), 0600,
                              testsupport::testEnv());
    }

    // Labels the meeting once (diarized, no people store) and returns the run.
    std::string labelOnce();
    // Labels once, then names the first speaker as the user would.
    void labelAndEdit();
    // Appends a rename of the head run's first speaker to the edit journal.
    void editHead() const {
        const std::string runID = *headRunID();
        const DiarizationRun run = SessionSpeakerStore::readRun(runID, session(), testsupport::testEnv());
        SpeakerEdit edit;
        edit.id = "E1";
        edit.baseRunID = runID;
        edit.at = labelledMade();
        edit.source = "cli";
        edit.action = SpeakerEditAction{SpeakerEditAction::Rename{run.speakers.front().id, "Ada"}};
        SessionSpeakerStore::appendEdits({edit}, session(), testsupport::testEnv());
    }

    Transcript transcript;
    SessionManifest manifest;

private:
    // First, as the session path is made in it.
    TemporaryFolder root_;
    std::filesystem::path session_;
    TemporaryFolder people_;
};

// The record a run's journal starts from: this session, running.
inline PostProcessingRecord firstLabellingRecord(const LabelSession& session) {
    PostProcessingRecord record;
    record.sessionID = session.manifest.id;
    record.state = PostProcessingState::running;
    return record;
}

// One labelling of a LabelSession with a journal writing postprocess.json;
// the run takes its clocks and file steps from `env`, which must outlive it.
class Labelling {
public:
    Labelling(const LabelSession& session, std::shared_ptr<SpeakerDiarizer> diarizer, PostProcessingOptions options,
              std::shared_ptr<const SpeakerProfileStore> profiles = nullptr,
              std::shared_ptr<const FreeSpaceProvider> freeSpace =
                  std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
              const SystemEnv& env = SystemEnv::host())
        : session_(session),
          journal_(std::make_shared<ProcessingJournal>(session.session(), firstLabellingRecord(session),
                                                       [this](const PostProcessingProgress& report) {
                                                           const std::lock_guard lock(mutex_);
                                                           reports_.push_back(report);
                                                       },
                                                       ProcessingJournal::Effects::live(testsupport::testEnv()))),
          recorder_(journal_),
          processor_({.diarizer = std::move(diarizer),
                      .freeSpace = std::move(freeSpace),
                      .profiles = std::move(profiles),
                      .workers = WorkerPool::current(),
                      .env = env},
                     std::move(options)) {}

    SpeakerResult label(std::stop_token stop = {}) {
        return processor_.labelSpeakers(session_.session(), session_.manifest, session_.transcript, recorder_, stop);
    }

    const MeetingPostProcessor& processor() const { return processor_; }
    StageRecorder& recorder() { return recorder_; }

    std::vector<StageLine> outcomes() const {
        std::vector<StageLine> lines;
        for (const StageOutcome& outcome : recorder_.outcomes()) {
            lines.push_back({outcome.stage.rawValue, outcome.result.rawValue, outcome.message});
        }
        return lines;
    }
    std::vector<std::string> stageNames() const {
        std::vector<std::string> names;
        for (const StageOutcome& outcome : recorder_.outcomes()) names.push_back(outcome.stage.rawValue);
        return names;
    }
    std::vector<PostProcessingProgress> reports() const {
        const std::lock_guard lock(mutex_);
        return reports_;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const PostProcessingProgress& report : reports()) texts.push_back(report.message);
        return texts;
    }

private:
    const LabelSession& session_;
    mutable std::mutex mutex_;
    std::vector<PostProcessingProgress> reports_;
    std::shared_ptr<ProcessingJournal> journal_;
    StageRecorder recorder_;
    MeetingPostProcessor processor_;
};

inline std::string LabelSession::labelOnce() {
    Labelling run(*this, std::make_shared<ScriptedDiarizer>(), {});
    return *run.label().runID;
}

inline void LabelSession::labelAndEdit() {
    labelOnce();
    editHead();
}

// The recordings of one suite, each made when first asked for; the tests
// copy them (LabelSession's copy) instead of recording and labelling again.
class LabelRecordings {
public:
    const LabelSession& twoTracks() { return made(twoTracks_, [] { return std::make_unique<LabelSession>(); }); }
    const LabelSession& microphoneOnly() {
        return made(microphoneOnly_, [] { return std::make_unique<LabelSession>(false); });
    }
    // The two tracks labelled once, without meeting.json.
    const LabelSession& labelled() {
        return made(labelled_, [this] {
            auto session = std::make_unique<LabelSession>(twoTracks());
            session->labelOnce();
            return session;
        });
    }
    // The two tracks with meeting.json of a call with others in the room,
    // labelled once.
    const LabelSession& labelledCall() {
        return made(labelledCall_, [this] {
            auto session = std::make_unique<LabelSession>(twoTracks());
            session->writeMeeting(MeetingMode::call, true);
            session->labelOnce();
            return session;
        });
    }

private:
    template <class Make>
    static const LabelSession& made(std::unique_ptr<LabelSession>& slot, Make make) {
        if (!slot) slot = make();
        return *slot;
    }

    std::unique_ptr<LabelSession> twoTracks_;
    std::unique_ptr<LabelSession> microphoneOnly_;
    std::unique_ptr<LabelSession> labelled_;
    std::unique_ptr<LabelSession> labelledCall_;
};

// A suite whose tests copy the recordings of LabelRecordings, made at most
// once for the whole suite and removed after it.
class LabelSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { recordings_ = std::make_unique<LabelRecordings>(); }
    static void TearDownTestSuite() { recordings_.reset(); }
    static LabelRecordings& recordings() { return *recordings_; }

private:
    static inline std::unique_ptr<LabelRecordings> recordings_;
};

}  // namespace auren::testsupport
