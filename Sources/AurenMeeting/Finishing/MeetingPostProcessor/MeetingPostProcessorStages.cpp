/*
 * Carries one meeting through post-processing in a fixed order: screen text, transcript, repair of
 * review edits, transcript changes, speaker labels, live names, export files and the closing
 * record. StageSequenceRun::run drives the steps, which leave their results in members that later
 * steps read, so the order cannot be changed freely. A step that ends the run early returns a
 * record, an empty optional means carry on, and a cancellation leaves as an exception. Stage
 * outcomes gather in the recorder, and stop() copies them into whichever record is returned.
 */
#include <chrono>
#include <map>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Finishing/PostProcessing/LiveHints/LiveHintStage.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

const std::string stagesNoTranscriptMessage = "This meeting has no transcript, so there is nothing to label.";

// One run of the stage sequence: the processor, the run's inputs and the
// values each step hands on.
class StageSequenceRun {
public:
    // Keeps references to the processor, the session path and the manifest, so all three must
    // outlive the run. The recorder's clock captures the SystemEnv itself and reads its boot
    // clock, so setting the wall clock during a run does not distort stage durations.
    StageSequenceRun(const MeetingPostProcessor& processor, const std::filesystem::path& session,
                     const SessionManifest& manifest, const std::shared_ptr<ProcessingJournal>& journal,
                     const std::shared_ptr<ProcessingLease>& lease, std::stop_token stop)
        : p_(processor), session_(session), manifest_(manifest), journal_(journal), lease_(lease),
          stop_(std::move(stop)), recorder_(journal, [&env = processor.env.get()] { return env.bootNow(); }) {}

    PostProcessingRecord run();

private:
    Date wallNow() const { return p_.env.get().wallNow(); }
    void throwIfStopped() const {
        if (stop_.stop_requested()) throw CancellationError();
    }
    // Starts from the journal's current record, so values stored there earlier, such as the
    // transcript ID, carry over. A run ID found there is cleared, since the early endings come
    // before speakers() has settled one; exportFiles and finalRecord set it again from speaker_.
    PostProcessingRecord stop(const PostProcessingState& state, std::optional<std::string> message) const {
        PostProcessingRecord record = journal_->currentRecord();
        record.state = state;
        record.stages = recorder_.outcomes();
        record.message = std::move(message);
        record.runID = std::nullopt;
        return record;
    }
    void setTranscriptID(const std::string& id) const {
        journal_->update([&](PostProcessingRecord& record) { record.transcriptID = id; });
    }
    // Unreadable meeting info counts as none, which lets the callers fall back to their next
    // source instead of failing the run.
    std::optional<MeetingInfo> meetingInfo() const {
        try {
            return SessionFiles::meetingInfo(session_, manifest_, p_.env);
        } catch (...) {
            return std::nullopt;
        }
    }

    void screenText();
    std::optional<PostProcessingRecord> readTranscript();
    std::optional<PostProcessingRecord> repairReview();
    std::optional<PostProcessingRecord> transcriptStages();
    void liveText(const Transcript& transcript);
    std::optional<PostProcessingRecord> incompleteHead();
    void speakers();
    std::optional<std::string> keepMessage() const;
    bool keepLabels(const std::string& keep);
    void liveNames();
    std::optional<PostProcessingRecord> exportFiles();
    PostProcessingRecord finalRecord() const;

    const MeetingPostProcessor& p_;
    const std::filesystem::path& session_;
    const SessionManifest& manifest_;
    std::shared_ptr<ProcessingJournal> journal_;
    std::shared_ptr<ProcessingLease> lease_;
    std::stop_token stop_;
    StageRecorder recorder_;

    // The transcript as found at the start. No later step assigns to it, so comparing its ID with
    // fixed_->transcript.id tells whether the text changed.
    std::optional<Transcript> read_;
    LanguageStage::Outcome language_;
    DeepTranscriptionStage::Outcome deep_;
    // transcriptStages fills text_ and fixed_, and later steps dereference them unchecked, so
    // speakers, liveNames and finalRecord may run only after it has returned an empty optional.
    std::optional<LiveHintStage::TextOutcome> text_;
    std::optional<WordFixStage::Outcome> fixed_;
    SpeakerResult speaker_;
    // Stays empty when no live hint names a speaker.
    std::optional<LiveHintStage::SpeakerOutcome> names_;
};

