/*
 * Runs natural-voice speech in a child process and turns its exit status and audio file into a
 * result or an error. Both `render` forms go through `renderIn`, whose order matters: check the
 * voice, acquire the gate, make the folder, launch and register the child, wait for its exit, read
 * its error lines, then read the audio. Guard objects undo the folder and the gate on return and
 * on throw. The cancellation callback, the delayed kill and the exit handler all work on one
 * shared child object.
 */
#include "AurenAppModel/Reading/NaturalVoices/HelperNaturalRenderer.hpp"

#include <signal.h>
#include <sndfile.h>

#include <charconv>
#include <exception>
#include <stop_token>

#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceToolLines.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalHelperScratch.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren {

// Filled in by the constructor and read-only afterwards. Each render holds its own shared
// reference, so a render in progress does not depend on the renderer object staying alive.
struct HelperNaturalRenderer::Config {
    std::shared_ptr<MaintenanceLauncher> launcher;
    std::function<std::set<NaturalVoicePack>()> installedPacks;
    std::shared_ptr<NaturalVoiceHelperGate> gate;
    NaturalVoiceHelpers* helpers = nullptr;
    std::chrono::milliseconds killAfter{};
    std::shared_ptr<TaskTimer> timer;
    std::function<std::optional<std::string>(std::string_view language)> bestSystemVoice;
    NaturalVoiceHelperChild::SignalSent signalSent;
    Environment environment;
    SystemEnv env;
    pid_t appPID = 0;
};

namespace {

const Log& naturalHelperLog() {
    static const Log log("reading");
    return log;
}

// At most this much of a helper's standard error is read.
constexpr std::int64_t naturalHelperErrorBytes = 4 * 1024 * 1024;

// The "Note:" lines logged in this run of the app: each once.
bool naturalHelperFirstNote(const std::string& line) {
    // The set is shared by all renders in the process and may be reached from several threads,
    // hence the lock. It only grows.
    static Mutex mutex;
    static std::set<std::string> logged;
    MutexLock lock(mutex);
    return logged.insert(line).second;
}

// Splits at line feeds and drops empty lines: "a\n\nb" gives "a" and "b". A last line without a
// line feed is kept, and empty input gives no lines, which the error message in `renderIn` relies
// on.
std::vector<std::string> naturalHelperErrorLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        if (end > start) lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Logs the lines that say how the render went. They may quote the text
// read, so they stay private.
void logNaturalHelperLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const bool note = line.starts_with("Note:");
        if (!note && !line.starts_with("Paragraph")) continue;
        // Only notes are held back as repeats; a "Paragraph" line is logged each time it occurs.
        if (note && !naturalHelperFirstNote(line)) continue;
        naturalHelperLog().notice("Natural voice: %{private}s", {line});
    }
}

// Failures are logged rather than thrown, because this runs inside a catch block that must rethrow
// its own error, and in clean-up started by a destructor.
void removeNaturalHelperFolder(const std::filesystem::path& folder, const SystemEnv& env) {
    try {
        NaturalVoiceHelpers::removeFolder(folder, env);
    } catch (const std::exception& error) {
        naturalHelperLog().error("Could not remove a natural voice folder: %{public}s", {error.what()});
    }
}

// Every way out of a render once its folder exists: the folder's removal
// starts on the worker pool (the render does not wait for it).
struct NaturalHelperFolderCleanup {
    NaturalVoiceHelpers* helpers;
    std::filesystem::path folder;
    SystemEnv env;
    WorkerPool* workers;

    NaturalHelperFolderCleanup(NaturalVoiceHelpers* helpers, std::filesystem::path folder, SystemEnv env,
                               WorkerPool* workers)
        : helpers(helpers), folder(std::move(folder)), env(std::move(env)), workers(workers) {}
    NaturalHelperFolderCleanup(const NaturalHelperFolderCleanup&) = delete;
    NaturalHelperFolderCleanup& operator=(const NaturalHelperFolderCleanup&) = delete;
    ~NaturalHelperFolderCleanup() {
        // The task captures copies because it may run after this object is gone; `helpers` is a
        // plain pointer, so the registry must outlive the task. The folder is forgotten even when
        // its removal failed and was logged.
        auto remove = [helpers = helpers, folder = folder, env = env](std::stop_token) {
            removeNaturalHelperFolder(folder, env);
            helpers->forgetFolder(folder);
        };
        // When the pool does not take the task, the removal runs right here, so the folder is
        // still dealt with.
        if (!workers->submit(remove)) remove(std::stop_token());
    }
};

