/*
 * Connects the natural-voice renderer to the command-line tool. resolve turns a typed name into an
 * installed voice or an error, and renderer assembles the speech engine, the hear-back check, the
 * system-voice fallback and the event messages. The installed packs and the attempt to filter the
 * engine's log are remembered per object under mutex_. process() gives the one object shared by
 * the whole process, so both are then settled once per run.
 */
#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Voices/LocalSpeechChunkChecker.hpp"
#include "AurenCLI/Voices/UserLanguages.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenPocket/Engine/PocketGgmlEngine.hpp"
#include "AurenPocket/Log/EngineLogFilter.hpp"
#include "AurenPocket/Synthesis/PocketSpeechBackend.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/UserStores/PronunciationStore.hpp"
#include "AurenSynthesis/NaturalSpeech/EngineSpokenFormNormalizer.hpp"
#include "AurenSynthesis/NaturalVoices/NativeParagraphFallback.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceTemporaries.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren {

namespace {

// The process's filter of the engine's log lines, finished at exit so that
// standard error is restored and every pending line is written.
std::unique_ptr<EngineLogFilter>& naturalVoicesLogFilter() {
    static std::unique_ptr<EngineLogFilter> filter;
    return filter;
}

void finishNaturalVoicesLogFilter() {
    // The pointer is empty when no filter could be installed, and there is then nothing to finish.
    if (const std::unique_ptr<EngineLogFilter>& filter = naturalVoicesLogFilter()) filter->finish();
}

// The format must use at most two floating-point conversions. With just one, the second number is
// ignored, as printf allows for surplus arguments. Text beyond 63 characters is cut off.
std::string naturalVoicesPercent(const char* format, double first, double second = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}

// Turns each kind of event into its line, or into nothing when the user need not be told.
// std::visit needs a call operator for every kind the variant can hold, so a new kind without one
// here does not compile.
struct NaturalEventLine {
    std::optional<std::string> operator()(const NaturalSpeechEvents::Checked& event) const {
        // A passed check is silent. A failed one with take 1 and error rate 0.4 reads "(take 1,
        // 40% of its words heard wrong); rendering it again."; any other take announces a system
        // voice.
        if (event.verdict.passed) return std::nullopt;
        return "Paragraph " + std::to_string(event.paragraph) + " did not sound right (take " +
               std::to_string(event.take) + ", " +
               naturalVoicesPercent("%.0f", event.verdict.wordErrorRate * 100) + "% of its words heard wrong); " +
               (event.take == 1 ? "rendering it again." : "trying a system voice.");
    }
    std::optional<std::string> operator()(const NaturalSpeechEvents::CheckUnavailable& event) const {
        return "Note: no on-device recognizer for " + event.language +
               " is installed, so paragraphs are not checked. Install one with murmel setup --locale " +
               event.language + ".";
    }
    std::optional<std::string> operator()(const NaturalSpeechEvents::CheckFailed& event) const {
        return "Note: paragraph " + std::to_string(event.paragraph) + " could not be checked: " + event.reason;
    }
    std::optional<std::string> operator()(const NaturalSpeechEvents::FellBack& event) const {
        return "Paragraph " + std::to_string(event.paragraph) + " is read by " + event.voice + ": " + event.reason +
               ".";
    }
    std::optional<std::string> operator()(const NaturalSpeechEvents::KeptNatural& event) const {
        const std::string kept = "Paragraph " + std::to_string(event.paragraph) + " keeps the natural voice: ";
        // Without an error rate for the fallback there is nothing to compare. Otherwise 0.3
        // against 0.2 reads "heard with 30% of its words wrong, against 20%".
        if (!event.fallbackErrorRate) return kept + event.voice + " could not be checked.";
        return kept + event.voice +
               naturalVoicesPercent(" was heard with %.0f%% of its words wrong, against %.0f%%.",
                                    *event.fallbackErrorRate * 100, event.naturalErrorRate * 100);
    }
};

}  // namespace