// The languages come from the first source that has them: the options, then the meeting info, then
// the manifest's locale. If the options give none and the meeting info lists two, those two
// replace the locale rather than adding to it.
void StageSequenceRun::screenText() {
    std::vector<std::string> languages{manifest_.locale};
    if (p_.options.languages) {
        languages = *p_.options.languages;
    } else if (const std::optional<MeetingInfo> info = meetingInfo(); info && info->languages) {
        languages = *info->languages;
    }
    try {
        (void)MeetingScreenOCR::processBounded(
            {.session = session_,
             .sessionID = manifest_.id,
             .languages = languages,
             .env = p_.env,
             .recognizer = p_.screenOCR},
            p_.workers, stop_);
    } catch (...) {
        // Other failures here are only logged, but a stop must still end the run. The token is
        // tested, not the exception's type, so an error that arrives while a stop is pending also
        // ends as a cancellation.
        throwIfStopped();
        MeetingPostProcessor::log().error("Optional screen OCR did not complete; transcript processing continues");
    }
}

// Going on without a transcript is allowed only when languages or deep transcription were asked
// for, since those stages can make one from the saved audio. Otherwise the run ends as skipped,
// while an error in the lookup or the read ends it as failed.
std::optional<PostProcessingRecord> StageSequenceRun::readTranscript() {
    journal_->progress({PostProcessingStage::transcript, std::nullopt, 0.0, "Reading the transcript…"});
    const auto start = recorder_.now();
    std::exception_ptr failure;
    try {
        if (const std::optional<std::string> id = SessionArchive::currentTranscriptID(session_, p_.env)) {
            read_ = SessionFiles::transcript(*id, session_, p_.env);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A cancellation must not be recorded as a failed stage, so it is passed on before the
        // error is turned into a record.
        if (isCancellation(failure)) std::rethrow_exception(failure);
        const std::string description = errorDescription(failure);
        recorder_.append({PostProcessingStage::transcript, StageResult::failed, description, recorder_.secondsSince(start)});
        return stop(PostProcessingState::failed, "Cannot read the transcript: " + description);
    }
    if (read_) {
        recorder_.append({PostProcessingStage::transcript, StageResult::succeeded, std::nullopt,
                          recorder_.secondsSince(start)});
        // Stored in the journal at once, so that a record built by stop() for a later early ending
        // names this transcript.
        setTranscriptID(read_->id);
        return std::nullopt;
    }
    if (!p_.options.languages && !p_.options.deepTranscribe) {
        recorder_.append({PostProcessingStage::transcript, StageResult::skipped, "This meeting has no transcript.",
                          recorder_.secondsSince(start)});
        return stop(PostProcessingState::skipped, stagesNoTranscriptMessage);
    }
    recorder_.append({PostProcessingStage::transcript, StageResult::skipped,
                      "This meeting has no transcript yet; it is made from the saved audio.",
                      recorder_.secondsSince(start)});
    return std::nullopt;
}

// Publishes speaker labels still pending for words edited in Review, before any stage builds on
// this transcript. The words themselves are already saved if this fails, so the run ends partial
// and not failed.
std::optional<PostProcessingRecord> StageSequenceRun::repairReview() {
    if (!read_) return std::nullopt;
    std::exception_ptr failure;
    try {
        (void)p_.stageFunctions.repairPendingHead(session_, *read_, *lease_, wallNow(), stop_, p_.env);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) return std::nullopt;
    if (isCancellation(failure)) std::rethrow_exception(failure);
    const std::string message =
        "Words edited in Review were saved, but their speaker labels could not be published: " +
        errorDescription(failure);
    // The stages that will now not run get a skipped outcome carrying the reason, so the record
    // accounts for them.
    recorder_.skip({PostProcessingStage::render, PostProcessingStage::diarize, PostProcessingStage::align,
                    PostProcessingStage::exportFiles},
                   message);
    return stop(PostProcessingState::partial, message);
}

// Languages, deep transcription, live text corrections and word fixes.
std::optional<PostProcessingRecord> StageSequenceRun::transcriptStages() {
    const PostProcessingOptions& options = p_.options;
    // The language stage is left out in two cases: the transcript is to be kept and no languages
    // were named, or there is no transcript and only deep transcription was asked for, which then
    // makes the first one itself.
    const bool leaveLanguagesOut = (options.keepTranscript && !options.languages) ||
                                   (!options.keepTranscript && !read_ && !options.languages && options.deepTranscribe);
    const bool deepRuns = !options.keepTranscript && options.deepTranscribe;
    if (leaveLanguagesOut) {
        language_ = {read_, std::nullopt, std::nullopt};
    } else {
        language_ = p_.stageFunctions.languages(
            {.session = session_,
             .manifest = manifest_,
             .transcript = read_,
             .lease = lease_,
             .requested = options.languages,
             .force = options.force,
             .env = p_.env},
            p_.languageDetection, recorder_,
            stop_);
        // A missing transcript is final only if the deep stage will not run, because that stage
        // can still produce one.
        if (!language_.transcript && !deepRuns) {
            return stop(PostProcessingState::failed, language_.problem.value_or(stagesNoTranscriptMessage));
        }
    }
    if (deepRuns) {
        deep_ = p_.stageFunctions.deepTranscription({.session = session_,
                                                     .manifest = manifest_,
                                                     .transcript = language_.transcript,
                                                     .lease = lease_,
                                                     .requested = true,
                                                     .force = options.force,
                                                     .anyLanguage = options.deepAnyLanguage,
                                                     .freeSpace = p_.freeSpace,
                                                     .env = p_.env},
                                                    p_.deepTranscription, recorder_, stop_);
    } else {
        deep_ = {language_.transcript, std::nullopt, std::nullopt};
    }
    // Reached without a transcript when, for example, keepTranscript and deepTranscribe are both
    // set on a meeting that has none: readTranscript lets it through, but neither the language
    // stage nor the deep stage runs. From here on the steps can rely on having a transcript.
    if (!deep_.transcript) return stop(PostProcessingState::failed, deep_.problem.value_or(stagesNoTranscriptMessage));

    liveText(*deep_.transcript);
    if (!options.keepTranscript) {
        // Works on text_->transcript and not on deep_.transcript, otherwise the live corrections
        // just applied would be missing from the result.
        fixed_ = p_.stageFunctions.wordFixes({.session = session_,
                                              .manifest = manifest_,
                                              .transcript = text_->transcript,
                                              .lease = lease_.get(),
                                              .requested = options.fixWords,
                                              .force = options.force,
                                              .priorFixed = text_->wordFixedBeforeRebase,
                                              .env = p_.env},
                                             p_.wordFixes, recorder_, stop_);
    } else {
        fixed_ = WordFixStage::Outcome{text_->transcript};
    }
    // The journal already holds the ID of read_, so it is updated only when the stages produced a
    // different transcript or the first one.
    if (!read_ || read_->id != fixed_->transcript.id) setTranscriptID(fixed_->transcript.id);
    return incompleteHead();
}

// Applies live text corrections unless the transcript is to be kept without reconciling. In that
// case the text passes through untouched, but the hints are still read, because liveNames needs
// them to name speakers.
void StageSequenceRun::liveText(const Transcript& transcript) {
    if (!p_.options.keepTranscript || p_.options.reconcileLiveHints) {
        text_ = LiveHintStage::applyText(session_, transcript, *lease_, stop_, {.env = p_.env});
        return;
    }
    text_ = LiveHintStage::TextOutcome{transcript};
    std::exception_ptr failure;
    try {
        text_->hints = LiveHintStore::read(session_, p_.env).hints;
    } catch (...) {
        failure = std::current_exception();
    }
    // Kept as a problem rather than ending the run: the labels and exports still go ahead, and
    // finalRecord then reports the run as partial.
    if (failure) text_->problem = "Live corrections could not be read: " + errorDescription(failure);
}

// Stops before labelling if either text step left the speaker labels of its new transcript
// unpublished. The live-text problem is preferred for the message, then the word-fix problem, then
// the fixed sentence.
std::optional<PostProcessingRecord> StageSequenceRun::incompleteHead() {
    if (!fixed_->speakerHeadIncomplete && !text_->speakerHeadIncomplete) return std::nullopt;
    const std::string message =
        text_->problem.value_or(fixed_->problem.value_or("The corrected transcript's speaker labels could not be published."));
    recorder_.skip({PostProcessingStage::render, PostProcessingStage::diarize, PostProcessingStage::align,
                    PostProcessingStage::exportFiles},
                   message);
    return stop(PostProcessingState::partial, message);
}

// Returns the reason for keeping the existing labels, or nothing when they should be made afresh.
// A plain relabelling asks for no text change, so it gets no reason even though the transcript IDs
// match.
std::optional<std::string> StageSequenceRun::keepMessage() const {
    if (text_->labelsPreserved) return "Kept the speaker labels on the live-corrected words.";
    if (fixed_->labelsPreserved) return "Kept the speaker labels on the fixed words.";
    const PostProcessingOptions& options = p_.options;
    const bool asked = options.languages || options.fixWords || options.deepTranscribe;
    if (asked && read_ && read_->id == fixed_->transcript.id) {
        return "The transcript did not change, so the speaker labels were kept.";
    }
    return std::nullopt;
}

// Returns false when no usable speaker run is found, including when the head cannot be read, and
// speakers() then labels from scratch. Nothing is recorded before that check, so a refusal leaves
// no skipped stages behind.
bool StageSequenceRun::keepLabels(const std::string& keep) {
    std::optional<std::string> runID;
    try {
        const std::optional<SpeakerAnalysis::HeadState> head =
            SpeakerAnalysis::headState(session_, fixed_->transcript, p_.env);
        if (head) runID = head->usableRunID();
    } catch (...) {
        runID = std::nullopt;
    }
    if (!runID) return false;
    std::optional<bool> othersInRoom = p_.options.othersInRoom;
    if (!othersInRoom) {
        if (const std::optional<MeetingInfo> info = meetingInfo()) othersInRoom = info->othersInRoom;
    }
    // The journal is updated only with a known value; when neither the options nor the meeting
    // info has one, its present value stays.
    if (othersInRoom) journal_->update([&](PostProcessingRecord& record) { record.othersInRoom = othersInRoom; });
    recorder_.skip({PostProcessingStage::render, PostProcessingStage::diarize, PostProcessingStage::align}, keep);
    speaker_ = SpeakerResult{runID, othersInRoom, std::nullopt, keep,
                             text_->labelsPreserved || fixed_->labelsPreserved, false};
    speaker_.echoChecked = p_.checkEcho({}, session_, manifest_, recorder_, stop_);
    return true;
}

void StageSequenceRun::speakers() {
    if (const std::optional<std::string> keep = keepMessage(); keep && keepLabels(*keep)) return;
    speaker_ = p_.labelSpeakers(session_, manifest_, fixed_->transcript, recorder_, stop_);
    // labelSpeakers may already have done the echo check; the flag prevents a second one.
    if (!speaker_.echoChecked) speaker_.echoChecked = p_.checkEcho({}, session_, manifest_, recorder_, stop_);
}

void StageSequenceRun::liveNames() {
    // Once new labels are published, a stop no longer ends the run at this point, so the names can
    // still be put on them.
    if (!speaker_.published) throwIfStopped();
    bool naming = false;
    for (const LiveHint& hint : text_->hints) naming = naming || !hint.action.isReplaceText();
    if (!naming) return;
    // An empty result means the attempt did not go through and is tried again, three times in all.
    // The last attempt passes false for retrying, and if it is empty too, the problem below makes
    // the run partial.
    for (const bool retrying : {true, true, false}) {
        names_ = LiveHintStage::applySpeakersOnce(text_->hints, session_, fixed_->transcript, p_.profiles.get(), retrying,
                                                  p_.env);
        if (names_) return;
    }
    names_ = LiveHintStage::SpeakerOutcome{
        std::nullopt,
        "Live speaker names could not be saved: Speaker labels changed since this view was loaded; reload."};
}

// Runs after the names are settled, so the regenerated files can include them. A failure here
// makes the whole run failed, yet the record keeps the speaker run that was already established.
std::optional<PostProcessingRecord> StageSequenceRun::exportFiles() {
    journal_->progress({PostProcessingStage::exportFiles, std::nullopt, 0.0, "Writing transcript files…"});
    const auto start = recorder_.now();
    std::exception_ptr failure;
    std::size_t moved = 0;
    try {
        std::map<std::string, std::string> names;
        // Without a profile store the export goes ahead with no profile names and recognition
        // allowed.
        bool recognition = true;
        if (p_.profiles) {
            names = VoiceProfileService::profileNames(*p_.profiles);
            recognition = VoiceProfileService::recognitionAllowed(*p_.profiles);
        }
        moved = SessionExports::regenerate(session_, names, recognition, {.env = p_.env}).movedAside.size();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isCancellation(failure)) std::rethrow_exception(failure);
        const std::string description = errorDescription(failure);
        recorder_.append({PostProcessingStage::exportFiles, StageResult::failed, description, recorder_.secondsSince(start)});
        PostProcessingRecord record = stop(PostProcessingState::failed, "Cannot write the transcript files: " + description);
        record.runID = speaker_.runID;
        if (speaker_.othersInRoom) record.othersInRoom = speaker_.othersInRoom;
        return record;
    }
    std::optional<std::string> message;
    if (moved > 0) {
        message = "Moved " + std::to_string(moved) + " edited transcript " + (moved == 1 ? "file" : "files") + " aside.";
    }
    recorder_.append({PostProcessingStage::exportFiles, StageResult::succeeded, message, recorder_.secondsSince(start)});
    // A stop that arrives during the export still cancels the run, although the files are written
    // and the stage is recorded as succeeded.
    throwIfStopped();
    return std::nullopt;
}

