/*
 * Takes a recording from its options to its outcome. Options are checked and normalised, the
 * devices planned and the disk measured before the archive is created, so a refusal at any of
 * these steps leaves no session folder. After that the recorder is made and awaited, and a failure
 * in either goes through the removal of a failed start before the first error is thrown again. The
 * stop source is wrapped at the very beginning, so the recorder and the final cleanup share one
 * record of whether the signal handlers were given back.
 */
#include "AurenMeeting/Live/Recording/RecordingWorkflow.hpp"

#include <cmath>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/MeetingVocabulary.hpp"
#include "AurenMeeting/Live/Recorder/DiskPolicy.hpp"
#include "AurenMeeting/Live/Recording/EpochPlanning.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"

namespace auren::RecordingWorkflow {

// Throws on the first rule broken and otherwise returns the options with languages, session ID and
// vocabulary in normalised form. Later steps should use the returned copy, not the options given.
RecordingOptions validated(RecordingOptions options) {
    // Infinity is greater than 0 and would pass the comparison alone, hence the separate test for
    // a finite value.
    if (options.duration && !(std::isfinite(*options.duration) && *options.duration > 0)) {
        throw AurenError::invalidInput("Duration must be positive and finite.");
    }
    if (options.applicationBundleID && options.source == AudioSource::microphone) {
        throw AurenError::invalidInput("--app applies to system audio, not mic-only recording.");
    }
    if (options.othersInRoom && options.source != AudioSource::microphoneAndSystem) {
        throw AurenError::invalidInput("--others-in-room applies to mic+system recordings.");
    }
    // Both ends are allowed: 1 and 20 pass, 0 and 21 throw. No value means no expectation and is
    // not checked.
    if (options.expectedSpeakers && (*options.expectedSpeakers < 1 || *options.expectedSpeakers > 20)) {
        throw AurenError::invalidInput("The expected number of speakers must be between 1 and 20.");
    }
    if (!options.languages.empty()) {
        if (auto problem = DictationLanguage::meetingLanguagesProblem(options.languages)) {
            throw AurenError::invalidInput(*problem);
        }
        options.languages = DictationLanguage::meetingLanguages(options.languages);
        // The list is in normalised form by now, so the locale is converted before the comparison.
        // The test for an empty list must come first, as front() needs an element.
        if (options.languages.empty() || options.languages.front() != DictationLanguage::identifier(options.locale)) {
            throw AurenError::invalidInput("The meeting's first language must be the one it is transcribed in live (" +
                                           options.locale + ").");
        }
    }
    if (options.sessionID) {
        const auto parsed = UUID::parse(*options.sessionID);
        if (!parsed) throw AurenError::invalidInput("A session ID must be a UUID, like " + newUUIDString() + ".");
        // The archive gets the ID as the parser writes it, not as the caller typed it.
        options.sessionID = parsed->uuidString();
    }
    options.vocabulary = MeetingVocabulary::cleaned(options.vocabulary);
    return options;
}

// Reads the journal from its end, so with several captureStopped events the newest decides. If
// that one has no reason the result is empty; an older event is not consulted.
std::optional<StopReason> recordedStopReason(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const auto journal = SessionArchive::readEvents(session, env);
        for (auto event = journal.events.rbegin(); event != journal.events.rend(); ++event) {
            if (event->kind != MeetingEventKind::captureStopped) continue;
            const auto reason = event->details.find("reason");
            if (reason == event->details.end()) return std::nullopt;
            return StopReason(reason->second);
        }
    } catch (...) {
        // A journal that cannot be read has no stop reason to tell.
    }
    return std::nullopt;
}

// Runs before the archive exists, so a refusal has nothing to clean up. A warning goes to the
// reporter and the recording continues.
void checkDisk(const RecordingOptions& options, const RecordingDependencies& dependencies) {
    std::int64_t freeBytes = 0;
    try {
        freeBytes = dependencies.freeSpace->availableBytes(options.root);
    } catch (...) {
        Recorder::log().error("Cannot measure free space before recording: %{public}s",
                              {errorDescription(std::current_exception())});
        // A failed measurement does not stop the recording; it goes ahead without a verdict.
        return;
    }
    const auto verdict = DiskPolicy::startCheck(freeBytes, options.source);
    if (verdict.kind == DiskVerdict::Kind::refuse) throw AurenError::unavailable(verdict.message);
    if (verdict.kind == DiskVerdict::Kind::warn) dependencies.reporter.message(verdict.message);
}

