/*
 * Exercises the meeting controller from the launch of a recorder to its end, with a recording
 * launcher, a manual clock and a main executor that runs when the test pumps it. `Fixture` joins
 * these to the controller and collects the changes, effects and saved recorder lists it reports.
 * No recorder program runs: the tests play its part by holding the session's lock, writing status
 * files and calling the launcher's exit handler. The controller learns of a status by polling, so
 * a test writes it first, then polls, and then looks at the state. Later tests leave sessions or
 * remembered processes in place beforehand and check what the controller finds at start-up or when
 * a new start is asked for.
 */
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "Support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "ControlTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MeetingControllerTests {

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

// A process that is sure to be running during the test, used wherever a status or a launch has to
// name a live recorder.
const std::int32_t self = static_cast<std::int32_t>(::getpid());

// A launcher that records what it was asked, and what the vocabulary file
// it was handed held at that moment.
class RecordingLauncher final : public RecorderLauncher {
public:
    struct Call {
        MeetingStartSettings settings;
        std::string sessionID;
        fs::path root;
        std::optional<fs::path> vocabularyFile;
        std::optional<std::string> vocabulary;  // the file's bytes at the launch
        mode_t mode = 0;
    };

    std::optional<std::int32_t> launch(const MeetingStartSettings& settings, const std::string& sessionID,
                                       const fs::path& root, const std::optional<fs::path>& vocabularyFile) override {
        Call call{settings, sessionID, root, vocabularyFile, std::nullopt, 0};
        // Read during the call because the controller removes the file when the launch fails or
        // the first status arrives; afterwards its content and mode could no longer be checked.
        if (vocabularyFile && fs::exists(*vocabularyFile)) {
            call.vocabulary = readFile(*vocabularyFile);
            call.mode = permissionsOf(*vocabularyFile);
        }
        // Recorded before the failure is thrown, so a test can also see what a failed launch was
        // given.
        calls.push_back(call);
        if (failure) throw *failure;
        return pid;
    }

    bool terminate(const std::string& sessionID) override {
        terminated.push_back(sessionID);
        return terminateAnswer;
    }

    std::vector<Call> calls;
    std::vector<std::string> terminated;
    std::optional<AurenError> failure;
    // None unless a test sets it, in which case the controller learns no process id and remembers
    // no recorder for later runs.
    std::optional<std::int32_t> pid;
    // False plays a child that could not be ended, which makes the controller announce the failed
    // stop.
    bool terminateAnswer = true;
};

// Free bytes the test chooses; none: the measurement fails.
struct ChosenFreeSpace final : FreeSpaceProvider {
    // Ample by default, so tests about other things pass the disk check.
    std::optional<std::int64_t> bytes = 500'000'000'000;
    std::int64_t availableBytes(const fs::path&) const override {
        if (!bytes) throw AurenError::io("Cannot measure the free space.");
        return *bytes;
    }
};

// Waits for answers on the pool until the test answers them: each wait is
// listed, and `release` lets the oldest one end.
class HeldAnswers {
public:
    ControlAckWait wait() {
        // The returned function keeps a pointer to this object, so the object has to outlive the
        // controller that waits through it.
        return [this](const ControlRequest& request, const fs::path&, BootClock::duration timeout,
                      std::stop_token token) -> std::optional<ControlAck> {
            std::unique_lock lock(mutex_);
            waits_.push_back({request, timeout});
            // The position counted from 1 is this wait's turn. The second wait has index 2 and
            // goes on sleeping after the first `release`, as `released_` is then 1.
            const std::size_t index = waits_.size();
            // The stop token also ends the sleep, so a controller that is torn down need not wait
            // for a release.
            changed_.wait(lock, token, [&] { return released_ >= index; });
            // No answer, which is what the controller gets when the time for one runs out.
            return std::nullopt;
        };
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            // Kept as a count, so a release that comes before its wait has gone to sleep is not
            // lost.
            released_ += 1;
        }
        // Wakes all sleepers, since waking a single one might reach a wait whose turn has not come
        // and leave the right one asleep.
        changed_.notify_all();
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return waits_.size();
    }
    // Returns a copy: a new wait may be added by another thread and move the elements once the
    // lock is gone.
    std::pair<ControlRequest, BootClock::duration> at(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return waits_.at(index);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::pair<ControlRequest, BootClock::duration>> waits_;
    std::size_t released_ = 0;
};

struct Fixture {
    TemporaryFolder folder;
    fs::path root = folder.path() / "Sessions";
    fs::path handOver = folder.path() / "tmp";
    // Declared before `main`, which is built on it, and before the controller, so it is destroyed
    // after both.
    WorkerPool pool{2};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(pool);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<ChosenFreeSpace> freeSpace = std::make_shared<ChosenFreeSpace>();
    // Stands still unless a test moves it, so ages and deadlines come out exact. It is separate
    // from `timer`, which drives the polling loop.
    Date now = currentDate();
    InputDevices devices{InputDevice{}, InputDevice{}};
    std::vector<std::string> words;
    // The languages each vocabulary was asked for.
    std::vector<std::vector<std::string>> vocabularyLocales;
    std::vector<MeetingState> changes;
    std::vector<MeetingEffect> effects;
    // The history of the writes, to count them; `stored` below holds the latest value and is what
    // the controller loads.
    std::vector<LaunchedRecorders> saved;
    LaunchedRecorders stored;
    // The id the next launch gets. `session()`, `archive()` and `status()` follow it, so changing
    // it points them at another session.
    std::string nextID = "3F2A8C1E-5B7D-4E9F-A0B1-C2D3E4F5A6B7";
    ControlAckWait waitForAck;  // none: the recorder channel's own
    // When set, the controller is given this environment and no clock of
    // its own.
    std::optional<SystemEnv> env;
    std::shared_ptr<MeetingController> controller;

    Fixture() {
        fs::create_directories(root);
        fs::create_directories(handOver);
    }
    // The controller goes first, while the members its callbacks write to still exist. Work it
    // left on the main executor is then run off before those members are destroyed.
    ~Fixture() {
        controller.reset();
        main->runUntilIdle();
    }

    MeetingController& make() {
        MeetingControllerSetup setup{.env = testsupport::testEnv()};
        setup.main = main;
        setup.timer = timer;
        setup.root = root;
        setup.launcher = launcher;
        setup.freeSpace = freeSpace;
        setup.findInputDevices = [this] { return devices; };
        setup.vocabulary = [this](const std::vector<std::string>& locales) {
            vocabularyLocales.push_back(locales);
            return words;
        };
        // With an environment of the test's own, `setup.now` stays unset, so the controller has to
        // take the time from that environment.
        if (env) {
            setup.env = *env;
        } else {
            setup.now = [this] { return now; };
        }
        setup.timeZone = [] { return std::string("America/Toronto"); };
        setup.onChange = [this](const MeetingState& state) { changes.push_back(state); };
        setup.onEffect = [this](const MeetingEffect& effect) { effects.push_back(effect); };
        setup.vocabularyDirectory = handOver;
        setup.newSessionID = [this] { return nextID; };
        setup.loadLaunchedRecorders = [this] { return stored; };
        // Updates `stored` as well, so that a later load returns what was saved, just as real
        // defaults would.
        setup.saveLaunchedRecorders = [this](const LaunchedRecorders& value) {
            stored = value;
            saved.push_back(value);
        };
        setup.waitForAck = waitForAck;
        controller = MeetingController::make(std::move(setup));
        return *controller;
    }

    // Makes the controller at the first call and keeps it afterwards, so calling it again tries a
    // second start on the same controller. What `start` throws passes through to the caller.
    MeetingController& started(MeetingStartSettings settings = {}) {
        if (!controller) make();
        if (settings.name.empty()) settings.name = "Weekly sync";
        controller->start(settings);
        return *controller;
    }

    fs::path session() const { return SessionPaths::folder(nextID, root); }

    // The session's archive, held by this process as a recorder holds it.
    std::shared_ptr<SessionArchive> archive() {
        return SessionArchive::create(root, {.name = "Weekly sync",
                                             .source = AudioSource::microphoneAndSystem,
                                             .locale = "en-US",
                                             .backend = SpeechBackend::speech,
                                             .id = nextID,
                                             .env = testsupport::testEnv()});
    }

    // Names this process as the recorder and dates the status `age` before the fixture's now; the
    // default of 1 s counts as fresh.
    RecorderStatus status(RecorderPhase phase, std::chrono::seconds age = 1s) {
        return writeStatus(session(), nextID, phase, self, now - age);
    }

    // Reads the session once and waits until the reading was reduced.
    void poll() {
        const auto reading = controller->poll();
        ASSERT_TRUE(pumpUntil(*main, [&] { return reading.isFinished(); }));
        // Runs what the reduced reading has queued in turn, so that the state and the effects are
        // settled when the caller looks at them.
        main->runUntilIdle();
    }

    // The request files in the session's control folder.
    std::vector<ControlRequest> requests() const {
        std::vector<ControlRequest> found;
        const fs::path control = session() / "control";
        // Without a control folder nothing was ever sent, which reads as no requests.
        if (!fs::is_directory(control)) return found;
        for (const auto& entry : fs::directory_iterator(control)) {
            // Other names are passed over, so a file that is not a request is never decoded as
            // one.
            if (entry.path().extension() != ".json") continue;
            found.push_back(AurenJSON::decode<ControlRequest>(readFile(entry.path())));
        }
        // The order is that of the directory and not fixed, so with more than one request the
        // tests compare the count alone.
        return found;
    }

    std::vector<std::string> handOverFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(handOver)) names.push_back(entry.path().filename().string());
        return names;
    }
};

