/*
 * Turns the command line of a new recording into RecordingOptions, runs the recording, and turns
 * its outcome into stderr notes and an exit status. configure binds options to fields, validate
 * refuses bad values and combinations, and run then goes through vocabulary, start conditions,
 * device claim, screen check and post-processing hooks before it calls services_.record. Services
 * holds replaceable functions for the contact with the system; run skips the optional checks that
 * are empty but needs record to be set. report decides what is said and which status results,
 * while run does the printing and throwing.
 */
#include "AurenCLI/Commands/Record/RecordStart.hpp"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <memory>
#include <utility>

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Commands/Record/OutputStopSource.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/ConsoleReporter.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCLI/Entry/EnumOption.hpp"
#include "AurenCLI/Entry/OptionalOption.hpp"
#include "AurenAudio/Capture/AudioCapturePlatform.hpp"
#include "AurenAudio/Capture/MicrophoneSelection.hpp"
#include "AurenAudio/Screen/X11/ScreenCapturePermission.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/StageOutcome.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenMeeting/Live/Control/SignalStopController.hpp"
#include "AurenMeeting/Live/Recorder/InterruptNotice.hpp"
#include "AurenMeeting/Live/Recording/RecorderQueue.hpp"
#include "AurenMeeting/Live/Recording/RecordingExitCode.hpp"
#include "AurenMeeting/Live/Recording/RecordingServices.hpp"
#include "AurenMeeting/Live/Recording/RecordingWorkflow.hpp"
#include "AurenMeeting/Model/SessionModel/VocabularyFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

// The time limits in this text are written again in report and automaticStopExplanation, so a
// changed limit has to reach all three.
const char* const RecordStart::discussion =
    "Exits 0 when the recording was saved, 1 when it failed or its transcription needs a retry (including 10 "
    "minutes without audio), and 3 when the audio was saved but the recording stopped by itself (low disk, a long "
    "sleep, or a 6-hour pause) or speaker labelling failed or was only partly done. The reason is printed on "
    "stderr. A recording whose speakers could not be labelled (the speaker models are not installed) is saved "
    "and exits 0; the reason is printed on stderr as well.\n"
    "\n"
    "With mic+system, speaker labelling leaves the microphone's echo of the system audio out of the labelled "
    "transcript.";

// The values are positional and must keep the order in which Services declares its fields. The
// empty one leaves makePostProcessHook unset, which makes recordingPostProcessHook use the
// standard hook.
RecordStart::Services RecordStart::Services::live() {
    const SpeechService speech = SpeechService::live();
    return Services{
        speech,
        [](const RecordingOptions& options, RecordingDependencies::PostProcess postProcess,
           RecordingDependencies::FollowSavedAudio followSavedAudio) {
            // Done before the signal handling and the recorder exist, so a folder that cannot be
            // made ends the command with nothing started.
            prepareRecordingsFolder(options.root, SystemEnv::host());
            // From here on SIGINT, SIGTERM and SIGHUP ask the recording to
            // stop and save; once its audio is written, one ends the process
            // after the recorder's notice. A standard output that fails
            // stops it the same way: its live lines have no reader any more.
            const auto signals =
                std::make_shared<SignalStopController>([](const std::string& line) { Console::err(line); });
            // The recorder sees only this wrapper; signals is kept as well, because the wrapper
            // does not tell which of its two sources asked for the stop.
            auto stop =
                std::make_shared<OutputStopSource>(signals, [] { return Console::outputFailure().has_value(); });
            const RecordingServices services = toolRecordingServices();
            auto dependencies =
                RecordingDependencies::live(services, stop, ConsoleReporter::make(), std::move(postProcess));
            dependencies.followSavedAudio = std::move(followSavedAudio);
            dependencies.openSessionLog = [](const std::string& sessionID) {
                return RecordingDependencies::liveSessionLog(sessionID, SystemEnv::host());
            };
            // The recording's work and time limits run on the services' pool
            // and its one timer thread; the run loop's deadlines on the
            // recorder's own thread.
            WorkerPool& workers = services.workers;
            dependencies.timer = workers.timer();
            const auto recorder = std::make_shared<RecorderQueue>("auren.recorder", services);
            dependencies.loopTimer = recorder;
            // get() keeps this function waiting until the workflow has ended, so the local
            // services, stop source and recorder outlive the work that uses them.
            RecordingOutcome outcome = launch(recorder, RecordingWorkflow::run(options, std::move(dependencies))).get();
            // The signal is read only after the recording has returned, so one that arrived during
            // it is included; report needs it to recognise SIGHUP.
            return Recorded{std::move(outcome), signals->stopSignal()};
        },
        []() -> std::optional<std::string> {
            // None means that the screen can be captured. Otherwise the text goes between the
            // parentheses of run's warning, as in "Screen capture is unavailable (a Wayland
            // session); recording audio only."
            if (ScreenCapturePermission::granted()) return std::nullopt;
            const char* session = std::getenv("XDG_SESSION_TYPE");
            if (session != nullptr && std::string_view(session) == "wayland") return "a Wayland session";
            return "no X11 display";
        },
        {},
        [speech](const RecordingOptions& options) { return liveConditions(speech, options); },
        [](const RecordingOptions& options) {
            const Environment environment = processEnvironment();
            const auto server = environment.find("PULSE_SERVER");
            return RecordingDeviceClaim::claim(RecordingDeviceClaim::folder(environment),
                                               server != environment.end() ? server->second : std::string(),
                                               RecordingDeviceClaim::devices(options), SystemEnv::host());
        },
        [] { return auren::finalTranscriptModelInstalled(); },
    };
}