namespace {

// The recording's stop source, giving the signal handlers back once only:
// the stop path does it as soon as capture has stopped, and every way out of
// `run` makes sure it happened.
class OnceRestoring final : public RecorderStopSource {
public:
    // The source may be null: every call is then a no-op and shouldStop stays false, so run can
    // use the wrapper without checking.
    explicit OnceRestoring(std::shared_ptr<RecorderStopSource> source) : source_(std::move(source)) {}
    bool shouldStop() const override { return source_ && source_->shouldStop(); }
    bool stopsOnSignal() const noexcept override { return source_ && source_->stopsOnSignal(); }
    void setStopListener(std::function<void()> listener) override {
        if (source_) source_->setStopListener(std::move(listener));
    }
    void restoreDefaultHandlers() override {
        // The exchange returns the old value: the first call gets false and forwards, later ones
        // get true and do nothing. The lock makes this hold for calls from different threads too.
        const bool first = !restored_.withLock([](bool& done) { return std::exchange(done, true); });
        if (first && source_) source_->restoreDefaultHandlers();
    }
    void setInterruptNotice(std::optional<std::string> line) override {
        if (source_) source_->setInterruptNotice(std::move(line));
    }

private:
    std::shared_ptr<RecorderStopSource> source_;
    LockedValue<bool> restored_{false};
};

// A start that failed before anything was recorded leaves no session
// behind: its folder would only be listed as a meeting without audio. A
// folder with any audio stays for recovery.
void discardFailedStart(SessionArchive& archive, const SystemEnv& env) {
    // The caller still holds the archive here, so its lock is given up explicitly before the
    // folder is removed.
    archive.releaseLock();
    try {
        SessionDeletion::removeFailedStart(archive.directory(), env);
    } catch (...) {
        // The error is logged and goes no further, so the caller can still throw the one that made
        // the start fail.
        Recorder::log().error("Session %{public}s: cannot remove the folder of the failed start: %{private}s",
                              {archive.id(), errorDescription(std::current_exception())});
    }
}

struct RestoresHandlers {
    std::shared_ptr<RecorderStopSource> stop;
    ~RestoresHandlers() { stop->restoreDefaultHandlers(); }
};

}  // namespace

Task<RecordingOutcome> run(RecordingOptions given, RecordingDependencies dependencies) {
    dependencies.stop = std::make_shared<OnceRestoring>(std::move(dependencies.stop));
    // Declared ahead of the other locals, so it is destroyed after them, whether the coroutine
    // returns or throws.
    const RestoresHandlers restores{dependencies.stop};
    const RecordingOptions options = validated(std::move(given));
    const InputDevices devices = dependencies.findInputDevices();
    // Without power events the lid counts as open.
    const bool lidOpen = !dependencies.power || dependencies.power->isLidOpen();
    const auto plan = EpochPlanning::make(options, devices, lidOpen);
    if (!plan) throw AurenError::unavailable(EpochPlanning::unavailableMessage(options, devices));
    checkDisk(options, dependencies);
    const SystemEnv& env = dependencies.services.env;
    const auto archive = SessionArchive::create(options.root, {.name = options.name,
                                                               .source = options.source,
                                                               .locale = options.locale,
                                                               .backend = options.backend,
                                                               .id = options.sessionID,
                                                               .env = env});
    // The session's own log, from now until the recording returns.
    const std::shared_ptr<void> sessionLog =
        dependencies.openSessionLog ? dependencies.openSessionLog(archive->id()) : nullptr;
    const auto executor = co_await currentExecutor();
    std::shared_ptr<Recorder> recorder;
    try {
        // The recorder gets the executor this coroutine runs on, and the dependencies with the
        // wrapped stop source.
        recorder = Recorder::make(executor, archive, options, dependencies, *plan);
    } catch (...) {
        // Kept before the cleanup, whose steps have their own handlers: one failing step neither
        // skips the next nor replaces this error.
        const auto error = std::current_exception();
        try {
            archive->recordEvent(MeetingEventKind::startFailed, {{"error", errorDescription(error)}});
        } catch (...) {
            Recorder::log().error("Session %{public}s: cannot journal the failed start: %{private}s",
                                  {archive->id(), errorDescription(std::current_exception())});
        }
        try {
            archive->finish(ArchiveStatus::failed, false);
        } catch (...) {
            Recorder::log().error("Session %{public}s: cannot finish the failed session: %{private}s",
                                  {archive->id(), errorDescription(std::current_exception())});
        }
        Recorder::log().error("Session %{public}s could not write its setup files", {archive->id()});
        discardFailedStart(*archive, env);
        std::rethrow_exception(error);
    }
    std::exception_ptr failure;
    try {
        co_return co_await recorder->run();
    } catch (...) {
        // Any exception of the run arrives here, even one thrown long after the start; the removal
        // below decides by the saved audio whether the folder goes.
        failure = std::current_exception();
    }
    discardFailedStart(*archive, env);
    std::rethrow_exception(failure);
}

}  // namespace auren::RecordingWorkflow