MeetingStartSettings microphone(std::optional<MicrophoneSelection> choice) {
    MeetingStartSettings settings;
    settings.name = "Weekly sync";
    settings.source = AudioSource::microphone;
    settings.microphone = choice;
    return settings;
}

// Turns the outcome into one comparable text: "started", or the kind of the error and its message,
// such as "unavailable: A meeting is already recording." An exception of another type is not
// caught and fails the test.
std::string refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const AurenError& error) {
        return std::string(AurenError::caseName(error.kind())) + ": " + error.message();
    }
    return "started";
}

TEST(MeetingController, RefusesANewStartWhileTheLastMeetingRunsAndChangesNothing) {
    const struct {
        const char* what;
        // `reach` hands the archive out through its second argument, because its lock must still
        // be held when the second start is tried; an archive local to the lambda would let it go.
        std::function<void(Fixture&, std::shared_ptr<SessionArchive>&)> reach;
        std::string expected;
    } cases[] = {
        {"starting", [](Fixture& f, auto&) { f.started(); },
         "unavailable: A meeting is already recording."},
        {"stopped while starting",
         [](Fixture& f, auto&) {
             f.started().confirmStop();
         },
         "unavailable: The last recording is still stopping. If the system is asking for permission, answer the "
         "prompt first."},
        {"active",
         [](Fixture& f, auto& archive) {
             f.started();
             archive = f.archive();
             f.status(RecorderPhase::recording);
             f.poll();
             ASSERT_TRUE(f.controller->state().is<MeetingState::Active>());
         },
         "unavailable: A meeting is already recording."},
        {"finishing",
         [](Fixture& f, auto& archive) {
             f.started();
             archive = f.archive();
             f.status(RecorderPhase::recording);
             f.poll();
             f.status(RecorderPhase::transcribing);
             f.poll();
             ASSERT_TRUE(f.controller->state().is<MeetingState::Finishing>());
         },
         "unavailable: The last meeting is still being saved. Start the next one when it finishes."},
        {"failed while its recorder still captures",
         [](Fixture& f, auto& archive) {
             f.started();
             archive = f.archive();  // the writer lock held, no status yet
             // Plays the end of the child. The lock is still held at this point, so the meeting
             // has failed but counts as being saved.
             f.launcher->onExit(1, "Capture failed.");
             ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.controller->state().is<MeetingState::Failed>(); }));
             ASSERT_EQ(f.controller->state().sessionID(), f.nextID);
         },
         "unavailable: The last meeting is still being saved. Start the next one when it finishes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.words = {"Ada"};
        std::shared_ptr<SessionArchive> archive;
        c.reach(f, archive);
        // Settles what is still queued, so that the snapshots below cannot be changed by leftovers
        // of the first meeting.
        f.main->runUntilIdle();
        const MeetingReducer reducer = f.controller->reducer();
        const auto changes = f.changes.size();
        const auto calls = f.launcher->calls.size();
        const auto files = f.handOverFiles();
        const auto vocabularyFiles = f.controller->launches().vocabularyFiles();
        // A new id gives a second launch a session and a vocabulary file name of its own. With the
        // old id, a file left by the refused start would be hard to tell from the first one's.
        f.nextID = "7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F";
        EXPECT_EQ(refusal([&] { f.started(); }), c.expected);
        // The whole reducer is compared, not just the state, so a refused start may not leave a
        // trace in its inner fields either.
        EXPECT_EQ(f.controller->reducer(), reducer);
        EXPECT_EQ(f.changes.size(), changes);
        EXPECT_EQ(f.launcher->calls.size(), calls);
        EXPECT_EQ(f.handOverFiles(), files);
        EXPECT_EQ(f.controller->launches().vocabularyFiles(), vocabularyFiles);
    }
}