// Gathers the facts that RecordStartCheck::judge decides on. A model or application lookup that
// throws is recorded as a refusal or left unknown instead of being passed on, so a failed question
// does not by itself end the command.
RecordStartCheck::Conditions RecordStart::Services::liveConditions(const SpeechService& speech,
                                                                   const RecordingOptions& options) {
    RecordStartCheck::Conditions conditions;
    if (speech.assetStatus) {
        for (const std::string& language : RecordStartCheck::languagesToAsk(options)) {
            RecordStartCheck::ModelAnswer answer;
            try {
                answer.status = speech.assetStatus(language, options.backend, {});
            } catch (const AurenError& error) {
                // Only these two kinds say something definite about the language, so only their
                // message becomes a refusal; with another kind the answer keeps its defaults, as
                // it does for a foreign exception.
                const bool refused =
                    error.kind() == AurenError::Kind::unavailable || error.kind() == AurenError::Kind::invalidInput;
                if (refused) answer.refusal = error.message();
            } catch (...) {
                // Unknown: the recorder says what it meets.
            }
            // Stored whatever happened above, so a language that was asked about has an entry even
            // when its lookup threw.
            conditions.models.emplace(language, std::move(answer));
        }
    }
    if (RecordStartCheck::asksApplications(options)) {
        try {
            std::vector<std::string> running;
            for (const auto& application : AudioCapturePlatform::live().systemAudioContent().applications) {
                // --app accepts either a process binary or a desktop ID, so both are collected; an
                // application that has both adds two entries, and an empty name is left out.
                if (!application.processBinary.empty()) running.push_back(application.processBinary);
                if (!application.desktopID.empty()) running.push_back(application.desktopID);
            }
            // Assigned only once the whole list is built, so a failure on the way leaves the
            // applications unknown rather than a partial list that would make a running one look
            // absent.
            conditions.applications = std::move(running);
        } catch (...) {
            // No sound server to ask: the capture says so when it starts.
        }
    }
    return conditions;
}

// Makes sure the recordings root can be opened, creating it if needed, and gives both ways of
// failing, a false result and an AurenError, the same message form with the folder's name in it.
void RecordStart::prepareRecordingsFolder(const std::filesystem::path& root, const SystemEnv& env) {
    std::string reason;
    try {
        // Cleared so that a false result is not explained by an error number left over from an
        // earlier call; if it is still 0 afterwards, ENOENT stands in.
        errno = 0;
        if (AtomicFile::openFolder(root, true, env)) return;
        reason = systemReason(errno != 0 ? errno : ENOENT) + ".";
    } catch (const AurenError& error) {
        reason = error.message();
    }
    // The path can come from the command line, so control characters are removed before it reaches
    // the terminal in the message.
    throw AurenError::io("Cannot create the recordings folder " + withoutControlCharacters(root.string()) + ": " +
                         reason);
}

