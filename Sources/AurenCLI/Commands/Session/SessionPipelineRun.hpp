#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Commands/Session/PostProcessingOutcomePrinter.hpp"
#include "AurenCLI/Commands/Session/SessionProgressPrinter.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"

namespace auren {

// Runs the pipeline body of a session command (SessionDiarizeCommand,
// SessionLanguagesCommand, SessionWordFixesCommand) on `request` with the
// tool's post-processing services (toolPostProcessingServices) with the
// diarizer for the installed speaker models with the engine settings
// `engineOverrides`; each new progress message is printed once on standard
// error. The body's outcome; its errors pass through.
template <class Body>
typename Body::Outcome runSessionPipeline(const typename Body::Request& request,
                                          std::shared_ptr<SpeakerDiarizer> diarizer) {
    SessionProgressPrinter printer;
    return Body::run(request, toolPostProcessingServices(std::move(diarizer)),
                     [&printer](const PostProcessingProgress& progress) { printer.report(progress.message); });
}

template <class Body>
typename Body::Outcome runSessionPipeline(const typename Body::Request& request,
                                          const std::map<std::string, std::string>& engineOverrides = {}) {
    return runSessionPipeline<Body>(request, makeDiarizer(engineOverrides, SystemEnv::host()));
}

// Runs the body of a session pass command (SessionLanguagesCommand,
// SessionWordFixesCommand) on `request` as runSessionPipeline does, prints
// its outcome (PostProcessingOutcomePrinter, as JSON when `json`) and ends
// the command with the outcome's exit code. The body's errors pass through.
template <class Body>
void runSessionPass(const typename Body::Request& request, bool json) {
    const typename Body::Outcome outcome = runSessionPipeline<Body>(request);
    PostProcessingOutcomePrinter::printAndEnd({outcome.record, outcome.exitCode, outcome.summary, request.session, json});
}

}  // namespace auren