TEST(MeetingController, ChecksTheDiskThenTheMicrophoneBeforeALaunch) {
    const std::string noMicrophone = "unavailable: No microphone is connected. Connect one and try again.";
    const std::string noBuiltIn = "unavailable: The built-in microphone is unavailable. Open the lid and try again.";
    const std::optional<InputDevice> present = InputDevice{};
    // The source is left at its default, which records the microphone and the system audio
    // together.
    MeetingStartSettings both;
    both.name = "Weekly sync";
    MeetingStartSettings system = both;
    system.source = AudioSource::system;
    const struct {
        const char* what;
        MeetingStartSettings settings;
        // The first device is the built-in microphone and the second the default input, as the
        // cases show: with only the first present, choosing the default input fails.
        InputDevices devices;
        // A microphone recording needs 3.8 GB and one of both sources 5.7 GB. So 5.6 GB refuses
        // both sources and 6.0 GB lets them start. The case with 1.0 GB also lacks a microphone
        // and yet reports the disk, which shows the order of the checks. None means that measuring
        // throws, and that does not hold a start back.
        std::optional<std::int64_t> freeBytes;
        std::string expected;
    } cases[] = {
        {"the default input chosen, none", microphone(MicrophoneSelection::systemDefault), {present, std::nullopt},
         500'000'000'000, noMicrophone},
        {"the default input chosen and present", microphone(MicrophoneSelection::systemDefault),
         {std::nullopt, present}, 500'000'000'000, "started"},
        {"the built-in one chosen, none", microphone(MicrophoneSelection::builtIn), {std::nullopt, present},
         500'000'000'000, noBuiltIn},
        {"no choice counts as the built-in one", microphone(std::nullopt), {std::nullopt, present}, 500'000'000'000,
         noBuiltIn},
        {"the built-in one present", microphone(MicrophoneSelection::builtIn), {present, std::nullopt},
         500'000'000'000, "started"},
        {"both sources without any input", both, {}, 500'000'000'000, "started"},
        {"system audio without any input", system, {}, 500'000'000'000, "started"},
        {"free space that cannot be measured", microphone(MicrophoneSelection::builtIn), {present, present},
         std::nullopt, "started"},
        {"too little room, before the missing microphone", microphone(MicrophoneSelection::builtIn), {},
         1'000'000'000,
         "unavailable: Not enough free disk space to record: 1.0 GB free, and a 4-hour recording needs 3.8 GB. Free "
         "up space and try again."},
        {"too little room for both sources", both, {}, 5'600'000'000,
         "unavailable: Not enough free disk space to record: 5.6 GB free, and a 4-hour recording needs 5.7 GB. Free "
         "up space and try again."},
        {"enough room only for a warning", both, {}, 6'000'000'000, "started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.devices = c.devices;
        f.freeSpace->bytes = c.freeBytes;
        f.make();
        EXPECT_EQ(refusal([&] { f.started(c.settings); }), c.expected);
        // A refusal leaves no launch, no change and no starting state; a start leaves one of each.
        const bool started = c.expected == "started";
        EXPECT_EQ(f.launcher->calls.size(), started ? 1u : 0u);
        EXPECT_EQ(f.changes.size(), started ? 1u : 0u);
        EXPECT_EQ(f.controller->state().is<MeetingState::Starting>(), started);
    }
}

TEST(MeetingController, ALaunchedMeetingIsStartingWithItsNormalisedSettings) {
    Fixture f;
    // A real process is needed because the controller looks up the start time that belongs to this
    // id.
    f.launcher->pid = self;
    f.make();
    LogCapture log;
    MeetingStartSettings settings;
    // Spaces around the name and a language given twice in different spelling show that the
    // launcher receives the normalised settings, not those passed in.
    settings.name = "  Weekly sync \n";
    settings.locales = {"en-CA", " en-CA "};
    f.started(settings);

    ASSERT_EQ(f.launcher->calls.size(), 1u);
    const auto& call = f.launcher->calls[0];
    EXPECT_EQ(call.settings, settings.normalized(f.now, "America/Toronto"));
    EXPECT_EQ(call.settings.name, "Weekly sync");
    EXPECT_EQ(call.sessionID, f.nextID);
    EXPECT_EQ(call.root, f.root);
    EXPECT_EQ(call.vocabularyFile, std::nullopt);
    const MeetingState starting = MeetingState::Starting{f.nextID, f.now, self};
    EXPECT_EQ(f.controller->state(), starting);
    EXPECT_EQ(f.changes, std::vector<MeetingState>{starting});
    EXPECT_EQ(f.controller->launches().unexitedRecorders(), std::set<std::string>{f.nextID});
    // The child's start time is remembered with its pid, to know it again
    // after a restart.
    ASSERT_EQ(f.saved.size(), 1u);
    // The entry is a pair: the process id, then the start time. The id alone would not do, as the
    // system may give it to another process later.
    EXPECT_EQ(f.saved[0].at(f.nextID).at(0), self);
    EXPECT_GT(f.saved[0].at(f.nextID).at(1), 0);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().category, "meeting");
    EXPECT_EQ(log.lines().back().message, "Session " + f.nextID + ": starting (mic+system)");
}

TEST(MeetingController, AFailedLaunchLeavesAFailedMeetingWithoutSessionAndNoVocabularyFile) {
    Fixture f;
    f.words = {"Ada"};
    f.launcher->failure = AurenError::unavailable("The recorder could not be found.");
    f.make();
    LogCapture log;
    // Caught by hand to compare the whole error: the launcher's own must reach the caller
    // unchanged.
    try {
        f.started();
        FAIL() << "the launch did not fail";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, AurenError::unavailable("The recorder could not be found."));
    }
    // The failed state carries no session id, since no recorder ever ran that could have made a
    // session.
    const MeetingState failed = MeetingState::Failed{std::nullopt, "The recorder could not be found."};
    EXPECT_EQ(f.controller->state(), failed);
    EXPECT_EQ(f.changes, std::vector<MeetingState>{failed});
    // The file was there for the launch, and went with it.
    ASSERT_EQ(f.launcher->calls.size(), 1u);
    // Set only if the file existed during the launch, so the empty folder below means that it was
    // removed, not that it was never written.
    EXPECT_TRUE(f.launcher->calls[0].vocabulary);
    EXPECT_TRUE(f.handOverFiles().empty());
    EXPECT_TRUE(f.controller->launches().vocabularyFiles().empty());
    EXPECT_TRUE(f.controller->launches().unexitedRecorders().empty());
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().level, LogLevel::error);
    EXPECT_EQ(log.lines().back().message,
              "Session " + f.nextID + ": the recorder could not start (unavailable): The recorder could not be found.");
}

TEST(MeetingController, HandsTheVocabularyOverInAPrivateFileUntilTheFirstStatusOfItsSession) {
    const std::string file = "auren-vocabulary-3F2A8C1E-5B7D-4E9F-A0B1-C2D3E4F5A6B7.json";
    {
        SCOPED_TRACE("nothing left after cleaning");
        Fixture f;
        // Two entries are blank once trimmed and the third is 101 characters long; all are
        // dropped. No file is written for an empty list.
        f.words = {"   ", "\n\t", std::string(101, 'x')};
        f.started();
        ASSERT_EQ(f.launcher->calls.size(), 1u);
        EXPECT_EQ(f.launcher->calls[0].vocabularyFile, std::nullopt);
        EXPECT_TRUE(f.handOverFiles().empty());
    }
    {
        SCOPED_TRACE("cleaned words");
        Fixture f;
        // Words are trimmed and empty ones dropped, but the second "Ada Lovelace" stays: cleaning
        // does not remove duplicates.
        f.words = {"  Ada Lovelace ", "", "Grace\n", "Ada Lovelace"};
        f.started();
        ASSERT_EQ(f.launcher->calls.size(), 1u);
        const auto& call = f.launcher->calls[0];
        EXPECT_EQ(call.vocabularyFile, f.handOver / file);
        // Readable and writable by the owner alone, as the words may contain names of people.
        EXPECT_EQ(call.mode, 0600u);
        ASSERT_TRUE(call.vocabulary);
        EXPECT_EQ(nlohmann::json::parse(*call.vocabulary),
                  (nlohmann::json{{"schemaVersion", 1}, {"strings", {"Ada Lovelace", "Grace", "Ada Lovelace"}}}));

        // No status yet, then another session's status in the folder: kept.
        f.poll();
        EXPECT_EQ(f.handOverFiles(), std::vector<std::string>{file});
        const auto archive = f.archive();
        // The status lies in the right folder but names another session. It must be ignored
        // altogether: taking it for the recorder's first status would delete the file before the
        // recorder had read it.
        writeStatus(f.session(), "0D6F2A52-6C1B-4E8B-9C59-4A3F1E2D7B10", RecorderPhase::recording, self, f.now);
        f.poll();
        EXPECT_EQ(f.handOverFiles(), std::vector<std::string>{file});
        EXPECT_EQ(f.controller->lastStatus(), std::nullopt);
        EXPECT_TRUE(f.controller->state().is<MeetingState::Starting>());

        // The session's own first status: the recorder has read it.
        const auto status = f.status(RecorderPhase::recording);
        f.poll();
        EXPECT_TRUE(f.handOverFiles().empty());
        EXPECT_TRUE(f.controller->launches().vocabularyFiles().empty());
        EXPECT_EQ(f.controller->lastStatus(), status);
    }
    {
        SCOPED_TRACE("a name already taken");
        Fixture f;
        f.words = {"Ada"};
        writeFile(f.folder.path() / "someone-else", "theirs");
        // A link under the very name the controller will use. Writing through it would overwrite
        // the target, so the file has to be created anew or not at all.
        fs::create_symlink(f.folder.path() / "someone-else", f.handOver / file);
        f.make();
        EXPECT_EQ(refusal([&] { f.started(); }), "invalidInput: " + file + " already exists and is never replaced.")
            << "the error of the file layer, unchanged";
        EXPECT_TRUE(f.launcher->calls.empty());
        EXPECT_TRUE(f.changes.empty());
        // The hand-over fails before the launcher is asked, and the state stays idle. A failure of
        // the launcher itself leaves a failed meeting instead.
        EXPECT_EQ(f.controller->state(), MeetingState{});
        EXPECT_EQ(readFile(f.folder.path() / "someone-else"), "theirs");
    }
}

TEST(MeetingController, TellsTheOwnerOfAChangedStatusOnlyOnce) {
    Fixture f;
    f.started();
    f.controller->startPolling();
    const auto archive = f.archive();
    const auto first = f.status(RecorderPhase::recording, 2s);
    const auto turns = [&](int count) {
        for (int turn = 0; turn < count; ++turn) {
            // One interval of the polling loop. `pendingCount() == 1` on the timer means that the
            // loop has gone back to sleep, and 0 on the main executor that no result is still
            // queued.
            f.timer->advance(1s);
            // The turn's reading is reduced once the loop sleeps again.
            ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.timer->pendingCount() == 1 && f.main->pendingCount() == 0; }));
        }
    };
    // The loop has to be asleep before the clock moves; an advance with no sleeper would not start
    // a turn.
    f.main->runUntilIdle();  // the loop sleeps
    turns(1);
    const MeetingState active = MeetingState::Active{f.nextID, first};
    ASSERT_EQ(f.controller->state(), active);
    const auto changes = f.changes.size();
    turns(1);
    EXPECT_EQ(f.changes.size(), changes) << "the same status again";
    // The phase is the same and just the date differs, yet this is a changed status: the owner has
    // to be told of it once.
    const auto second = f.status(RecorderPhase::recording, 1s);  // only written later
    turns(1);
    ASSERT_EQ(f.changes.size(), changes + 1);
    EXPECT_EQ(f.changes.back(), (MeetingState::Active{f.nextID, second}));
    EXPECT_EQ(f.controller->status(), second);
}

TEST(MeetingController, WithoutItsOwnClockTheControllerJudgesAndDatesOnItsEnvironment) {
    Fixture f;
    f.now = dateFromUnixSeconds(1600000000);  // long past: a status of then is stale on the host's clock
    // Set before `started` makes the controller, because `make` looks at it to decide which clock
    // to hand over.
    f.env.emplace();
    f.env->wallNow = [&f] { return f.now; };
    f.started();
    const auto archive = f.archive();
    const auto status = f.status(RecorderPhase::recording);
    f.poll();
    // The status is one second old by the environment's time. Judged by the host's clock it would
    // be years old, and the meeting would not become active.
    ASSERT_EQ(f.controller->state(), (MeetingState::Active{f.nextID, status}));
    f.controller->pause();
    const auto written = f.requests();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].command, ControlCommand::pause);
    // The recorder sees this date, so it must come from the same clock as the judging of the
    // status.
    EXPECT_EQ(written[0].createdAt, dateFromUnixSeconds(1600000000));
}