// The gate is released on every way out once it was acquired.
struct NaturalHelperGateHold {
    std::shared_ptr<NaturalVoiceHelperGate> gate;

    // Does not acquire anything: construct it only after `acquire` has completed, or the
    // destructor releases a turn that was not taken.
    explicit NaturalHelperGateHold(std::shared_ptr<NaturalVoiceHelperGate> gate) : gate(std::move(gate)) {}
    // A copy would release the gate a second time.
    NaturalHelperGateHold(const NaturalHelperGateHold&) = delete;
    NaturalHelperGateHold& operator=(const NaturalHelperGateHold&) = delete;
    ~NaturalHelperGateHold() { gate->release(); }
};

// SIGTERM now; SIGKILL after `killAfter` unless the helper has ended.
void stopNaturalHelper(const std::shared_ptr<NaturalVoiceHelperChild>& child, const std::shared_ptr<TaskTimer>& timer,
                       std::chrono::milliseconds killAfter) {
    child->signal(SIGTERM);
    // Without a timer the helper gets SIGTERM only.
    if (!timer) return;
    // A weak reference keeps the waiting kill from holding the child object alive; if the object
    // has gone by then, nothing is sent.
    const std::weak_ptr<NaturalVoiceHelperChild> weak = child;
    timer->schedule(timer->now() + killAfter, [weak] {
        if (const auto helper = weak.lock()) helper->signal(SIGKILL);
    });
}

// Opens the file only for its header and reads no samples. The duration is frames divided by rate:
// 48000 frames at 24000 Hz give 2.0 seconds.
RenderedAudio readNaturalHelperOutput(const std::filesystem::path& url) {
    SF_INFO info{};
    const SoundFileOpening::Opened opened = SoundFileOpening::path(url, SFM_READ, info);
    if (opened.file == nullptr) {
        throw AurenError::io("Could not read the audio file " + url.string() + ": " + opened.description);
    }
    // Closed before the rate is checked, so the throw below does not leak the handle.
    sf_close(opened.file);
    // Guards the division that follows.
    if (info.samplerate <= 0) throw AurenError::io("The audio file " + url.string() + " has no sample rate.");
    const auto rate = static_cast<double>(info.samplerate);
    return RenderedAudio{url, static_cast<double>(info.frames) / rate, static_cast<std::int64_t>(info.frames), rate};
}

std::string naturalVoicesNotInstalled(NaturalVoicePack pack, std::string_view then) {
    return "The " + std::string(naturalVoicePackLanguageName(pack)) +
           " natural voices are not installed. Download them in Settings › Reading, then " + std::string(then);
}

}  // namespace

HelperNaturalRenderer::HelperNaturalRenderer(std::shared_ptr<MaintenanceLauncher> launcher, const SystemEnv& env)
    : HelperNaturalRenderer(Request{.launcher = std::move(launcher), .env = env}) {}

HelperNaturalRenderer::HelperNaturalRenderer(Request request) {
    auto config = std::make_shared<Config>();
    config->launcher = std::move(request.launcher);
    // A null gate or registry in the request means the shared one, so separately built renderers
    // still take turns with each other.
    config->gate = request.gate ? std::move(request.gate) : NaturalVoiceHelperGate::shared();
    config->helpers = request.helpers ? request.helpers : &NaturalVoiceHelpers::shared();
    config->killAfter = request.killAfter;
    config->timer = std::move(request.timer);
    config->signalSent = std::move(request.signalSent);
    config->environment = std::move(request.environment);
    config->env = request.env.get();
    config->appPID = request.appPID;
    config->installedPacks = std::move(request.installedPacks);
    config->bestSystemVoice = std::move(request.bestSystemVoice);
    // The default functions below are stored inside the config they read. A shared pointer
    // captured there would form a cycle and never be freed; the plain pointer is valid for as long
    // as the config that holds them.
    const Config* const own = config.get();
    if (!config->installedPacks) {
        // Evaluated at each check, not once at construction, so the answer can change while the
        // renderer exists.
        config->installedPacks = [own] {
            return NaturalVoiceModels::installedPacks(NaturalVoiceModels::root(own->environment), own->env);
        };
    }
    if (!config->bestSystemVoice) {
        config->bestSystemVoice = [own](std::string_view language) -> std::optional<std::string> {
            const NativeSpeechRenderer system({}, NativeSpeechRenderer::Services::system(own->env));
            const auto voice = system.bestVoice(language);
            return voice ? std::optional(voice->id) : std::nullopt;
        };
    }
    config_ = std::move(config);
}

