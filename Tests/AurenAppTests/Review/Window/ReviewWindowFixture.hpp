#pragma once

// A review window over a labelled meeting of 30 turns by three speakers,
// its session on a manual main executor with the scripted engine, its
// player on fake engines playing 150 s with system audio, its boot clock a
// value the test moves and its defaults in a folder of their own. The work
// the session's tasks send off runs on a pool of the rig's, which the rig
// joins before its last pump: a task still waiting for that work when the
// rig goes finishes then, instead of staying queued on the executor the
// session keeps and keeping the session with it.

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>

#include "AurenApp/Review/Window/PlaybackBarView.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenAppTests/Review/TurnList/TurnListFixture.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "AurenAppModelTests/Review/FakePlaybackEngine.hpp"
#include "StoredScreenshot.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// The review's playback bar inside `view`; null without one.
inline PlaybackBarView* playbackBar(const QWidget& view) {
    for (QWidget* child : view.findChildren<QWidget*>()) {
        if (auto* bar = dynamic_cast<PlaybackBarView*>(child)) return bar;
    }
    return nullptr;
}

inline SessionAudioComposition::Playback windowPlayback(double seconds) {
    SessionAudioComposition::Playback playback;
    playback.composition.durationTicks = std::llround(seconds * PlaybackComposition::ticksPerSecond);
    playback.micTrackID = 1;
    playback.systemPlaced = std::vector<SessionAudioComposition::Range>{{0, seconds}};
    return playback;
}

class ReviewWindowRig {
public:
    bool applicationMade = (testApplication(), useFixedLook(), true);
    WorkerPool workers{4, "review-rig"};
    testsupport::SpokenReview meeting;
    testsupport::TemporaryFolder defaultsFolder;
    BootClock::time_point now = BootClock::now();
    SystemEnv env = clockedEnv();
    FakeEngineRecord engines;
    std::shared_ptr<ReviewWindow> window;

    explicit ReviewWindowRig(bool open = true,
                             const std::vector<testsupport::SpokenTurn>& turns = TurnListFixture::turns(),
                             std::vector<TrackDiarization> tracks = {})
        : meeting(turns, std::move(tracks)) {
        meeting.main = std::make_shared<ManualExecutor>(workers);
        if (!open) return;
        meeting.open();
        window = ReviewWindow::make("meeting-1", meeting.session, std::nullopt, services());
    }
    ~ReviewWindowRig() {
        window.reset();
        meeting.main->runUntilIdle();
        workers.shutdown();
        meeting.main->runUntilIdle();
    }

    ReviewWindowServices services() {
        return ReviewWindowServices{
            .env = env,
            .defaults = UserDefaults(defaultsFolder.path(), env),
            .makeEngine = FakePlaybackEngine::factory(engines),
            // Run on the worker pool, where a load may still be running
            // once the rig is gone: it reaches nothing of the rig.
            .makePlayback = [](const std::filesystem::path&, const SessionManifest&,
                               std::stop_token) { return windowPlayback(150); }};
    }
    ReviewSession& session() { return *meeting.session; }

    // Runs the main executor and the event loop until `condition` holds.
    bool pumpUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            meeting.main->runUntilIdle();
            QCoreApplication::processEvents();
            return condition();
        });
    }
    void settle() { meeting.main->runUntilIdle(); }
    bool playerReady() { return pumpUntil([&] { return window->player().state() == ReviewPlayer::State::ready(); }); }
    // Leaves the window and comes back `seconds` later.
    void comeBackAfter(double seconds) {
        window->windowDidResignKey();
        now += std::chrono::duration_cast<BootClock::duration>(std::chrono::duration<double>(seconds));
        window->windowDidBecomeKey();
    }
    // Operations the engine ran of the kind `Kind`.
    template <class Kind>
    int ran() const {
        int count = 0;
        for (const auto& operation : meeting.engine->ran) {
            count += std::holds_alternative<Kind>(operation->kind) ? 1 : 0;
        }
        return count;
    }

private:
    SystemEnv clockedEnv() {
        SystemEnv made;
        made.bootNow = [this] { return now; };
        return made;
    }
};

}  // namespace auren::apptests
