/*
 * Merges the process environment's default choice with the command line's request into one set of
 * install inputs, hands them to WhisperModels::setUp, then records the choice and prints the
 * result. The inputs start as copies of the stored dependencies, so a request changes them for
 * that run alone. The order matters: the choice is recorded here only after setUp has returned, so
 * an install that throws records nothing here.
 */
#include "AurenCLI/Commands/WhisperModelSetup.hpp"

#include "AurenCLI/Console/ProgressPrinter.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenStorage/Models/DownloadLeftovers.hpp"
#include "AurenWhisper/WhisperModelChoice.hpp"

namespace auren {

WhisperModelSetup::Dependencies WhisperModelSetup::Dependencies::live() {
    const Environment environment = processEnvironment();
    const WhisperModelChoice choice = WhisperModelChoice::of(environment);
    const auto builtIn = WhisperModelCatalog::named(WhisperModelCatalog::defaultName);
    // The installer made for the catalogue entry is used only when the environment names no file
    // and the catalogue knows the default name; otherwise the general one is.
    WhisperModelsDependencies installer =
        !choice.source && builtIn ? WhisperModelsDependencies::live(*builtIn, SystemEnv::host())
                                  : WhisperModelsDependencies::live(SystemEnv::host());
    // Set after either branch, so the pin always matches `choice.model`, whichever installer was
    // made.
    installer.pin = choice.pin;
    return {DeepTranscriptionModel::root(environment),
            choice.model,
            std::move(installer),
            choice.source,
            choice.displayName(),
            [](const WhisperCatalogModel& model) { return WhisperModelsDependencies::live(model, SystemEnv::host()); },
            !choice.source,
            environment};
}

WhisperModelSetup::WhisperModelSetup(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

std::optional<std::string> WhisperModelSetup::unknownModel(const std::string& model) {
    if (WhisperModelCatalog::named(model)) return std::nullopt;
    return "--model must be one of " + WhisperModelCatalog::namesText() + ", not " + shownInput(model) + ".";
}

void WhisperModelSetup::run(bool force, std::stop_token token) const { run(Request{force, {}, {}}, std::move(token)); }

// A model name wins over a path when the request holds both; with neither, the stored dependencies
// stand.
void WhisperModelSetup::run(const Request& request, std::stop_token token) const {
    ProgressPrinter printer("Deep transcription model");
    const auto notice = [](const std::string& text) { Console::err(text); };
    std::string model = dependencies_.model;
    WhisperModelsDependencies installer = dependencies_.installer;
    std::optional<std::filesystem::path> source = dependencies_.source;
    std::string displayName = dependencies_.displayName;
    std::optional<WhisperModelChoice> remembered;
    bool checkpoint = false;
    if (request.model) {
        const auto entry = WhisperModelCatalog::named(*request.model);
        // The dereference holds because unknownModel makes the same catalogue lookup, which has
        // just found nothing for this name.
        if (!entry) throw AurenError::invalidInput(*unknownModel(*request.model));
        if (!dependencies_.installerFor)
            throw AurenError::unavailable("This build of Murmel cannot install Whisper models by name.");
        const WhisperModelChoice choice = WhisperModelChoice::catalog(*entry);
        model = choice.model;
        installer = dependencies_.installerFor(*entry);
        // Without this, a source file taken from the environment would be passed to setUp under
        // the named model.
        source.reset();
        displayName = choice.displayName();
        remembered = choice;
    } else if (request.from) {
        const WhisperModelChoice choice = WhisperModelChoice::fromPath(*request.from, dependencies_.environment);
        model = choice.model;
        installer.pin = choice.pin;
        // The copied installer may carry a checkpoint for the default model, which does not belong
        // to the user's path.
        installer.checkpoint.reset();
        installer.shownName = choice.displayName();
        source = choice.source;
        checkpoint = choice.checkpoint;
        displayName = choice.displayName();
        remembered = choice;
    } else if (dependencies_.remembersDefault) {
        remembered = WhisperModelChoice{model, installer.pin, std::nullopt};
    }
    // Runs for a source from the environment as well as for one from the request. It stands before
    // the try, so a cancellation while the pin is worked out leaves without the sentence about a
    // kept download.
    if (source) {
        const WhisperModelChoice own{model, installer.pin, source, checkpoint};
        installer.pin = own.installPin(token);
    }
    try {
        WhisperModels::setUp(dependencies_.root, model, request.force, source, notice, printer.callback(), installer,
                             token);
    } catch (const CancellationError&) {
        // The install left nothing it made but a download to resume.
        const std::int64_t kept = DownloadLeftovers::bytesBelow(dependencies_.root / (model + ".download"));
        Console::err(DownloadLeftovers::stoppedSentence(
            "the deep transcription model", kept,
            request.model ? "murmel setup --whisper --model " + *request.model : std::string("murmel setup --whisper")));
        // The caller still gets the cancellation; the sentence above only tells the user what was
        // kept.
        throw;
    }
    if (remembered) {
        // The record is a copy without the source path and checkpoint flag, since the installed
        // model now lies under the root. `source` and `checkpoint` themselves stay as they were
        // for the credits line below.
        WhisperModelChoice kept = *remembered;
        kept.source.reset();
        kept.checkpoint = false;
        kept.remember(dependencies_.root, installer.env);
    }
    Console::out(WhisperModels::readyMessage(displayName));
    // A file of the user's own was converted by whoever made it; a folder
    // converted here says so through its marker.
    Console::out(source && !checkpoint ? WhisperModels::ownFileCreditsLine()
                                       : WhisperModels::creditsLine(dependencies_.root / model, installer.env));
}

}  // namespace auren
