#pragma once

// A review of a meeting labelled with R1 (T1 and T3 on the microphone, T2 on
// the system track, each 3.3 s, both tracks labelled by diarization), opened
// with the real queue engine and a scripted voice extractor on a manual main
// executor with its own workers and a manual clock. Operations are handed to
// a scripted runner, the engine's.

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ProcessLogSink.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/ReviewOpening.hpp"
#include "Support/ScriptedReviewRunner.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestGate.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::testsupport {

// The messages of the lines of one category logged on any thread.
class CategorySink final : public ProcessLogSink {
public:
    explicit CategorySink(std::string category) : category_(std::move(category)) {}
    void write(const LogLine& line) noexcept override {
        if (line.category != category_) return;
        const std::lock_guard lock(mutex_);
        messages_.push_back(line.message);
    }
    std::vector<std::string> messages() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    const std::string category_;
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// An extractor answering each track from a script: a failure sentence (an
// io error), else one embedding per turn asked, the vector the script gives
// the turn (a default one otherwise). A track may first wait at a gate.
struct ScriptedVoiceExtractor final : VoiceSampleExtractor {
    std::map<std::string, std::string> failures;                  // track -> sentence
    std::map<std::string, std::shared_ptr<TestGate>> gates;       // track -> gate
    std::map<std::string, std::vector<float>> vectors;            // turn id -> vector
    std::atomic<int> calls{0};

    std::vector<TurnEmbedding> turnEmbeddings(const std::filesystem::path&, const std::string& track,
                                              const std::vector<TurnRef>& turns, std::stop_token) override {
        ++calls;
        if (const auto gate = gates.find(track); gate != gates.end()) gate->second->wait();
        if (const auto failure = failures.find(track); failure != failures.end()) {
            throw AurenError::io(failure->second);
        }
        std::vector<TurnEmbedding> embeddings;
        for (const TurnRef& turn : turns) {
            const auto given = vectors.find(turn.id);
            const std::vector<float> values = given != vectors.end() ? given->second : std::vector<float>{1, 0, 0};
            embeddings.push_back({turn.id, turn.end - turn.start, FloatVector{values}});
        }
        return embeddings;
    }
};

class VoiceReview {
public:
    LabelledSession meeting;
    WorkerPool workers{2, "review-voices-test"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<ScriptedReviewRunner> runner = ScriptedReviewRunner::make();
    std::shared_ptr<ReviewQueueEngine> engine = ReviewQueueEngine::make(runner->reviewRunner());
    std::shared_ptr<ScriptedVoiceExtractor> extractor = std::make_shared<ScriptedVoiceExtractor>();
    TemporaryFolder people;
    TemporaryFolder defaults;
    std::shared_ptr<ReviewSession> session;
    int changes = 0;

    // `turnSpeakers`: the speakers of T1, T2 and T3.
    explicit VoiceReview(const std::array<std::string, 3>& turnSpeakers = {"S1", "S2", "S1"}) {
        DiarizationRun run = threeTurnRun(meeting.id(), labelledSessionMade, turnSpeakers);
        run.tracks = {TrackDiarization{"mic", TrackPolicy::diarized(), {}, {}},
                      TrackDiarization{"system", TrackPolicy::diarized(), {}, {}}};
        meeting.label(run);
    }

    SpeakerProfileStore store() const { return SpeakerProfileStore(people.path(), testsupport::testEnv()); }
    PendingVoiceSamples pending() const { return PendingVoiceSamples{UserDefaults(defaults / "config", testsupport::testEnv())}; }

    // The services a review is opened with: a people store knowing P1 "Ann"
    // and P2 "Bo" when `withPeople`, the pending-samples record, the
    // extractor, a sample delay of 1.5 s.
    ReviewSession::Services services(bool withPeople = true) {
        store().update([](SpeakerProfileDatabase& database) {
            if (!database.profiles.empty()) return;
            database.profiles.push_back(samplePerson("P1", "Ann", {}, labelledSessionMade));
            database.profiles.push_back(samplePerson("P2", "Bo", {}, labelledSessionMade));
        });
        ReviewSession::Services made{
            .main = main, .engine = engine, .timer = timer, .session = meeting.session(), .env = SystemEnv::host()};
        if (withPeople) made.profiles = store();
        made.baseExtractor = extractor;
        made.pendingVoices = pending();
        return made;
    }

    // Opens the review (which starts the voice pass); false when it failed.
    bool open(ReviewSession::Services with) {
        meeting.close();
        session = openedReviewOrNone(main, {.services = std::move(with)});
        if (!session) return false;
        session->setOnChange([this] { ++changes; });
        return true;
    }
    bool open() { return open(services()); }

    ReviewSession::State& state() { return session->state(); }

    ReviewEditQueue& editQueue() { return session->editQueue(); }
    // Pumps the main executor until `done` (false after 30 s).
    template <class Done>
    bool pumpUntil(Done done) {
        return waitUntil([&] {
            main->runUntilIdle();
            return done();
        });
    }
    // Pumps until the voice pass has ended.
    bool passEnded() {
        return pumpUntil([&] { return !state().voiceAnalysis.isRunning(); });
    }
    // Owes Ann (P1) the sample of batch "B1", lets the sync's delay pass and
    // pumps until the sync has ended.
    bool syncAnnsSample() {
        session->sampleSync().owe({"P1"}, true, 0, "B1");
        timer->advance(std::chrono::milliseconds(1500));
        return pumpUntil([&] {
            const ReviewVoiceSamples& samples = session->sampleSync().samples();
            return !samples.owed() && !samples.run();
        });
    }
    // The person `id` of the people store; none when it holds no such person.
    std::optional<SpeakerProfile> person(const std::string& id) const {
        const SpeakerProfileDatabase people = store().load();
        const auto found = std::find_if(people.profiles.begin(), people.profiles.end(),
                                        [&](const SpeakerProfile& profile) { return profile.id == id; });
        if (found == people.profiles.end()) return std::nullopt;
        return *found;
    }
    std::string logPrefix() const { return "Session " + meeting.id() + ": "; }
};

}  // namespace auren::testsupport