TEST(MeetingController, SendsOneRequestAtATimeEachAfterTheLastWasAnswered) {
    {
        SCOPED_TRACE("answers the recorder writes");
        Fixture f;
        f.started();
        const auto archive = f.archive();
        auto status = f.status(RecorderPhase::recording);
        f.poll();
        f.controller->pause();
        // Asked for while the pause is unanswered, so it is queued and no file is written for it
        // yet.
        f.controller->addMarker("  Decision \n");
        auto written = f.requests();
        ASSERT_EQ(written.size(), 1u) << "the marker waits for the pause's answer";
        EXPECT_EQ(written[0].command, ControlCommand::pause);
        EXPECT_EQ(written[0].sender, "app");
        EXPECT_EQ(written[0].sessionID, f.nextID);
        // The recorder takes the pause and answers it.
        fs::remove(f.session() / "control" / (written[0].id + ".json"));
        // The answer travels in the status file: the recorder adds the request's id to its handled
        // requests. The fixture's `waitForAck` is unset here, so the controller's real way of
        // waiting finds it there.
        status.handledRequests.push_back(
            ControlAck{written[0].id, ControlCommand::pause, ControlResult::applied, std::nullopt, f.now});
        AtomicFile::writeJSON(status, SessionPaths::status(f.session()), 0600, testsupport::testEnv());
        // The pause's file was removed above, so the one file that appears now is the marker's.
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.requests().size() == 1; }));
        written = f.requests();
        EXPECT_EQ(written[0].command, ControlCommand::marker);
        EXPECT_EQ(written[0].label, "Decision");
    }
    {
        SCOPED_TRACE("answers that never come");
        HeldAnswers answers;  // outlives the controller's waits
        Fixture f;
        f.waitForAck = answers.wait();
        f.started();
        const auto archive = f.archive();
        f.status(RecorderPhase::recording);
        f.poll();
        f.controller->pause();
        f.controller->resume();
        f.controller->addMarker(std::nullopt);
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return answers.count() == 1; }));
        // The longest time the controller gives the recorder to answer; the wait receives it as an
        // argument and does not measure it here.
        EXPECT_EQ(answers.at(0).second, BootClock::duration(3s));
        EXPECT_EQ(f.requests().size(), 1u);
        answers.release();  // its time ran out
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return answers.count() == 2; }));
        // Nobody takes the requests in this part, so the file of the pause is still there beside
        // that of the resume.
        EXPECT_EQ(f.requests().size(), 2u);
        EXPECT_EQ(answers.at(1).first.command, ControlCommand::resume);
        answers.release();
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return answers.count() == 3; }));
        EXPECT_EQ(answers.at(2).first.command, ControlCommand::marker);
        EXPECT_EQ(answers.at(2).first.label, std::nullopt);
        // Lets the third wait end as well, so that none is left hanging when the fixture goes.
        answers.release();
        // A missing answer is not announced to the user; the queue simply moves on to the next
        // request.
        EXPECT_TRUE(f.effects.empty());
    }
}

