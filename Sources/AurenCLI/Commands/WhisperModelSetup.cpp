#include "AurenCLI/Commands/WhisperModelSetup.hpp"

#include "AurenCLI/Commands/ProgressPrinter.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"

namespace auren {

WhisperModelSetup::Dependencies WhisperModelSetup::Dependencies::live() {
    return {DeepTranscriptionModel::root(), std::string(DeepTranscriptionModel::name), WhisperModelsDependencies::live()};
}

WhisperModelSetup::WhisperModelSetup(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

void WhisperModelSetup::run(bool force, std::stop_token token) const {
    ProgressPrinter printer("Deep transcription model");
    const auto notice = [](const std::string& text) { Console::err(text); };
    WhisperModels::setUp(dependencies_.root, dependencies_.model, force, std::nullopt, notice, printer.callback(),
                         dependencies_.installer, token);
    Console::out(WhisperModels::readyMessage());
    Console::out(WhisperModels::creditsLine());
}

}  // namespace auren