RecordStart::RecordStart(Services services) : services_(std::move(services)) {}

void RecordStart::configure(CLI::App& app) {
    setDiscussion(app, discussion);
    addOptional(app, "--name", name_, "Session display name (default: Meeting).", "<name>");
    // The empty group name hides this flag from the help. It makes recordingOptions treat the name
    // as a default one even when --name is given.
    app.add_flag("--default-name", defaultName_)->group("");
    addEnumOption(app, "--source", source_,
                  "Audio sources: mic (the built-in microphone unless --microphone default), system, or mic+system "
                  "(the system default input, such as a headset, and system audio).")
        ->type_name("<source>");
    recognition_.configure(app);
    meetingLanguages_.configure(app);
    addOptional(app, "--directory", directory_,
                "Session output root (default: AUREN_DATA_DIR or ~/.local/share/Auren/Sessions).", "<directory>");
    addOptional(app, "--duration", duration_, "Automatically stop after this many seconds.", "<duration>");
    app.add_flag("--record-only", recordOnly_, "Save audio without running speech recognition.");
    app.add_flag("--no-postprocess", noPostprocess_,
                 "Skip post-processing after the recording: no speaker labels and no transcript files in exports/.");
    addOptional(app, "--app", app_,
                "Capture system audio only from this running application (its process binary or desktop ID).",
                "<app>");
    addOptional(app, "--session-id", sessionID_, "The new session's ID, a UUID; no session with this ID may exist yet.",
                "<session-id>");
    app.add_flag("--no-live-text", noLiveText_, "Do not print finalized phrases while recording.");
    app.add_flag("--others-in-room", othersInRoom_,
                 "In a mic+system call, also label speakers on the microphone track because others share the room.");
    addOptional(app, "--microphone", microphone_,
                "The input the microphone track records: built-in (the default with --source mic) or default (the "
                "system default input; the default with mic+system).",
                "<microphone>");
    addOptional(app, "--expected-speakers", expectedSpeakers_,
                "How many people are expected to speak (1-20), a hint for speaker labelling.", "<expected-speakers>");
    addOptional(app, "--vocabulary-file", vocabularyFile_,
                "A JSON file of names and terms to recognize ({\"schemaVersion\": 1, \"strings\": [...]}); it is "
                "deleted once read.",
                "<vocabulary-file>");
    addEnumOption(app, "--screen", screen_,
                  "Capture the screen for on-device OCR after the recording (slides, shared screens): display (every "
                  "connected display, without Murmel's own windows), main (the main display only), or off. The "
                  "displays are chosen when the capture starts and again whenever it restarts (after a pause, sleep, "
                  "or an audio device change), so a display connected later, or a new main display, is captured from "
                  "then on. Changed frames only, at most one every two seconds per display; deleted with the meeting "
                  "audio.")
        ->type_name("<screen>");
}

// Looks only at the typed values and reports the first problem found. recordingOptions relies on
// these checks, for example on a microphone name that can be parsed.
void RecordStart::validate() {
    if (directory_) requireUTF8Path(*directory_, "--directory");
    if (vocabularyFile_) requireUTF8Path(*vocabularyFile_, "--vocabulary-file");
    if (name_) requireUTF8Text(*name_, "--name");
    if (app_) requireUTF8Text(*app_, "--app");
    // NaN already fails the comparison with 0, but infinity would pass it, so isfinite is needed
    // too. A duration of 0.5 is accepted; 0 and -1 are refused.
    if (duration_ && !(std::isfinite(*duration_) && *duration_ > 0)) {
        throw ValidationError("Duration must be positive and finite.");
    }
    if (source_ == AudioSource::microphone && app_) {
        throw ValidationError("--app applies to system audio, not mic-only recording.");
    }
    if (othersInRoom_ && source_ != AudioSource::microphoneAndSystem) {
        throw ValidationError("--others-in-room applies only to --source mic+system.");
    }
    // The name is checked before the source, so a misspelt microphone is reported as such even
    // with --source system.
    if (microphone_ && !microphoneSelection(*microphone_)) {
        throw ValidationError("--microphone must be default or built-in.");
    }
    if (microphone_ && source_ == AudioSource::system) {
        throw ValidationError("--microphone applies to recordings with the microphone.");
    }
    // The message contains a freshly made UUID, so the example it shows has the accepted form.
    if (sessionID_ && !UUID::parse(*sessionID_)) {
        throw ValidationError("--session-id must be a UUID, like " + newUUIDString() + ".");
    }
    // Both ends are included: 1 and 20 pass, 0 and 21 are refused. Without the option there is no
    // hint and no check.
    if (expectedSpeakers_ && (*expectedSpeakers_ < 1 || *expectedSpeakers_ > 20)) {
        throw ValidationError("--expected-speakers must be between 1 and 20.");
    }
    // The meeting languages are checked against the recognition options, so both groups have to be
    // parsed by now.
    meetingLanguages_.validate(recognition_);
}