TEST(MeetingController, ARequestThatCannotBeSent) {
    {
        SCOPED_TRACE("a stop to a recorder that has exited: nothing to do");
        Fixture f;
        f.started();
        const auto archive = f.archive();
        f.status(RecorderPhase::recording);
        f.poll();
        f.status(RecorderPhase::exited);  // not read yet
        LogCapture log;
        f.controller->confirmStop();
        // The stop has what it wanted, as the recorder is gone. It is therefore only logged, while
        // the pause in the next part is announced with the same reason.
        EXPECT_TRUE(f.effects.empty());
        EXPECT_TRUE(f.launcher->terminated.empty());
        EXPECT_TRUE(f.requests().empty());
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back().message,
                  "Session " + f.nextID + ": cannot send stop (unavailable): The recorder has already exited.");
    }
    {
        SCOPED_TRACE("a pause to a recorder that has exited");
        Fixture f;
        f.started();
        const auto archive = f.archive();
        f.status(RecorderPhase::recording);
        f.poll();
        f.status(RecorderPhase::exited);
        f.controller->pause();
        EXPECT_EQ(f.effects, std::vector<MeetingEffect>{MeetingEffect::Announce{
                                 "Could not ask the recorder to pause: The recorder has already exited."}});
        EXPECT_TRUE(f.launcher->terminated.empty());
    }
    const std::string stillStarting =
        "Could not ask the recorder to stop: The recorder is still starting and cannot take requests yet; stop it "
        "with SIGTERM instead.";
    {
        SCOPED_TRACE("a stop refused, the child ended instead");
        Fixture f;
        f.started();
        // The folder is made by hand instead of through `archive()`, so it has a lock and a status
        // but no manifest. Such a recorder shows as active and yet cannot take requests.
        fs::create_directories(f.session());
        HeldLock writer(f.session(), ".writer.lock");  // a recorder without its manifest yet
        f.status(RecorderPhase::recording);
        f.poll();
        ASSERT_TRUE(f.controller->state().is<MeetingState::Active>());
        f.controller->confirmStop();
        // Since no request can be sent, the launcher is asked to end the child, and its success
        // keeps the stop marked as requested.
        EXPECT_EQ(f.launcher->terminated, std::vector<std::string>{f.nextID});
        EXPECT_TRUE(f.effects.empty());
        EXPECT_TRUE(f.controller->reducer().stopRequested());
    }
    {
        SCOPED_TRACE("a stop refused and the child not ended: the stop can be asked again");
        Fixture f;
        f.launcher->terminateAnswer = false;
        f.started();
        fs::create_directories(f.session());
        HeldLock writer(f.session(), ".writer.lock");
        f.status(RecorderPhase::recording);
        f.poll();
        f.controller->confirmStop();
        EXPECT_EQ(f.effects, std::vector<MeetingEffect>{MeetingEffect::Announce{stillStarting}});
        // Neither the request nor ending the child worked. If the mark stayed, the next
        // `confirmStop` would count as a repeat and the user could not try again.
        EXPECT_FALSE(f.controller->reducer().stopRequested());
        f.controller->confirmStop();
        EXPECT_EQ(f.launcher->terminated.size(), 2u) << "the stop was tried again";
        EXPECT_EQ(f.effects.size(), 2u);
    }
}

TEST(MeetingController, AChildEndOfASessionNoLongerFollowedOnlyCleansUp) {
    Fixture f;
    // Words are needed so that a vocabulary file exists whose removal can be checked at the end.
    f.words = {"Ada"};
    f.launcher->pid = self;
    f.started();
    // A copy of the handler as it is after this launch, to be called once the controller has
    // stopped following the session.
    const auto exitOfTheSession = f.launcher->onExit;
    // The recorder never starts: after 2 minutes the meeting fails, and the
    // user dismisses it.
    f.now += 121s;
    f.poll();
    ASSERT_TRUE(f.controller->state().is<MeetingState::Failed>());
    f.controller->dismissFailure();
    ASSERT_EQ(f.controller->state(), MeetingState{});
    // No status ever arrived, and dismissing the failure does not remove the file either: the
    // child may still be starting and about to read it. Its end is what clears it.
    ASSERT_EQ(f.handOverFiles().size(), 1u);
    const auto changes = f.changes.size();
    const auto effects = f.effects.size();

    // The state is idle, so this late end must not bring back a failure. It frees what belonged to
    // the child: the unexited mark, the file and the remembered entry.
    exitOfTheSession(143, "Stopped.");
    f.main->runUntilIdle();
    EXPECT_EQ(f.controller->state(), MeetingState{});
    EXPECT_EQ(f.changes.size(), changes);
    EXPECT_EQ(f.effects.size(), effects);
    EXPECT_TRUE(f.controller->launches().unexitedRecorders().empty());
    EXPECT_TRUE(f.handOverFiles().empty());
    EXPECT_TRUE(f.stored.empty()) << "its remembered entry goes with it";
}