// Static and given the config, so that `renderIn` can use it without the renderer. An unknown
// identifier and a missing pack get different messages, since only the second can be solved by a
// download.
void HelperNaturalRenderer::check(const Config& config, std::string_view identifier) {
    const auto voice = NaturalVoiceCatalog::voice(identifier);
    if (!voice) throw AurenError::unavailable("Speech voice is unavailable: " + std::string(identifier));
    if (config.installedPacks().contains(voice->pack)) return;
    throw AurenError::unavailable(naturalVoicesNotInstalled(voice->pack, "try again."));
}

void HelperNaturalRenderer::checkVoice(std::string_view identifier) { check(*config_, identifier); }

NaturalRenderSettings HelperNaturalRenderer::currentSettings(const NaturalVoice& voice) const {
    NaturalRenderSettings settings;
    // Any pack other than the French one asks for an English fallback.
    settings.fallbackVoice = config_->bestSystemVoice(voice.pack == NaturalVoicePack::french ? "fr" : "en");
    const auto check = config_->environment.find("AUREN_NATURAL_CHECK");
    // Only the exact text "0" turns the check off; an unset variable or "false" leaves it on.
    settings.checked = check == config_->environment.end() || check->second != "0";
    settings.spokenForm = true;
    return settings;
}

std::optional<ReadingAudioRenderer::Settings> HelperNaturalRenderer::renderSettings(std::string_view identifier) const {
    const auto voice = NaturalVoiceCatalog::voice(identifier);
    if (!voice) return std::nullopt;
    return currentSettings(*voice).values();
}

std::string HelperNaturalRenderer::rateText(float rate) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, rate);
    std::string text(buffer, written.ptr);
    // Any of these characters shows that the text is already a decimal, an exponent form, "inf" or
    // "nan". So 2 becomes "2.0", while 0.8 and 1e+20 stay as they are.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

// The text to be read is not an argument; the helper gets the path of "part.txt", which `renderIn`
// must have written into the folder beforehand.
std::vector<std::string> HelperNaturalRenderer::arguments(const Arguments& request) {
    std::vector<std::string> arguments{"say",
                                       "--voice",
                                       request.voice,
                                       "--text-file",
                                       (request.folder / "part.txt").string(),
                                       "--scratch-directory",
                                       request.folder.string(),
                                       "--output",
                                       request.output.string(),
                                       "--parent-pid",
                                       std::to_string(request.parent)};
    // The three settings are passed together or not at all. A missing fallback voice is still
    // passed, as an empty argument.
    if (request.savedSettings) {
        const NaturalRenderSettings saved = NaturalRenderSettings::fromValues(*request.savedSettings);
        arguments.insert(arguments.end(), {"--check", saved.checked ? "on" : "off", "--fallback-voice",
                                           saved.fallbackVoice.value_or(""), "--spoken-form",
                                           saved.spokenForm ? "on" : "off"});
    }
    if (request.rate) arguments.insert(arguments.end(), {"--rate", rateText(*request.rate)});
    return arguments;
}

Task<RenderedAudio> HelperNaturalRenderer::render(ReadingAudioRequest request) {
    return renderIn(config_, std::move(request), std::nullopt);
}

Task<RenderedAudio> HelperNaturalRenderer::render(ReadingAudioRequest request, std::optional<Settings> savedSettings) {
    return renderIn(config_, std::move(request), std::move(savedSettings));
}

