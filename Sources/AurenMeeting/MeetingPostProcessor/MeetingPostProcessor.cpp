/*
 * Assembles what a post-processing run works with, names the log its stages write to, and clears
 * away the rendered audio at the end.
 */
#include "AurenMeeting/MeetingPostProcessor/MeetingPostProcessor.hpp"

#include <exception>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren {

// Parameters and fields share their names: inside the parentheses the parameter is meant. Fields
// are initialised in the order the class declares them, which puts `voiceSamples` last although it
// is the first parameter.
MeetingPostProcessor::MeetingPostProcessor(VoiceSampleSource voiceSamples, std::shared_ptr<SpeakerDiarizer> diarizer,
                                           PostProcessingOptions options,
                                           std::shared_ptr<const FreeSpaceProvider> freeSpace,
                                           std::shared_ptr<const SpeakerProfileStore> profiles,
                                           LanguageDetectionDependencies languages, WordFixDependencies wordFixes,
                                           DeepTranscriptionDependencies deepTranscription,
                                           MeetingScreenOCR::Recognizer screenOCR)
    : diarizer(std::move(diarizer)),
      options(std::move(options)),
      freeSpace(std::move(freeSpace)),
      profiles(std::move(profiles)),
      languageDetection(std::move(languages)),
      wordFixes(std::move(wordFixes)),
      deepTranscription(std::move(deepTranscription)),
      screenOCR(std::move(screenOCR)),
      voiceSamples(std::move(voiceSamples)) {}

const Log& MeetingPostProcessor::log() {
    // Built on the first call and shared from then on; the language makes that first construction
    // thread-safe.
    static const Log instance("postprocess");
    return instance;
}

void MeetingPostProcessor::finishDerived(const std::filesystem::path& session, const std::string& manifestID) const {
    if (options.keepDerived) return;
    try {
        AtomicFile::removeTree({"derived"}, session);
    } catch (...) {
        // The error stops here, so leftover renders cannot fail a run; `manifestID` serves only
        // this log line.
        log().error("Session %{public}s: cannot delete derived/: %{private}s",
                    {manifestID, errorDescription(std::current_exception())});
    }
}

}  // namespace auren