TEST(MeetingController, AChildEndOfTheFollowedSessionIsReducedAfterOneMoreReading) {
    Fixture f;
    f.started();
    const auto archive = f.archive();
    f.status(RecorderPhase::recording);
    f.poll();
    ASSERT_TRUE(f.controller->state().is<MeetingState::Active>());
    // The recorder wrote its last status before it ended: that reading
    // comes first, so the meeting ends as saved, not as stopped unexpectedly.
    RecorderStatus exited = f.status(RecorderPhase::exited);
    // The archive was completed after a requested stop. Without these exit details the reading
    // could not tell a saved meeting from one that broke off.
    exited.exit = RecorderExit{ArchiveStatus::complete, StopReason("requested"), std::nullopt, std::nullopt,
                               std::nullopt};
    exited.recordedSeconds = 5;
    // `status` has already written the file without the exit, so it is written again as a whole.
    // The test does not poll; the exit handler has to trigger the reading.
    AtomicFile::writeJSON(exited, SessionPaths::status(f.session()), 0600, testsupport::testEnv());
    f.launcher->onExit(0, std::nullopt);
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.controller->state() == MeetingState{}; }));
    ASSERT_FALSE(f.effects.empty());
    const auto* finished = std::get_if<MeetingEffect::Finished>(&f.effects.back().value);
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->sessionID, f.nextID);
    // `rfind` with position 0 can match only at the start, so this tests for the prefix "Saved".
    EXPECT_EQ(finished->summary.rfind("Saved", 0), 0u) << finished->summary;
}

TEST(MeetingController, AFinishedMeetingClaimsReadySpeakersOnlyOnceItsSavedLabelsSaySo) {
    Fixture f;
    f.started();
    const auto archive = f.archive();
    f.status(RecorderPhase::recording);
    f.poll();
    // The recorder reports its labelling succeeded, but the session folder
    // holds no saved labels.
    RecorderStatus exited = f.status(RecorderPhase::exited);
    exited.exit = RecorderExit{ArchiveStatus::complete, StopReason("requested"), std::nullopt,
                               PostProcessingState::succeeded, std::nullopt};
    exited.recordedSeconds = 5;
    AtomicFile::writeJSON(exited, SessionPaths::status(f.session()), 0600, testsupport::testEnv());
    f.launcher->onExit(0, std::nullopt);
    // Searches anew at each call instead of keeping a pointer, because a further effect could move
    // the elements of the vector.
    const auto finished = [&]() -> const MeetingEffect::Finished* {
        for (const auto& effect : f.effects) {
            if (const auto* found = std::get_if<MeetingEffect::Finished>(&effect.value)) return found;
        }
        return nullptr;
    };
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return finished() != nullptr; }));
    EXPECT_EQ(finished()->sessionID, f.nextID);
    // The status claims success, but the folder has the last word: offering speakers that cannot
    // be opened would mislead the user. The meeting is still reported as saved.
    EXPECT_FALSE(finished()->speakersReady) << "the labels read are not ready";
    EXPECT_EQ(finished()->summary.rfind("Saved", 0), 0u) << finished()->summary;
}


// MARK: - Recorders still running at start-up

const std::string firstID = "0D6F2A52-6C1B-4E8B-9C59-4A3F1E2D7B10";  // its folder sorts first
// Sorts after `firstID`, so a case that expects this one shows a choice by phase and not by the
// order of the folders.
const std::string secondID = "7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F";

// A session with a recorder of this process behind it: its writer lock held
// (for post-processing, its processing lease instead) and a status of
// `phase` updated `age` before the fixture's now.
struct LiveSession {
    // Keeps the writer lock for as long as it is referenced. A test must hold on to the
    // `LiveSession`, or the recorder counts as gone.
    std::shared_ptr<SessionArchive> archive;
    std::shared_ptr<HeldLock> lease;
    fs::path folder;
    RecorderStatus status;
};

LiveSession liveSession(Fixture& f, const std::string& id, RecorderPhase phase, std::chrono::seconds age = 1s,
                        std::int32_t pid = self) {
    LiveSession session;
    session.archive = SessionArchive::create(f.root, {.name = "Weekly sync",
                                                      .source = AudioSource::microphoneAndSystem,
                                                      .locale = "en-US",
                                                      .backend = SpeechBackend::speech,
                                                      .id = id,
                                                      .env = testsupport::testEnv()});
    session.folder = SessionPaths::folder(id, f.root);
    if (phase == RecorderPhase::postprocessing) {
        // The archive is still created first, as it makes the folder. Its writer lock is then
        // given up, because in this phase the processing lease alone shows that the recorder is
        // alive.
        session.archive.reset();
        session.lease = std::make_shared<HeldLock>(session.folder, SessionLockFile::processingLock);
    }
    session.status = writeStatus(session.folder, id, phase, pid, f.now - age);
    return session;
}

// Sets the modification time of `path` itself (never of a link's target).
void setModified(const fs::path& path, Date when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // Splits the time into whole seconds and the rest: 12.5 s become 12 s and 500'000'000 ns.
    const timespec time{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
    // The first entry sets the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {time, time};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("cannot set the time of " + path.string());
    }
}