Task<RenderedAudio> HelperNaturalRenderer::renderIn(std::shared_ptr<const Config> config, ReadingAudioRequest request,
                                                    std::optional<Settings> savedSettings) {
    // Both checks come before the gate, so a request that cannot succeed does not wait for its
    // turn.
    if (!request.voiceIdentifier) throw AurenError::invalidInput("A natural voice must be named.");
    const std::string voice = *request.voiceIdentifier;
    check(*config, voice);

    co_await config->gate->acquire();
    const NaturalHelperGateHold hold{config->gate};

    WorkerPool* const own = co_await currentWorkers();
    WorkerPool& workers = own ? *own : WorkerPool::current();
    NaturalVoiceHelpers* const helpers = config->helpers;
    const std::filesystem::path folder = co_await offload(
        [helpers, text = request.text, environment = config->environment, env = config->env,
         owner = config->appPID](std::stop_token) {
            return helpers->makeFolder([&] {
                const std::filesystem::path parent = PrivateTemporaryFolder::ensure(environment, env);
                const std::filesystem::path made = NaturalHelperScratch::create(parent, owner, env);
                // The clean-up guard does not exist yet, so a failed write has to remove the
                // folder here. The removal logs its own errors, and the write's error is the one
                // rethrown.
                try {
                    AtomicFile::write(text, made / "part.txt", 0600, env);
                } catch (...) {
                    removeNaturalHelperFolder(made, env);
                    throw;
                }
                return made;
            });
        });
    // Declared after `hold` and therefore destroyed before it: the removal is handed over before
    // the gate lets the next render in.
    const NaturalHelperFolderCleanup cleanup{helpers, folder, config->env, &workers};

    const std::vector<std::string> arguments = HelperNaturalRenderer::arguments(
        {voice, folder, request.destination, config->appPID, std::move(savedSettings), request.rate});
    const auto child = std::make_shared<NaturalVoiceHelperChild>(config->signalSent);
    const std::shared_ptr<TaskTimer> timer = config->timer ? config->timer : workers.timer();
    const std::chrono::milliseconds killAfter = config->killAfter;

    const std::stop_token token = co_await currentToken();
    // Catches a cancellation that came during the wait for the gate or the folder, before any
    // process is started.
    if (token.stop_requested()) throw CancellationError();
    // Any thread: a cancellation before the pid is known is acted on when
    // it is recorded below.
    const std::stop_callback onCancel(token, [child, timer, killAfter] {
        if (child->cancel()) stopNaturalHelper(child, timer, killAfter);
    });
    auto exited = makePending<std::int32_t>();
    const std::int32_t pid = config->launcher->run(
        arguments, std::nullopt, folder / "stderr.txt",
        [child, helpers, resolver = std::move(exited.first)](std::int32_t status) {
            // The end is recorded and the child unregistered before the resolver lets the render
            // go on.
            child->markEnded();
            helpers->remove(child);
            resolver.resolve(status);
        });
    // Still on the main executor, where the child is reaped: it has not been.
    const bool cancelledMeanwhile = child->attach(pid);
    // Must follow the launch with no suspension in between. If the exit handler ran first, its
    // removal would find nothing and an ended child would stay registered.
    if (child->pid()) helpers->add(child);
    if (cancelledMeanwhile) stopNaturalHelper(child, timer, killAfter);
    // A cancelled render waits here too, so the folder and the gate are kept until the helper has
    // really exited.
    const std::int32_t status = co_await std::move(exited.second);

    const std::vector<std::string> lines = co_await offload([url = folder / "stderr.txt", env = config->env](std::stop_token) {
        try {
            return naturalHelperErrorLines(AtomicFile::readIfPresent(url, naturalHelperErrorBytes, env).value_or(""));
        } catch (...) {
            // These lines only serve the log and the error text, so a failed read counts as no
            // lines and does not fail the render.
            return std::vector<std::string>();
        }
    });
    logNaturalHelperLines(lines);
    // Tested before the status, because a helper stopped by our own signal would otherwise be
    // reported as a failure. A helper that finished just as the cancellation came also counts as
    // cancelled.
    if (token.stop_requested()) throw CancellationError();
    if (status != 0) {
        // The last error line becomes the message; with none, status 3 gives "The natural voice
        // stopped (code 3)."
        throw AurenError::incomplete(lines.empty()
                                         ? "The natural voice stopped (code " + std::to_string(status) + ")."
                                         : NaturalVoiceToolLines::withoutErrorPrefix(lines.back()));
    }
    co_return co_await offload(
        [url = request.destination](std::stop_token) { return readNaturalHelperOutput(url); });
}

}  // namespace auren