// Reads the names and terms through VocabularyFile::consume, which uses the file up, so this must
// run once per recording and its result be kept. Without the option the list is empty.
std::vector<std::string> RecordStart::readVocabulary() const {
    if (!vocabularyFile_) return {};
    try {
        return VocabularyFile::consume(commandPath(*vocabularyFile_), SystemEnv::host());
    } catch (const AurenError& error) {
        // Invalid contents become the same error type that validate throws for a mistyped option;
        // other failures, such as one in reading, pass on unchanged.
        if (error.kind() == AurenError::Kind::invalidInput) throw ValidationError(error.message());
        throw;
    }
}

// Combines the parsed fields with their defaults. The vocabulary is passed in rather than read
// here, which keeps this function free of the file's one-time reading and lets run do that first.
RecordingOptions RecordStart::recordingOptions(std::vector<std::string> vocabulary) const {
    const auto languages = meetingLanguages_.resolved(recognition_, services_.speech);
    RecordingOptions options;
    options.name = name_.value_or("Meeting");
    options.source = source_;
    options.locale = languages.locale;
    options.backend = recognition_.backend;
    options.root = directory_ ? commandPath(*directory_) : AurenPaths::sessions();
    options.duration = duration_;
    options.recordOnly = recordOnly_;
    // Holds the text of --app as typed, which may be a process binary or a desktop ID.
    options.applicationBundleID = app_;
    options.vocabulary = std::move(vocabulary);
    options.sessionID = sessionID_;
    options.othersInRoom = othersInRoom_;
    options.expectedSpeakers = expectedSpeakers_;
    options.liveText = !noLiveText_;
    if (microphone_) {
        // validate has refused names that cannot be parsed, so the fallback matters only to a
        // caller that skipped it.
        options.microphone = microphoneSelection(*microphone_).value_or(MicrophoneSelection::systemDefault);
    } else {
        // Without the option the choice follows the source: built-in for mic, the system default
        // input for mic+system.
        options.microphone = RecordingOptions::microphoneFor(source_);
    }
    options.languages = languages.languages;
    switch (screen_) {
        case Screen::off: options.screen = std::nullopt; break;
        case Screen::display: options.screen = ScreenCaptureTarget::display; break;
        case Screen::main: options.screen = ScreenCaptureTarget::main; break;
    }
    // The name counts as the user's only when it was typed without --default-name. So "--name
    // Standup" gives user, while "--name Standup --default-name" and no name at all give
    // defaultName; a typed "Meeting" is still the user's.
    options.nameSource = name_ && !defaultName_ ? MeetingNameSource::user : MeetingNameSource::defaultName;
    return options;
}

// Explains the stops that the recorder decided on by itself. Other reasons give none, among them
// captureFailed, which report turns into an error before it asks here.
std::optional<std::string> RecordStart::automaticStopExplanation(const StopReason& reason) {
    if (reason == StopReason::diskLow) {
        return "The recording stopped because free disk space fell below 500 MB; the audio up to then is saved.";
    }
    if (reason == StopReason::sleepTimeout) {
        return "The recording ended where the computer went to sleep for 15 minutes or more.";
    }
    if (reason == StopReason::pauseTimeout) return "The recording ended after staying paused for 6 hours.";
    return std::nullopt;
}