// Builds the services of the real tool. The environment is stored first because the models root is
// derived from it. Several of the functions refer to env, so it must outlive the services and
// every copy of them.
NaturalVoicesCLI::Services NaturalVoicesCLI::Services::live(const SystemEnv& env) {
    Services services;
    services.env = &env;
    services.environment = processEnvironment();
    services.modelsRoot = NaturalVoiceModels::root(services.environment);
    services.loader = PocketGgmlEngine::loader(env);
    services.speech = SpeechService::live();
    services.systemVoices = NativeSpeechRenderer::Services::system(env);
    // The root is copied into the function because services is a local that is gone once live
    // returns.
    services.scanInstalled = [root = services.modelsRoot, &env] {
        return NaturalVoiceModels::installedPacks(root, env);
    };
    services.pronunciations = [&env] { return PronunciationStore(PronunciationStore::defaultURL(), env).load(); };
    services.write = [](const std::string& line) { Console::err(line); };
    services.filterEngineLog = true;
    return services;
}

NaturalVoicesCLI::NaturalVoicesCLI(Services services) : services_(std::move(services)) {}

NaturalVoicesCLI::~NaturalVoicesCLI() = default;

NaturalVoicesCLI& NaturalVoicesCLI::process() {
    // Built on the first call, and C++ makes that safe when several threads arrive together. Later
    // calls reuse the same object and with it the stored pack scan.
    static NaturalVoicesCLI binding(Services::live(SystemEnv::host()));
    return binding;
}

bool NaturalVoicesCLI::checksByDefault(const Environment& environment) {
    const auto found = environment.find("AUREN_NATURAL_CHECK");
    // Only the exact value "0" turns the checks off; unset, empty or "false" leaves them on.
    return found == environment.end() || found->second != "0";
}

std::optional<std::string> NaturalVoicesCLI::eventLine(const NaturalSpeechEvent& event) {
    return std::visit(NaturalEventLine{}, event);
}

void NaturalVoicesCLI::filterEngineLogOnce() {
    {
        const MutexLock lock(mutex_);
        // Services that leave filterEngineLog false never have standard error redirected from
        // here.
        if (!services_.filterEngineLog || filterTried_) return;
        filterTried_ = true;
    }
    // Installed once: a failure leaves standard error as it is and is not
    // tried again.
    naturalVoicesLogFilter() = EngineLogFilter::install(2);
    // Registered after the static pointer has been created, so at exit the handler runs before the
    // pointer is destroyed and still finds the filter.
    if (naturalVoicesLogFilter()) std::atexit(finishNaturalVoicesLogFilter);
}

std::filesystem::path NaturalVoicesCLI::temporaryRoot(const std::optional<std::filesystem::path>& scratch) const {
    // A scratch folder from the caller is used as given, without being created or checked here.
    if (scratch) return *scratch;
    try {
        return PrivateTemporaryFolder::ensure(services_.environment, *services_.env);
    } catch (const std::exception&) {
        // The checks and fallbacks that need it then fail with their own
        // sentences; the renderer itself never fails for it.
        return AurenPaths::temporary(services_.environment);
    }
}

