/*
 * Installs or removes local models and speech assets, one action a run. configure() fills choice_
 * from the command line, validate() refuses the combinations problem() objects to, and run()
 * carries out the one action left, or prepares speech assets when none was chosen. The work goes
 * through services_, which Services::live() fills with the real implementations and a caller of
 * the constructor can replace. The Whisper and Tidy Up installs run inside untilStopped(), which
 * turns a Ctrl-C into the signal's exit status.
 */
#include "AurenCLI/Commands/Setup.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "AurenCLI/Console/ProgressPrinter.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCLI/Entry/EvalInterrupt.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"
#include "AurenStorage/Models/DownloadLeftovers.hpp"

namespace auren {

namespace {

// The format must hold exactly one conversion for a double. The buffer takes 31 characters and the
// terminator, and snprintf cuts longer text to fit. "%.0f MB" with 74.6 gives "75 MB".
std::string setupFormat(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Handed to the installs as their notice callback, which keeps notices on standard error, apart
// from the Ready and Removed lines on standard output.
void setupNotice(const std::string& text) { Console::err(text); }

}  // namespace

// Designated initializers must follow the order in which Services declares its members, so a new
// service goes in at its declared place.
Setup::Services Setup::Services::live() {
    return {
        .speech = SpeechService::live(),
        .voices = VoiceSupport::live(),
        .speakers = SpeakerModelSetup(SpeakerModelSetup::Dependencies::live(SystemEnv::host())),
        .whisper = WhisperModelSetup(WhisperModelSetup::Dependencies::live()),
        .tidyRoot = TidyModel::root(),
        .tidyPin = TidyModelPin::qwen(),
        .tidyFetch = TidyModelFetch::huggingFace(),
        .tidySeams = TidyModelInstall::Seams::live(SystemEnv::host()),
    };
}

Setup::Setup(Services services) : services_(std::move(services)) {}

// Each flag chooses between describing a download and the sentence saying that this build cannot
// do it. The text for the other options is the same in both cases.
std::string Setup::discussion(bool speakers, bool naturalVoices) {
    const std::string speakerText =
        speakers ? "--speakers downloads the speaker-labelling models (" + DiarizationModels::downloadSizeText() +
                       " from Hugging Face, pinned and checked by SHA-256), converts them for the speaker engine and "
                       "keeps them in Murmel's data folder (~/.local/share/Auren) instead of installing transcription "
                       "assets; the download needs a Hugging Face access token (in HF_TOKEN, or saved by "
                       "huggingface-cli login) of an account that accepted the models' conditions, and without one "
                       "nothing is downloaded. "
                   "Installed models that are verified and load on this computer are kept; models that fail either "
                   "check are downloaded again. "
                 : std::string(unavailableSpeakersText) + " ";
    // The sizes are computed from the packs' byte counts in decimal units: 150,400,000 bytes would
    // read "150 MB", and 1,260,000,000 bytes "1.3 GB".
    const std::string voicesText =
        naturalVoices
            ? "--natural-voices downloads the natural Reading voices (Kyutai Pocket TTS, through ggml, from Hugging "
              "Face) for English (about " +
                  setupFormat("%.0f MB",
                              static_cast<double>(naturalVoicePackDownloadBytes(NaturalVoicePack::english)) / 1e6) +
                  "), or for French with --language fr (about " +
                  setupFormat("%.1f GB",
                              static_cast<double>(naturalVoicePackDownloadBytes(NaturalVoicePack::french)) / 1e9) +
                  "), into the same folder, and prepares them for this computer (the first time takes a few "
                  "minutes). "
            : std::string(unavailableVoicesText) + " ";
    // The Whisper and Tidy Up sizes in this text are literals, and configure() repeats "about 1.6
    // GB" and "about 5.7 GB", so a change of model means editing both places.
    return speakerText +
        "--whisper downloads the deep transcription model (Whisper large-v3 turbo for whisper.cpp, about "
        "1.6 GB, from Hugging Face) into the same folder and loads it once, so "
        "murmel session deep-transcribe can transcribe meetings again after they end; an interrupted download "
        "resumes. An installed model is kept. With --model NAME it installs another Whisper model instead (" +
        WhisperModelCatalog::namesText() +
        "; tiny is about 75 MB, base 150 MB, small 490 MB); when Hugging Face does not serve a model's ready "
        "whisper.cpp file, its pinned OpenAI checkpoint is downloaded, checked by SHA-256 and converted on this "
        "computer. With --from PATH it installs a whisper.cpp model file you have, or converts a folder holding a "
        "transformers Whisper checkpoint (model.safetensors, config.json, vocab.json), such as a fine-tune. The "
        "model set up last is the one final transcripts use. " + voicesText +
        "--tidy-model downloads Tidy Up's model (" +
        std::string(TidyModel::displayName) +
        ", a GGUF file of about 5.7 GB from Hugging Face, pinned and checked by SHA-256) into the same folder; an "
        "interrupted download resumes. With --from FILE it installs a copy of a GGUF file already on this computer "
        "instead: that file, checked by SHA-256, or another chat model that llama.cpp loads, named as its file "
        "names it. --remove-tidy-model deletes it. --force downloads any of them again in any case.";
}

void Setup::configure(CLI::App& app) {
    recognition_.configure(app);
    // These two values change help text only. --speakers and --natural-voices are registered and
    // parsed either way, and run() leaves it to the service to answer when the install is
    // unavailable.
    const bool speakers = services_.speakers.installable();
    const bool voices = services_.voices.installsNaturalVoices;
    app.add_flag("--speakers", choice_.speakers,
                 speakers ? "Download and verify the speaker models used to label speakers (network, a Hugging "
                            "Face access token)."
                          : "Not available in this build yet: it has no pinned list of the speaker-model files to "
                            "check a download against.");
    app.add_flag("--whisper", choice_.whisper,
                 "Download and check the deep transcription model used after meetings (network, about 1.6 GB).");
    // The callback runs only when the option is given, so choice_.model stays nullopt otherwise.
    // problem() depends on that to tell an absent option from an empty value; --from and
    // --language work the same way.
    app.add_option_function<std::string>(
           "--model", [this](const std::string& value) { choice_.model = value; },
           "With --whisper: the Whisper model to install, one of " + WhisperModelCatalog::namesText() +
               " (the default is large-v3-turbo).")
        ->type_name("<name>");
    app.add_flag("--natural-voices", choice_.naturalVoices,
                 voices ? "Download and prepare the natural Reading voices (network; English unless --language fr)."
                        : "Not available in this build yet: it cannot install the natural Reading voices.");
    app.add_flag("--tidy-model", choice_.tidyModel, "Download and check Tidy Up's model (network, about 5.7 GB).");
    app.add_option_function<std::string>(
           "--from", [this](const std::string& value) { choice_.from = value; },
           "With --tidy-model: copy this model file, already on this computer, instead of downloading. With "
           "--whisper: install this whisper.cpp model file, or convert this folder holding a transformers Whisper "
           "checkpoint.")
        ->type_name("<path>");
    app.add_flag("--remove-tidy-model", choice_.removeTidyModel, "Delete Tidy Up's model and any unfinished download.");
    app.add_option_function<std::string>(
           "--language", [this](const std::string& value) { choice_.language = value; },
           "With --natural-voices: en (the default) or fr.")
        ->type_name("<language>");
    app.add_flag("--force", choice_.force,
                 "With --speakers, --whisper, --natural-voices, or --tidy-model: download and install the models "
                 "again even when they are installed.");
    setDiscussion(app, discussion(speakers, voices));
}

// Answers the message for the first broken rule, or nullopt for a usable choice. The order of the
// checks decides which message a choice with several mistakes gets.
std::optional<std::string> Setup::problem(const Choice& choice) {
    // Each flag counts as 0 or 1. --speakers with --whisper makes 2 and is refused below; 0 is
    // valid and means the speech assets.
    const int actions = int(choice.speakers) + int(choice.whisper) + int(choice.naturalVoices) +
                        int(choice.tidyModel) + int(choice.removeTidyModel);
    // Comes before the count, so --force --whisper --remove-tidy-model is told about --force
    // although it also names two actions.
    if (choice.force && (actions == 0 || choice.removeTidyModel)) {
        return "--force applies only with --speakers, --whisper, --natural-voices, or --tidy-model.";
    }
    if (actions > 1) {
        return "Choose one of --speakers, --whisper, --natural-voices, --tidy-model, and --remove-tidy-model.";
    }
    // At most one action is set from here on, so each check only has to ask whether its option's
    // own action is the chosen one.
    if (choice.from && !choice.tidyModel && !choice.whisper) return "--from applies only with --tidy-model or --whisper.";
    if (choice.model && !choice.whisper) return "--model applies only with --whisper.";
    // Only a --whisper choice gets this far with a model: --tidy-model --from FILE --model tiny
    // has already been refused by the check above. Both options say which Whisper model to
    // install, so only one may be given.
    if (choice.model && choice.from) return "Choose one of --model and --from.";
    if (choice.model) {
        if (const auto unknown = WhisperModelSetup::unknownModel(*choice.model)) return unknown;
    }
    if (choice.language && !choice.naturalVoices) return "--language applies only with --natural-voices.";
    if (choice.language) {
        // The match is exact, so "FR" does not pass for "fr". run() compares in the same way and
        // falls back to English when nothing matches, so an unknown language has to be stopped
        // here.
        bool known = false;
        for (const NaturalVoicePack pack : naturalVoicePacks) {
            known = known || *choice.language == naturalVoicePackLanguageCode(pack);
        }
        if (!known) return "--language must be en or fr.";
    }
    return std::nullopt;
}

void Setup::validate() {
    // Runs first, so a --from path that is refused here is reported ahead of a wrong combination
    // of options.
    if (choice_.from) requireUTF8Path(*choice_.from, "--from");
    if (const auto message = problem(choice_)) throw ValidationError(*message);
}

void Setup::installTidyModel(std::stop_token token) const {
    // No source means a download; the same distinction decides below what a stopped install is
    // said to have kept.
    const std::optional<std::filesystem::path> source =
        choice_.from ? std::optional<std::filesystem::path>(commandPath(*choice_.from)) : std::nullopt;
    // No file, downloaded or the user's own, is trusted by its size alone.
    if (services_.tidyPin.sha256.empty()) {
        // Thrown before setUp() is called, so nothing has been downloaded or copied yet. It
        // applies with --from as well.
        throw AurenError::unavailable("Cannot install " + std::string(TidyModel::fileName) +
                                      ": this build of Murmel has no pinned SHA-256 digest to verify it against.");
    }
    // setUp() reports through this object's callback, so it has to outlive that call.
    ProgressPrinter printer("Tidy Up model");
    try {
        TidyModelInstall::setUp(choice_.force, source, services_.tidyRoot, services_.tidyPin, services_.tidyFetch,
                                setupNotice, printer.callback(), services_.tidySeams, std::move(token));
    } catch (const CancellationError&) {
        // A stopped copy leaves nothing; a download keeps what arrived.
        const std::int64_t kept =
            source ? 0 : DownloadLeftovers::bytesBelow(TidyModel::partialFile(services_.tidyRoot));
        // Said here because untilStopped() replaces the exception with a bare exit status and
        // prints nothing. For a stopped copy the count is 0 even if an earlier download left a
        // partial file.
        Console::err(DownloadLeftovers::stoppedSentence("the Tidy Up model", kept, "murmel setup --tidy-model"));
        // Without the rethrow, control would go on to the Ready lines below and untilStopped()
        // would not learn of the stop.
        throw;
    }
    // Another chat model of the user's is named as its install recorded it;
    // the credits are those of the pinned model.
    const auto record = TidyModelRecord::read(services_.tidyRoot);
    // A missing record is treated as the pinned model; the order of the test also keeps
    // record->name from being read when there is no record.
    if (!record || record->name == TidyModel::displayName) {
        Console::out(TidyModel::readyMessage);
        Console::out(TidyModel::creditsLine);
    } else {
        Console::out("Ready: Tidy Up model (" + record->name + ").");
    }
}

std::string Setup::removedText(const TidyModelInstall::Removal& removal) {
    // The model takes precedence: if an unfinished download was removed along with it, only the
    // model is mentioned.
    if (removal.model) return "Removed: Tidy Up model.";
    if (removal.unfinished) return "Removed: the Tidy Up model's unfinished download; the model was not installed.";
    return "The Tidy Up model is not installed; nothing was removed.";
}

void Setup::installSpeechAssets() const {
    // Resolved once, so the notice, the install and the Ready line all refer to the same locale.
    const std::string locale = recognition_.resolvedLocale(services_.speech);
    // Only the speech backend is called "speech"; another value is shown as "dictation".
    const std::string backend = recognition_.backend == SpeechBackend::speech ? "speech" : "dictation";
    Console::err("Preparing " + backend + " assets for " + shownInput(locale) + "…");
    services_.speech.installAssets(locale, recognition_.backend, {});
    // Reached only when installAssets() returns, so an install that throws prints no Ready line.
    Console::out("Ready: " + locale + " (" + backend + ").");
}

void Setup::untilStopped(const std::function<void(std::stop_token)>& install) {
    // Ctrl-C stops the install where it is; the install has said what it
    // kept, and the tool ends with the signal's status.
    try {
        // Only a cancellation is translated below; other errors from the install reach the caller
        // unchanged.
        EvalInterrupt::run<void>(install);
    } catch (const CancellationError&) {
        throw ExitCode(EvalInterrupt::lastExitCode());
    }
}

// The order of the branches sets no priority between actions, because validate() has let at most
// one through.
void Setup::run() {
    if (choice_.naturalVoices) {
        // English is the starting value, so leaving out --language gives the English pack, while
        // --language fr makes the loop switch to the French one.
        NaturalVoicePack pack = NaturalVoicePack::english;
        for (const NaturalVoicePack candidate : naturalVoicePacks) {
            if (choice_.language && *choice_.language == naturalVoicePackLanguageCode(candidate)) pack = candidate;
        }
        // Runs outside untilStopped(), as the speaker and speech-asset installs do: no stop token
        // is passed, and a cancellation would reach the caller as it is.
        services_.voices.setUpNaturalVoices(pack, choice_.force, setupNotice);
    } else if (choice_.tidyModel) {
        untilStopped([this](std::stop_token token) { installTidyModel(std::move(token)); });
    } else if (choice_.removeTidyModel) {
        Console::out(removedText(TidyModelInstall::remove(services_.tidyRoot, services_.tidySeams)));
    } else if (choice_.speakers) {
        services_.speakers.run(choice_.force);
    } else if (choice_.whisper) {
        // The values are positional: force, model, source path. Model and path are never both set,
        // since problem() refuses that pair; with neither, the choice of model is left to the
        // service.
        const WhisperModelSetup::Request request{
            choice_.force, choice_.model,
            choice_.from ? std::optional<std::string>(commandPath(*choice_.from).string()) : std::nullopt};
        untilStopped([this, &request](std::stop_token token) { services_.whisper.run(request, std::move(token)); });
    } else {
        installSpeechAssets();
    }
}

}  // namespace auren