// Gives the fixed note about the missing word-fix model, at most once, when a wordFixes stage
// mentions it. The message is searched rather than compared, so text around the known sentence
// does not matter.
std::optional<std::string> RecordStart::wordFixNote(const PostProcessingRecord& record) {
    for (const StageOutcome& outcome : record.stages) {
        if (outcome.stage != PostProcessingStage::wordFixes || !outcome.message) continue;
        if (outcome.message->find(TidyModel::missingModelMessage) == std::string::npos) continue;
        return std::string(wordFixModelMissing);
    }
    return std::nullopt;
}

// True when diarize was skipped and align did not succeed. A skipped diarize with a successful
// align gives false, and so does a record without a diarize stage. If a stage is listed more than
// once, its last outcome counts.
bool RecordStart::labellingSkipped(const PostProcessingRecord& record) {
    bool diarizeSkipped = false;
    bool aligned = false;
    for (const StageOutcome& outcome : record.stages) {
        if (outcome.stage == PostProcessingStage::diarize) diarizeSkipped = outcome.result == StageResult::skipped;
        if (outcome.stage == PostProcessingStage::align) aligned = outcome.result == StageResult::succeeded;
    }
    return diarizeSkipped && !aligned;
}

std::string RecordStart::retryNote(const RecordingOutcome& outcome, bool finalTranscriptModel,
                                   const std::filesystem::path& sessionsFolder) {
    return deepTranscribeRetryNote(
        InterruptNotice::sessionWord(outcome.sessionID, outcome.directory, sessionsFolder), finalTranscriptModel);
}

// Builds the notes, the error and the status without printing or throwing, so the result depends
// on the arguments alone. The notes are kept in the order in which run prints them: processing
// problems first, then where the recording was saved, then advice and the reason for an automatic
// stop.
RecordStart::Report RecordStart::report(const RecordingOutcome& outcome, std::optional<int> stopSignal,
                                       bool finalTranscriptModel, const std::filesystem::path& sessionsFolder) {
    Report report;
    const auto& processing = outcome.postProcessing;
    // Only failed and partial count as fallen. Skipped labelling is handled apart because it is
    // worth a note although the processing itself did not fail.
    const bool processingFell = processing && (processing->state == PostProcessingState::failed ||
                                               processing->state == PostProcessingState::partial);
    if (processingFell && processing->message) report.notes.push_back(*processing->message);
    // Excluding the fallen case keeps the same message from being added twice when a failed record
    // also has a skipped diarize stage.
    if (processing && !processingFell && labellingSkipped(*processing) && processing->message) {
        report.notes.push_back(*processing->message);
    }
    if (processing) {
        if (auto note = wordFixNote(*processing)) report.notes.push_back(std::move(*note));
    }
    report.notes.push_back("Saved " + outcome.directory.string());
    // The final transcript needs the live one's words; a recording without
    // a transcript is retried first.
    if (finalTranscriptModel && outcome.transcriptErrors.empty() && outcome.stopReason != StopReason::captureFailed)
        report.notes.push_back(finalTranscriptNote(outcome.directory));

    // One branch at most applies, and transcript errors come first: with them present, a failed
    // capture or an automatic stop adds no text of its own here, though the status below still
    // comes from the whole outcome.
    if (!outcome.transcriptErrors.empty()) {
        std::string errors;
        for (const auto& error : outcome.transcriptErrors) errors += (errors.empty() ? "" : "; ") + error;
        // One final full stop is dropped because the sentence adds its own. The errors "A." and
        // "B." are joined to "A.; B." and end up as "needs retry: A.; B. " followed by the retry
        // note.
        if (!errors.empty() && errors.back() == '.') errors.pop_back();
        report.error = "Audio saved; transcription needs retry: " + errors + ". " +
                       retryNote(outcome, finalTranscriptModel, sessionsFolder);
    } else if (outcome.stopReason == StopReason::captureFailed) {
        report.error =
            "Audio stayed unavailable for 10 minutes, so the recording ended. The audio recorded before that is saved.";
    } else if (const auto explanation = automaticStopExplanation(outcome.stopReason)) {
        report.notes.push_back(*explanation);
    }
    report.status = recordingExitCode(outcome);
    // A hangup replaces only success, so a failed or incomplete recording keeps its own status.
    // Without a signal the comparison is false, and SIGINT or SIGTERM leaves a success as it is.
    if (report.status == ExitStatus::success && stopSignal == SIGHUP) report.status = ExitStatus::hangup;
    return report;
}

