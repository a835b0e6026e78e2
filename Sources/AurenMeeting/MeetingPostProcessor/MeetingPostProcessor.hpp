#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Rendering/RenderedTrack.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenMeeting/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/PostProcessing/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/PostProcessing/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/PostProcessing/StageRecorder.hpp"
#include "AurenMeeting/PostProcessing/WordFixDependencies.hpp"
#include "AurenMeeting/ScreenText/MeetingScreenOCR.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// One post-processing run's options and everything it works with. Every way
// of post-processing a meeting (after a recording, `session diarize`, the
// final transcript, languages, word-fix, import and recovery commands) builds
// one and runs it once. Nothing changes the fields during a run.
struct MeetingPostProcessor {
    std::shared_ptr<SpeakerDiarizer> diarizer;  // null when the speaker models are not installed
    PostProcessingOptions options;
    std::shared_ptr<const FreeSpaceProvider> freeSpace;  // asked before renders
    std::shared_ptr<const SpeakerProfileStore> profiles;  // null when the run works without people
    LanguageDetectionDependencies languageDetection;
    WordFixDependencies wordFixes;
    DeepTranscriptionDependencies deepTranscription;
    MeetingScreenOCR::Recognizer screenOCR;  // recognises one stored screen keyframe; may throw
    VoiceSampleSource voiceSamples;

    // The parameters in this order; `screenOCR` defaults to the system's
    // recognition of screen text.
    MeetingPostProcessor(VoiceSampleSource voiceSamples, std::shared_ptr<SpeakerDiarizer> diarizer,
                         PostProcessingOptions options, std::shared_ptr<const FreeSpaceProvider> freeSpace,
                         std::shared_ptr<const SpeakerProfileStore> profiles, LanguageDetectionDependencies languages,
                         WordFixDependencies wordFixes, DeepTranscriptionDependencies deepTranscription,
                         MeetingScreenOCR::Recognizer screenOCR = MeetingScreenOCR::recognize);

    // The pipeline's log: category "postprocess".
    static const Log& log();

    // The end of a run's renders: removes the session's derived/ folder
    // unless `options.keepDerived`; a missing folder is fine, a failure is
    // logged. Never throws.
    void finishDerived(const std::filesystem::path& session, const std::string& manifestID) const;

    // ---- The echo check and the voice sample sync ----------------------------

    // Makes sure a call recorded on both tracks has its echo analysis,
    // rendering only the tracks `renders` lacks, and records the "echo"
    // outcome; then, on every path, brings the meeting's learned voice samples
    // in step. True on every normal return (the echo stage was dealt with in
    // this run); throws only CancellationError.
    bool checkEcho(const std::vector<RenderedTrack>& renders, const std::filesystem::path& session,
                   const SessionManifest& manifest, StageRecorder& recorder, std::stop_token stop = {}) const;

    // Brings the samples people learned from this meeting in step with its
    // labels; a failure is logged and returned as a note for the user.
    // Throws only CancellationError.
    std::optional<std::string> syncVoiceSamples(const std::filesystem::path& session, const SessionManifest& manifest,
                                                std::stop_token stop = {}) const;

    // Whether a request to forget voices has not been carried out completely
    // (pending merges alone do not count). Reads the forget journal; a journal
    // that cannot be read counts as yes. Never throws.
    bool aForgetIsStillCleaning() const;
};

}  // namespace auren
