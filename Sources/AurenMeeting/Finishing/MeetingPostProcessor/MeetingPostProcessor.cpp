/*
 * Moves the services and options of one run into the fields its stages read, and removes the
 * session's rendered audio through finishDerived, which alignSpeakers calls once it holds the
 * diarizer's outputs.
 */
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"

#include <exception>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren {

MeetingPostProcessor::MeetingPostProcessor(PostProcessingServices services, PostProcessingOptions options)
    : diarizer(std::move(services.diarizer)),
      options(std::move(options)),
      freeSpace(std::move(services.freeSpace)),
      profiles(std::move(services.profiles)),
      languageDetection(std::move(services.languages)),
      wordFixes(std::move(services.wordFixes)),
      deepTranscription(std::move(services.deepTranscription)),
      screenOCR(std::move(services.screenOCR)),
      voiceSamples(std::move(services.voiceSamples)),
      workers(services.workers),
      env(services.env) {
    // Points at the pool itself, not at the `workers` member, so a copied or moved processor keeps
    // a valid pointer. The pool must outlive them all, and whatever pool the moved dependencies
    // carried is replaced.
    languageDetection.workers = &workers.get();
}

const Log& MeetingPostProcessor::log() {
    static const Log instance("postprocess");
    return instance;
}

void MeetingPostProcessor::finishDerived(const std::filesystem::path& session, const std::string& manifestID) const {
    if (options.keepDerived) return;
    try {
        AtomicFile::removeTree({"derived"}, session, env);
    } catch (...) {
        log().error("Session %{public}s: cannot delete derived/: %{private}s",
                    {manifestID, errorDescription(std::current_exception())});
    }
}

}  // namespace auren