// A single problem makes the run partial. The notes are then dropped, and only the speaker message
// follows the problems, provided labelling had no problem itself. With no problems the run has
// succeeded and the notes form the message.
PostProcessingRecord StageSequenceRun::finalRecord() const {
    std::vector<std::string> problems;
    for (const std::optional<std::string>* problem :
         {&language_.problem, &deep_.problem, &fixed_->problem, &text_->problem, &speaker_.problem}) {
        if (*problem) problems.push_back(**problem);
    }
    if (names_ && names_->problem) problems.push_back(*names_->problem);
    std::vector<std::string> lines = problems;
    PostProcessingState state = PostProcessingState::partial;
    if (!problems.empty()) {
        if (!speaker_.problem && speaker_.message) lines.push_back(*speaker_.message);
    } else {
        state = PostProcessingState::succeeded;
        for (const std::optional<std::string>* note :
             {&language_.note, &deep_.note, &fixed_->note, &text_->note, &speaker_.message}) {
            if (*note) lines.push_back(**note);
        }
        if (names_ && names_->note) lines.push_back(*names_->note);
    }
    std::optional<std::string> message;
    // Joins the lines with single spaces and leaves the message empty, not an empty string, when
    // there are none.
    for (const std::string& line : lines) message = message ? *message + " " + line : line;
    PostProcessingRecord record = stop(state, message);
    record.runID = speaker_.runID;
    if (speaker_.othersInRoom) record.othersInRoom = speaker_.othersInRoom;
    return record;
}

PostProcessingRecord StageSequenceRun::run() {
    screenText();
    if (auto stopped = readTranscript()) return *stopped;
    if (auto stopped = repairReview()) return *stopped;
    if (auto stopped = transcriptStages()) return *stopped;
    speakers();
    liveNames();
    if (auto stopped = exportFiles()) return *stopped;
    return finalRecord();
}

}  // namespace

PostProcessingRecord MeetingPostProcessor::stages(const std::filesystem::path& session, const SessionManifest& manifest,
                                                  const std::shared_ptr<ProcessingJournal>& journal,
                                                  const std::shared_ptr<ProcessingLease>& lease,
                                                  std::stop_token stop) const {
    // The run object lives only for this expression, so its references to the arguments and to
    // this processor stay valid throughout.
    return StageSequenceRun(*this, session, manifest, journal, lease, std::move(stop)).run();
}

}  // namespace auren