TEST(MeetingController, FindsTheLiveMeetingUnderTheSessionsFolder) {
    // A session is found when its status is a regular file of its own folder, names a running
    // process, is held by a lock and is fresh both by its date and by the file's modification
    // time. The cases without a result each break one of these. Of several live sessions, a
    // recording or paused one wins over one that is being finished.
    const struct {
        const char* what;
        std::function<void(Fixture&, std::vector<LiveSession>&)> arrange;
        std::optional<std::string> expected;
    } cases[] = {
        {"a recording meeting wins over a transcribing one that comes first",
         [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::transcribing));
             live.push_back(liveSession(f, secondID, RecorderPhase::recording));
         },
         secondID},
        {"a transcribing meeting alone", [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::transcribing));
         },
         firstID},
        {"a post-processing meeting under its lease", [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::postprocessing));
         },
         firstID},
        {"a paused meeting after a post-processing one",
         [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::postprocessing));
             live.push_back(liveSession(f, secondID, RecorderPhase::paused));
         },
         secondID},
        {"status.json modified 9 s ago", [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::recording));
             // Done after the status is written, since writing would set the time again. At 9 s
             // the file is still fresh; at 10 s, in the next case, it no longer is.
             setModified(SessionPaths::status(live.back().folder), f.now - 9s);
         },
         firstID},
        {"status.json modified 10 s ago, however fresh its date", [](Fixture& f, auto& live) {
             // An age of 0 s makes the date inside the status as fresh as it can be, so only the
             // file's time can rule the session out.
             live.push_back(liveSession(f, firstID, RecorderPhase::recording, 0s));
             setModified(SessionPaths::status(live.back().folder), f.now - 10s);
         },
         std::nullopt},
        {"a status updated 10 s ago", [](Fixture& f, auto& live) {
             // The same limit of 10 s, this time for the date inside the status; the file itself
             // has just been written.
             live.push_back(liveSession(f, firstID, RecorderPhase::recording, 10s));
         },
         std::nullopt},
        {"the status of another session in the folder",
         [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::recording));
             writeStatus(live.back().folder, secondID, RecorderPhase::recording, self, f.now - 1s);
         },
         std::nullopt},
        {"a link as status.json",
         [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::recording));
             const fs::path status = SessionPaths::status(live.back().folder);
             // Moving the file keeps its content and its time, so the link is the only thing that
             // differs from a session that would be found.
             fs::rename(status, f.folder.path() / "status.json");
             fs::create_symlink(f.folder.path() / "status.json", status);
         },
         std::nullopt},
        {"an exited recorder", [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::exited));
         },
         std::nullopt},
        {"a status naming a process that has ended", [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::recording, 1s, endedProcessID()));
         },
         std::nullopt},
        {"a fresh status that no recorder holds",
         [](Fixture& f, auto&) {
             const fs::path folder = SessionPaths::folder(firstID, f.root);
             // Made without an archive, so the status is fresh and its process runs, but nobody
             // holds a lock on the session.
             fs::create_directories(folder);
             writeStatus(folder, firstID, RecorderPhase::recording, self, f.now - 1s);
         },
         std::nullopt},
        {"a folder without status.json", [](Fixture& f, auto& live) {
             live.push_back(liveSession(f, firstID, RecorderPhase::recording));
             fs::remove(SessionPaths::status(live.back().folder));
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        std::vector<LiveSession> live;
        c.arrange(f, live);
        const auto found = RecorderReadings::findLiveMeeting(f.root, f.now, testsupport::testEnv());
        EXPECT_EQ(found ? std::optional<std::string>(found->sessionID) : std::nullopt, c.expected);
    }
    Fixture f;
    // A sessions folder that does not exist yet means no live meeting; it is not an error.
    EXPECT_EQ(RecorderReadings::findLiveMeeting(f.root / "missing", f.now, testsupport::testEnv()), std::nullopt);
}

TEST(MeetingController, AtStartUpRemovesOldVocabularyFilesAndFollowsTheLiveRecorder) {
    Fixture f;
    const auto file = [&](const std::string& id) { return f.handOver / ("auren-vocabulary-" + id + ".json"); };
    // Five entries that are kept or removed for different reasons. OLD is one second over an hour
    // and goes; RECENT is one second under it and stays. LINK and FOLDER are old and have a
    // fitting name but are not regular files, and `other.json` has a different name.
    writeFile(file("OLD"), "{}");
    setModified(file("OLD"), f.now - 3601s);
    writeFile(file("RECENT"), "{}");
    setModified(file("RECENT"), f.now - 3599s);
    writeFile(f.folder.path() / "target", "kept");
    fs::create_symlink(f.folder.path() / "target", file("LINK"));
    setModified(file("LINK"), f.now - 7200s);
    fs::create_directory(file("FOLDER"));
    setModified(file("FOLDER"), f.now - 7200s);
    writeFile(f.handOver / "other.json", "{}");
    setModified(f.handOver / "other.json", f.now - 7200s);
    const auto live = liveSession(f, firstID, RecorderPhase::recording);
    // Start-up has to prune this entry as well, or it would count as a recorder that may still run
    // and hold back new starts.
    f.stored = {{secondID, {endedProcessID(), 1}}};  // a recorder of an earlier run that has ended
    f.make();
    LogCapture log;
    f.controller->attachOnLaunch();

    std::vector<std::string> files = f.handOverFiles();
    // The directory gives its entries in no fixed order, so they are sorted before the comparison.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"auren-vocabulary-FOLDER.json", "auren-vocabulary-LINK.json",
                                               "auren-vocabulary-RECENT.json", "other.json"}));
    EXPECT_TRUE(f.stored.empty()) << "the ended recorder is no longer remembered";
    const MeetingState active = MeetingState::Active{firstID, live.status};
    // Compared without pumping anything: the state is already set when `attachOnLaunch` returns,
    // so the owner never sees an idle state first.
    EXPECT_EQ(f.controller->state(), active);
    EXPECT_EQ(f.changes, std::vector<MeetingState>{active});
    EXPECT_EQ(f.controller->lastStatus(), live.status);
    EXPECT_EQ(f.controller->reducer().meetingName(), "Weekly sync");
    // The start-up search counts as a rescan, so the next one is due a full interval later.
    EXPECT_EQ(f.controller->lastRescan(), f.timer->now());
    EXPECT_TRUE(log.contains("Session " + firstID + ": following a live meeting (recording)"));
    // The polling runs: the first turn, one interval later, reads the session.
    f.main->runUntilIdle();
    // One sleeper means that there is a single polling loop, waiting for its first turn.
    EXPECT_EQ(f.timer->pendingCount(), 1u);
    const auto next = writeStatus(live.folder, firstID, RecorderPhase::paused, self, f.now);
    f.timer->advance(1s);
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.controller->status() == next; }));

    {
        SCOPED_TRACE("a hand-over folder that cannot be listed");
        Fixture g;
        fs::remove_all(g.handOver);
        // A plain file in place of the folder makes the listing fail. The cleaning is given up,
        // and the live meeting must be followed all the same.
        writeFile(g.handOver, "not a folder");
        const auto other = liveSession(g, secondID, RecorderPhase::transcribing);
        g.make().attachOnLaunch();
        EXPECT_EQ(g.controller->state(), (MeetingState::Finishing{secondID, other.status}));
    }
}

