#pragma once

#include <map>
#include <memory>
#include <string>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Commands/Session/SessionEchoAnalyze.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenMeeting/PostProcessing/LanguageDetectionDependencies.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// Runs the pipeline body of a session command (SessionDiarizeCommand,
// SessionLanguagesCommand, SessionWordFixesCommand) on `request` with the
// tool's post-processing dependencies: its voice samples, the diarizer for
// the installed speaker models with the engine settings `engineOverrides`,
// the volume's free space, the people store, live language detection and
// the word fixes; each new progress message is printed once on standard
// error. The body's outcome; its errors pass through.
template <class Body>
typename Body::Outcome runSessionPipeline(const typename Body::Request& request,
                                          const std::map<std::string, std::string>& engineOverrides = {}) {
    SessionEchoAnalyze::ProgressPrinter printer;
    return Body::run(request, cliVoiceSamples(), makeDiarizer(engineOverrides),
                     std::make_shared<const VolumeFreeSpace>(),
                     std::make_shared<const SpeakerProfileStore>(AurenPaths::speakerProfiles()),
                     LanguageDetectionDependencies::live(), makeWordFixDependencies(),
                     [&printer](const PostProcessingProgress& progress) { printer.report(progress.message); });
}

}  // namespace auren