PostProcessingOptions RecordStart::postProcessingOptions(const std::optional<StopReason>& stopReason) {
    PostProcessingOptions options;
    options.stopReason = stopReason;
    return options;
}

// Wraps the hook factory so that the options are made when processing starts, not when the
// recording does. The factory and the echo windows are captured by value, so the returned function
// does not depend on this command object.
RecordingDependencies::PostProcess RecordStart::recordingPostProcessHook(
    std::shared_ptr<const EchoDelayWindowCache> echoWindows) const {
    auto makeHook = services_.makePostProcessHook;
    if (!makeHook) makeHook = [](const PostProcessingOptions& options) { return makePostProcessHook(options); };
    return [makeHook = std::move(makeHook), echoWindows = std::move(echoWindows)](
               const std::filesystem::path& session, std::shared_ptr<ProcessingLease> lease,
               RecordingDependencies::ProgressCallback progress, std::stop_token caller) {
        // The stop reason does not exist yet when run builds this hook, so it is read from the
        // saved session once the hook is called.
        PostProcessingOptions options =
            postProcessingOptions(RecordingWorkflow::recordedStopReason(session, SystemEnv::host()));
        options.echoWindows = echoWindows;
        const auto hook = makeHook(options);
        return hook(session, std::move(lease), std::move(progress), caller);
    };
}

void RecordStart::run() {
    // The file is consumed before anything else can fail.
    auto vocabulary = readVocabulary();
    RecordingOptions options = recordingOptions(std::move(vocabulary));
    if (services_.conditions) {
        // Judged before devices are claimed or the recorder starts, so a refusal ends the command
        // without a recording. Warnings are printed and the start goes on.
        const auto verdict = RecordStartCheck::judge(options, services_.conditions(options));
        if (verdict.refusal) throw AurenError::unavailable(*verdict.refusal);
        for (const auto& warning : verdict.warnings) Console::err(warning);
    }
    // Held until the recording has returned.
    RecordingDeviceClaim claim;
    if (services_.claimDevices) {
        claim = services_.claimDevices(options);
        // Busy devices lead to a warning only; the recording still starts.
        if (const auto warning = RecordingDeviceClaim::warning(claim.busy())) Console::err(*warning);
    }
    // A screen that cannot be captured costs only the screen part. The target is cleared before
    // record gets the options, so the recorder is not asked for it.
    if (options.screen && services_.screenUnavailable) {
        if (const auto reason = services_.screenUnavailable()) {
            Console::err("Screen capture is unavailable (" + *reason + "); recording audio only.");
            options.screen.reset();
        }
    }
    RecordingDependencies::PostProcess postProcess{};
    RecordingDependencies::FollowSavedAudio followSavedAudio{};
    // With --record-only or --no-postprocess both functions stay empty, and record is called
    // without processing or a follower of the saved audio.
    if (!noPostprocess_ && !recordOnly_) {
        // A call's echo check searches its windows while it records.
        RecordingEchoWindows echoWindows;
        if (options.source == AudioSource::microphoneAndSystem) echoWindows = RecordingEchoWindows::make(SystemEnv::host());
        // The two halves belong together: follow goes to the recording and windows to the later
        // processing, so what is found during the call can be used after it.
        postProcess = recordingPostProcessHook(echoWindows.windows);
        followSavedAudio = std::move(echoWindows.follow);
    }
    const Services::Recorded recorded = services_.record(options, std::move(postProcess), std::move(followSavedAudio));
    // Asked after the recording, so a model installed while it ran is counted. An unset function
    // counts as not installed.
    const bool finalTranscriptModel =
        services_.finalTranscriptModelInstalled && services_.finalTranscriptModelInstalled();
    const Report result = report(recorded.outcome, recorded.stopSignal, finalTranscriptModel, AurenPaths::sessions());
    // Printed before anything is thrown, so the saved folder and the reasons reach the user even
    // when the command fails.
    for (const auto& note : result.notes) Console::err(note);
    // An error with text comes before the plain status. The last throw carries no text, because by
    // then the notes have said why: a low-disk stop has its explanation printed, and the status
    // alone is left to pass on.
    if (result.error) throw AurenError::incomplete(*result.error);
    if (result.status != ExitStatus::success) throw ExitCode(result.status);
}

}  // namespace auren