TEST(MeetingController, ARecorderOfAnEarlierRunKeepsNewStartsRefusedUntilItsProcessEnds) {
    const std::string stillStopping =
        "unavailable: The last recording is still stopping. If the system is asking for permission, answer the "
        "prompt first.";
    // This process's id together with its real start time makes an entry that counts as running;
    // changing either makes one that does not.
    const auto selfStart = static_cast<std::int64_t>(*ProcessSpawner::startTime(self));
    {
        SCOPED_TRACE("a running child, then its end");
        Fixture f;
        auto child = std::make_unique<ChildProcess>("/bin/sleep", std::vector<std::string>{"600"});
        const auto pid = static_cast<std::int32_t>(child->pid());
        const auto started = ProcessSpawner::startTime(pid);
        ASSERT_TRUE(started);
        // Stored before the controller is made, as an earlier run of the app would have left it.
        f.stored = {{secondID, {pid, static_cast<std::int64_t>(*started)}}};
        f.make();
        EXPECT_TRUE(f.controller->recorderMayStillRun());
        EXPECT_EQ(refusal([&] { f.started(); }), stillStopping);
        EXPECT_EQ(f.controller->state(), MeetingState{});
        EXPECT_TRUE(f.launcher->calls.empty());
        EXPECT_TRUE(f.changes.empty());
        EXPECT_TRUE(f.saved.empty()) << "nothing changed, nothing written";

        child.reset();  // killed and reaped
        // The question itself prunes: it finds the process gone and writes the emptied list back,
        // once.
        EXPECT_FALSE(f.controller->recorderMayStillRun());
        ASSERT_EQ(f.saved.size(), 1u);
        EXPECT_TRUE(f.saved[0].empty());
        EXPECT_EQ(refusal([&] { f.started(); }), "started");
    }
    {
        SCOPED_TRACE("entries that cannot be a running recorder");
        Fixture f;
        // None of these may be taken for a running process. 2^31 is one above the largest 32-bit
        // id. 2^32 plus this process's id would turn into that very id if it were cut to 32 bits,
        // so the range has to be checked before the conversion.
        f.stored = {
            {"ANOTHER-START", {self, selfStart + 1}},  // the pid now belongs to another process
            {"ONE-NUMBER", {1}},
            {"THREE-NUMBERS", {self, selfStart, 0}},
            {"NEGATIVE-PID", {-1, 5}},
            {"ZERO-PID", {0, 0}},
            {"PID-OUT-OF-RANGE", {std::int64_t{1} << 31, 0}},
            {"PID-WRAPPING-TO-SELF", {(std::int64_t{1} << 32) + self, selfStart}},
            {"NEGATIVE-START", {self, -1}},
        };
        f.make();
        EXPECT_FALSE(f.controller->recorderMayStillRun());
        // Eight entries are dropped in a single write, not one write for each.
        EXPECT_EQ(f.saved, std::vector<LaunchedRecorders>{LaunchedRecorders{}});
        // Changed behind the controller's back, which shows that the list is loaded afresh when
        // the question is asked. The running entry stays and the malformed one beside it goes.
        f.stored = {{"RUNNING", {self, selfStart}}, {"ONE-NUMBER", {1}}};
        EXPECT_TRUE(f.controller->recorderMayStillRun());
        EXPECT_EQ(f.stored, (LaunchedRecorders{{"RUNNING", {self, selfStart}}}));
    }
    {
        SCOPED_TRACE("the launched child, until its end is reported");
        Fixture f;
        f.launcher->pid = self;
        f.started();
        f.now += 121s;  // it never writes a status, and fails
        f.poll();
        f.controller->dismissFailure();
        ASSERT_EQ(f.controller->state(), MeetingState{});
        // The meeting is idle for the user, but the launched process has not been reported as
        // ended and could still begin to record.
        EXPECT_TRUE(f.controller->recorderMayStillRun());
        const std::string launched = f.nextID;
        f.nextID = secondID;
        EXPECT_EQ(refusal([&] { f.started(); }), stillStopping)
            << "its end was not reported, even though the meeting is idle";
        // The refused start must not drop the entry: after a restart it is what tells the next run
        // about this recorder.
        EXPECT_TRUE(f.stored.contains(launched));
        EXPECT_EQ(f.launcher->calls.size(), 1u);
    }
}

TEST(MeetingController, AStartThatFindsALiveRecorderFollowsItInstead) {
    const struct {
        RecorderPhase phase;
        std::string expected;
    } cases[] = {
        {RecorderPhase::recording, "unavailable: A meeting is already recording."},
        {RecorderPhase::transcribing,
         "unavailable: The last meeting is still being saved. Start the next one when it finishes."},
        {RecorderPhase::postprocessing,
         "unavailable: The last meeting is still being saved. Start the next one when it finishes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.phase)));
        Fixture f;
        f.words = {"Ada"};
        f.make();
        // Appears after the controller was made, and `attachOnLaunch` is never called, so the
        // search that `start` makes itself has to find it.
        const auto live = liveSession(f, firstID, c.phase);
        EXPECT_EQ(refusal([&] { f.started(); }), c.expected);
        // The start is refused, but the state does change: the controller now follows the session
        // it found, and the message fits that meeting's phase.
        EXPECT_EQ(f.controller->state().sessionID(), firstID);
        EXPECT_EQ(f.controller->lastStatus(), live.status);
        EXPECT_TRUE(f.launcher->calls.empty());
        EXPECT_TRUE(f.handOverFiles().empty()) << "no vocabulary was handed over";
    }
}

TEST(MeetingController, SearchesForALiveRecorderEveryFewSecondsOnlyWhileNothingIsFollowed) {
    Fixture f;
    f.make().attachOnLaunch();
    ASSERT_EQ(f.controller->state(), MeetingState{});
    // Moves the clock by one second and waits until that turn is over, so that consecutive calls
    // are consecutive turns.
    const auto turn = [&] {
        f.timer->advance(1s);
        // A turn has ended once the loop sleeps again.
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.timer->pendingCount() == 1 && f.main->pendingCount() == 0; }));
    };
    f.main->runUntilIdle();  // the loop sleeps
    const auto started = f.timer->now();
    // Made after the search at start-up, so just a later search can find it.
    const auto live = liveSession(f, firstID, RecorderPhase::recording);
    turn();
    turn();
    // These turns came 1 s and 2 s after the search at start-up. The third comes at 3 s, when a
    // search is due again.
    EXPECT_EQ(f.controller->state(), MeetingState{}) << "the last search was less than 3 s ago";
    EXPECT_EQ(f.controller->lastRescan(), started);
    turn();
    EXPECT_EQ(f.controller->state(), (MeetingState::Active{firstID, live.status}));
    EXPECT_EQ(f.controller->lastRescan(), started + 3s);

    // Another live recorder while the first one is followed: never searched for.
    LogCapture log;
    const auto other = liveSession(f, secondID, RecorderPhase::recording);
    // Four more seconds are longer than the interval, so a search would have been due if the
    // controller still made them. The unchanged `lastRescan` shows that it did not.
    for (int count = 0; count < 4; ++count) turn();
    EXPECT_EQ(f.controller->state(), (MeetingState::Active{firstID, live.status}));
    EXPECT_EQ(f.controller->lastStatus(), live.status);
    EXPECT_EQ(f.controller->lastRescan(), started + 3s);
    EXPECT_FALSE(log.contains("Session " + secondID + ": following a live meeting (recording)"));
}

}  // namespace MeetingControllerTests
}  // namespace auren