// Assembles a renderer ready for use. The pack set is fixed by the caller, and scratch, when
// given, replaces the private temporary folder for the checks and fallbacks. With log false the
// renderer works the same but writes no event lines.
std::unique_ptr<NaturalSpeechRenderer> NaturalVoicesCLI::renderer(bool log,
                                                                  const std::optional<std::filesystem::path>& scratch,
                                                                  std::set<NaturalVoicePack> installed) {
    // Comes before the engine backend is built, so that log lines from its loading can already
    // pass through the filter.
    filterEngineLogOnce();
    const SystemEnv& env = *services_.env;
    const std::filesystem::path root = temporaryRoot(scratch);

    // Old scratch folders of processes that ended are swept from the private
    // temporary folder, whatever the scratch folder of this renderer.
    const std::filesystem::path swept = scratch ? temporaryRoot(std::nullopt) : root;
    // The sweep runs on a worker and its handle is dropped, so rendering does not wait for it. The
    // path is copied because the task may outlast this call; env is held by reference and must
    // outlive the task.
    static_cast<void>(env.workers().submit([swept, &env](std::stop_token) {
        try {
            static_cast<void>(NaturalVoiceTemporaries::sweep(swept, env.wallNow(), env));
        } catch (const std::exception&) {
            // The sweep's failures are not reported.
        }
    }));

    NaturalSpeechRenderer::Services services;
    services.backend = std::make_shared<PocketSpeechBackend>(services_.modelsRoot, services_.loader);
    services.checker = std::make_shared<LocalSpeechChunkChecker>(
        root, LocalSpeechChunkChecker::Services{services_.speech,
                                                UserLanguages::preferredTags(services_.environment), &env});
    services.checksByDefault = checksByDefault(services_.environment);
    NativeParagraphFallback::Services fallback;
    fallback.renderer = services_.systemVoices;
    fallback.env = &env;
    services.fallback = std::make_shared<NativeParagraphFallback>(root, std::move(fallback));
    services.normalizer = std::make_shared<EngineSpokenFormNormalizer>();
    services.pronunciations = services_.pronunciations;
    // The renderer sees the packs as they were when it was made; this function never scans again.
    services.installedPacks = [installed = std::move(installed)] { return installed; };

    auto renderer = std::make_unique<NaturalSpeechRenderer>(std::move(services), env);
    // Copies the flag and the writer instead of holding this, so the callback does not depend on
    // the lifetime of this object.
    renderer->setOnEvent([log, write = services_.write](const NaturalSpeechEvent& event) {
        if (!log || !write) return;
        if (const std::optional<std::string> line = eventLine(event)) write(*line);
    });
    return renderer;
}

// Scans for packs on first use and returns that same answer from then on, so a pack installed
// later is not seen by this object.
std::set<NaturalVoicePack> NaturalVoicesCLI::installedPacks() {
    {
        const MutexLock lock(mutex_);
        if (installedSnapshot_) return *installedSnapshot_;
    }
    std::set<NaturalVoicePack> scanned;
    // The scan runs without the lock so that other callers are not held up by disk access. Without
    // a scan function, no pack counts as installed.
    if (services_.scanInstalled) scanned = services_.scanInstalled();
    const MutexLock lock(mutex_);
    // If two threads scanned at once, the first result stored wins and the other is dropped, so
    // both return the same set.
    if (!installedSnapshot_) installedSnapshot_ = std::move(scanned);
    return *installedSnapshot_;
}

std::string NaturalVoicesCLI::notInstalled(NaturalVoicePack pack) {
    return "The " + std::string(naturalVoicePackLanguageName(pack)) +
           " natural voices are not installed. Run murmel setup --natural-voices" +
           (pack == NaturalVoicePack::french ? " --language fr" : "") + " (about " +
           naturalVoicePackDownloadSize(pack) + ").";
}

// Has three outcomes: the voice when its pack is installed, an error when the name is a natural
// voice's but cannot be used, and an empty result when the name is not a natural one, which leaves
// it to the caller.
std::optional<NaturalVoice> NaturalVoicesCLI::resolve(std::string_view name) {
    if (const std::optional<NaturalVoice> voice = NaturalVoiceCatalog::match(name)) {
        if (installedPacks().contains(voice->pack)) return voice;
        throw AurenError::unavailable(notInstalled(voice->pack));
    }
    // Reached only when no catalogue voice matched, so a name that still looks natural is reported
    // as unknown instead of being passed over silently.
    if (NaturalVoiceCatalog::isNatural(name)) {
        throw AurenError::unavailable("No natural voice is named \"" + std::string(name) + "\"" + voicesListed);
    }
    return std::nullopt;
}

PronunciationList NaturalVoicesCLI::pronunciations() const {
    // Without a loader the list is empty. With one, it is called each time, and its errors reach
    // the caller.
    return services_.pronunciations ? services_.pronunciations() : PronunciationList();
}

}  // namespace auren
