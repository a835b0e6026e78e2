#include "AurenCLI/Commands/WhisperModelSetup.hpp"

#include "AurenCLI/Commands/ProgressPrinter.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenWhisper/WhisperModelChoice.hpp"

namespace auren {

WhisperModelSetup::Dependencies WhisperModelSetup::Dependencies::live() {
    const WhisperModelChoice choice = WhisperModelChoice::of();
    WhisperModelsDependencies installer = WhisperModelsDependencies::live();
    installer.pin = choice.pin;
    return {DeepTranscriptionModel::root(), choice.model, std::move(installer), choice.source, choice.displayName()};
}

WhisperModelSetup::WhisperModelSetup(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

void WhisperModelSetup::run(bool force, std::stop_token token) const {
    ProgressPrinter printer("Deep transcription model");
    const auto notice = [](const std::string& text) { Console::err(text); };
    WhisperModelsDependencies installer = dependencies_.installer;
    if (dependencies_.source) {
        const WhisperModelChoice own{dependencies_.model, installer.pin, dependencies_.source};
        installer.pin = own.installPin(token);
    }
    WhisperModels::setUp(dependencies_.root, dependencies_.model, force, dependencies_.source, notice,
                         printer.callback(), installer, token);
    Console::out(WhisperModels::readyMessage(dependencies_.displayName));
    Console::out(WhisperModels::creditsLine());
}

}  // namespace auren
