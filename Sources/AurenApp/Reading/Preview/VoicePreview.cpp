/*
 * Lets the user hear a voice: speak() stops what is running, settles on a voice and takes one of
 * two paths. A system voice goes to a new speaker in synthesizer_, whose end comes back through
 * ended(). A natural voice starts naturalTask() in natural_, which renders a file in a private
 * folder and puts its playback in player_ until playbackFinished() clears it. isBusy() reads those
 * three slots, and changed() calls onChange when they fill or empty. An end may arrive late, so
 * both end callbacks hold a weak reference and compare the sender with the current slot.
 */
#include "AurenApp/Reading/Preview/VoicePreview.hpp"

#include <fcntl.h>

#include <QAudioOutput>
#include <QBuffer>
#include <QByteArray>
#include <QMediaPlayer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <stop_token>

#include "AurenApp/Reading/DesktopReadingFacts.hpp"
#include "AurenAppModel/Reading/NaturalVoices/HelperNaturalRenderer.hpp"
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelpers.hpp"
#include "AurenAppModel/Reading/NaturalVoices/ReadingVoices.hpp"
#include "AurenApp/Reading/Preview/SystemVoiceSpeaker.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"
#include "AurenSynthesis/Voices/VoiceLocale.hpp"

namespace auren {

namespace {

const Log& previewLog() {
    static const Log log("reading");
    return log;
}

// Every way out of a natural preview once its folder exists: the folder is
// removed on the worker pool (nobody waits for it), then forgotten by the
// helpers' registry.
struct PreviewFolderRemoval {
    std::filesystem::path folder;
    // Neither pointer is owned: both must outlive this object, and the registry the queued job as
    // well.
    NaturalVoiceHelpers* helpers;
    SystemEnv env;
    WorkerPool* workers;

    PreviewFolderRemoval(std::filesystem::path folder, NaturalVoiceHelpers* helpers, SystemEnv env, WorkerPool* workers)
        : folder(std::move(folder)), helpers(helpers), env(std::move(env)), workers(workers) {}
    PreviewFolderRemoval(const PreviewFolderRemoval&) = delete;
    PreviewFolderRemoval& operator=(const PreviewFolderRemoval&) = delete;
    ~PreviewFolderRemoval() {
        // The job copies what it needs, because this object may be gone by the time a worker runs
        // it.
        auto remove = [folder = folder, helpers = helpers, env = env](std::stop_token) {
            try {
                NaturalVoiceHelpers::removeFolder(folder, env);
            } catch (const std::exception& error) {
                std::error_code ignored;
                // A folder that is already gone needs no message. symlink_status() does not follow
                // links, so a dangling link still counts as there, as does a path whose state
                // cannot be read.
                if (std::filesystem::symlink_status(folder, ignored).type() != std::filesystem::file_type::not_found) {
                    previewLog().error("Could not remove a preview folder: %{public}s", {error.what()});
                }
            }
            // Reached after a failed removal as well, as the catch above swallows the error; the
            // registry keeps the folder until the attempt is over.
            helpers->forgetFolder(folder);
        };
        // If the pool does not take the job, it runs here on the current thread, so the removal is
        // still tried.
        if (!workers->submit(remove)) remove(std::stop_token());
    }
};

// The media player over a rendered sample read into memory, so that its
// folder may go as soon as it plays.
class MediaPreviewPlayback final : public PreviewPlayback {
public:
    MediaPreviewPlayback(QByteArray bytes, const std::filesystem::path& file, std::weak_ptr<VoicePreview> preview)
        : preview_(std::move(preview)) {
        // The buffer is a member declared before player_, and so outlives it; it is filled and
        // open before the player gets it as its source.
        buffer_.setData(bytes);
        buffer_.open(QIODevice::ReadOnly);
        player_ = std::make_unique<QMediaPlayer>();
        output_ = std::make_unique<QAudioOutput>();
        player_->setAudioOutput(output_.get());
        // The timer is bound to the player, so it does not fire once stop() has deleted it, which
        // keeps `this` valid inside. A bad file may report both InvalidMedia and an error: two
        // timers start, the first makes the owner drop this playback, and the second dies with the
        // player.
        auto finished = [this] {
            // Told after the signal's own turn: the player is not deleted
            // from inside its own signal.
            QTimer::singleShot(0, player_.get(), [weak = preview_, this] {
                if (const auto owner = weak.lock()) owner->playbackFinished(*this);
            });
        };
        QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged,
                         [finished](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) finished();
                         });
        QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, [finished](QMediaPlayer::Error error, const QString&) {
            if (error != QMediaPlayer::NoError) finished();
        });
        player_->setSourceDevice(&buffer_, QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    ~MediaPreviewPlayback() override { stop(); }

    bool play() {
        player_->play();
        return player_->playbackState() == QMediaPlayer::PlayingState;
    }
    void stop() override {
        if (!player_) return;
        // Disconnected before stopping, so no signal reaches the lambdas while the player is taken
        // apart.
        QObject::disconnect(player_.get(), nullptr, nullptr, nullptr);
        player_->stop();
        player_.reset();
        output_.reset();
    }

private:
    std::weak_ptr<VoicePreview> preview_;
    QBuffer buffer_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
};

std::string previewProblem(const std::exception& error) { return error.what(); }

// Parameters are taken by value because a coroutine keeps its own copies: the renderer stays alive
// until the render ends. The returned audio is dropped, since the caller chose the file and
// already knows its path.
Task<void> renderPreviewWithHelper(std::shared_ptr<HelperNaturalRenderer> renderer, VoicePreview::NaturalRender request) {
    Task<RenderedAudio> rendering = renderer->render(
        ReadingAudioRequest{std::move(request.text), std::move(request.voiceIdentifier), request.rate, request.file},
        std::nullopt);
    (void)co_await std::move(rendering);
}

}  // namespace

// What it renders, with what, and where.
struct VoicePreview::NaturalJob {
    NaturalRender request;
    RenderNatural render;
    // "auren-preview-<UUID>", made in the per-user temporary folder.
    std::string folderName;
    NaturalVoiceHelpers* helpers = nullptr;
    Environment environment;
    SystemEnv env;
};

std::shared_ptr<VoicePreview> VoicePreview::make(Services services) {
    return std::shared_ptr<VoicePreview>(new VoicePreview(std::move(services)));
}

VoicePreview::VoicePreview(Services services) : env_(services.env.get()), services_(std::move(services)) {
    // The services kept name the copy of the environment kept beside them.
    services_.env = env_;
    if (!services_.helpers) services_.helpers = &NaturalVoiceHelpers::shared();
    auto system = std::make_shared<const SystemEnv>(env_);
    // One renderer serves all the defaults that are missing, and none is built if the caller
    // supplied all three. Each default holds `system` too, which keeps the environment alive as
    // long as the renderer made from it.
    if (!services_.systemVoices || !services_.bestSystemVoice || !services_.makeSpeaker) {
        auto renderer = std::make_shared<const NativeSpeechRenderer>(
            NativeSpeechRenderer::Pronunciations{}, NativeSpeechRenderer::Services::system(*system));
        if (!services_.systemVoices) services_.systemVoices = [renderer, system] { return renderer->voices(); };
        if (!services_.bestSystemVoice) {
            services_.bestSystemVoice = [renderer, system](std::string_view language) {
                return renderer->bestVoice(language);
            };
        }
        if (!services_.makeSpeaker) {
            // Runs for each system preview, so the English fallback is looked up anew; each
            // speaker gets engines from its own Services::system() call rather than the
            // renderer's.
            services_.makeSpeaker = [renderer, system, main = services_.main](SystemSpeaker::Ended ended) {
                const auto english = renderer->bestVoice("en");
                return std::shared_ptr<SystemSpeaker>(SystemVoiceSpeaker::make(
                    {.main = main,
                     .engines = NativeSpeechRenderer::Services::system(*system).engines,
                     .defaultVoice = english ? std::optional(english->id) : std::nullopt,
                     .ended = std::move(ended)}));
            };
        }
    }
    if (!services_.installedPacks) {
        // Looked up at each call, not once here, so a pack installed later is found.
        services_.installedPacks = [environment = services_.environment, system] {
            return NaturalVoiceModels::installedPacks(NaturalVoiceModels::root(environment), *system);
        };
    }
    if (!services_.preferredLanguage) {
        services_.preferredLanguage = [] {
            const std::vector<std::string> languages = DesktopReadingFacts::interfaceLanguages();
            return languages.empty() ? std::string("en-US") : languages.front();
        };
    }
}

VoicePreview::~VoicePreview() {
    // A render still running ends on its own; its folder is still removed.
    if (player_) player_->stop();
    if (synthesizer_) synthesizer_->stopSpeaking();
}

// A speaker in stopping_ does not count: it has been told to stop and is kept only until it tells
// its end.
bool VoicePreview::isBusy() const { return synthesizer_ || natural_ || player_; }

std::string VoicePreview::sample(std::string_view language) {
    static const std::map<std::string, std::string> samples{
        {"en", "This is how your reading will sound. Articles and documents become one audio file you can take "
               "anywhere."},
        {"fr", "Voici comment votre lecture sonnera. Articles et documents deviennent un seul fichier audio à "
               "emporter partout."},
        {"de", "So klingt Ihre Lesung. Artikel und Dokumente werden zu einer Audiodatei, die Sie überallhin "
               "mitnehmen können."},
        {"es", "Así sonará tu lectura. Los artículos y documentos se convierten en un archivo de audio que puedes "
               "llevar a todas partes."},
        {"it", "Ecco come suonerà la tua lettura. Articoli e documenti diventano un unico file audio da portare "
               "ovunque."},
        {"pt", "É assim que a sua leitura vai soar. Artigos e documentos tornam-se um único arquivo de áudio para "
               "levar a qualquer lugar."},
        {"nl", "Zo klinkt je voorleesbestand. Artikelen en documenten worden één audiobestand dat je overal mee "
               "naartoe neemt."},
    };
    const std::string code = VoiceLocale::languageCode(language).value_or("en");
    // A language without a sample, such as ja, falls back to English, so the "en" entry must stay:
    // at() throws without it.
    const auto found = samples.find(code);
    return found == samples.end() ? samples.at("en") : found->second;
}

void VoicePreview::changed() {
    if (onChange) onChange();
}

void VoicePreview::speak(const std::optional<std::string>& voiceIdentifier, double speed,
                         const std::optional<std::string>& text) {
    stop();
    std::optional<std::string> identifier = voiceIdentifier;
    if (!identifier) {
        const std::string language = services_.preferredLanguage();
        if (const auto natural = NaturalVoiceCatalog::defaultVoice(language, services_.installedPacks())) {
            identifier = NaturalVoiceCatalog::descriptor(*natural).id;
        } else if (const auto best = services_.bestSystemVoice(language)) {
            identifier = best->id;
        } else {
            speakSystem(SystemUtterance{text.value_or(sample("en")), std::nullopt, ReadingSpeed::rate(speed)});
            return;
        }
    }
    // Decided by the catalogue alone: a named natural voice takes this path even if its pack is
    // not in installedPacks(), and a failed render is then told through onError.
    if (const auto natural = NaturalVoiceCatalog::voice(*identifier)) {
        speakNatural(*natural, speed, text);
        return;
    }
    std::optional<VoiceDescriptor> found;
    for (const VoiceDescriptor& voice : services_.systemVoices()) {
        if (voice.id == *identifier) {
            found = voice;
            break;
        }
    }
    // An identifier that no system voice has, say one removed since it was chosen, is not passed
    // on: the speaker gets no voice, and the sample, if no text is given, is the English one.
    std::string spoken = text ? *text : sample(found ? found->language : std::string("en"));
    speakSystem(SystemUtterance{std::move(spoken), found ? std::optional(found->id) : std::nullopt,
                                ReadingSpeed::rate(speed)});
}

void VoicePreview::speakSystem(SystemUtterance utterance) {
    const std::weak_ptr<VoicePreview> weak = weak_from_this();
    // Weak, because the preview owns the speaker and the speaker may hold this callback; a strong
    // reference would let each keep the other alive.
    synthesizer_ = services_.makeSpeaker([weak](SystemSpeaker& speaker, bool) {
        if (const auto self = weak.lock()) self->ended(speaker);
    });
    synthesizer_->speak(std::move(utterance));
    changed();
}

void VoicePreview::ended(SystemSpeaker& speaker) {
    // Kept alive until this returns: the map may hold its last reference.
    std::shared_ptr<SystemSpeaker> kept;
    if (const auto found = stopping_.find(&speaker); found != stopping_.end()) {
        kept = found->second;
        stopping_.erase(found);
    }
    // Speaking B while A plays moves A to stopping_ and puts B here; A's end, which arrives later,
    // must not clear B.
    if (synthesizer_.get() != &speaker) return;
    synthesizer_.reset();
    changed();
}

void VoicePreview::stop() {
    if (natural_ || player_) {
        // Cancelling only requests a stop; naturalTask() checks its token before it plays or
        // reports an error, so nothing is heard from it later.
        if (natural_) natural_->cancel();
        natural_.reset();
        const std::shared_ptr<PreviewPlayback> player = std::move(player_);
        player_.reset();
        if (player) player->stop();
        changed();
    }
    if (synthesizer_) {
        const std::shared_ptr<SystemSpeaker> speaker = std::move(synthesizer_);
        synthesizer_.reset();
        // Kept here until ended() is called: SystemVoiceSpeaker posts its end through a weak
        // reference, so without an owner the end would not be told. Entered before stopSpeaking(),
        // so that an end told at once finds it.
        stopping_[speaker.get()] = speaker;
        speaker->stopSpeaking();
        changed();
    }
}

void VoicePreview::playbackFinished(const PreviewPlayback& playback) {
    // A playback that was replaced or stopped may still report; only the current one may clear the
    // slot.
    if (player_.get() != &playback) return;
    const std::shared_ptr<PreviewPlayback> finished = std::move(player_);
    player_.reset();
    changed();
}

void VoicePreview::speakNatural(const NaturalVoice& voice, double speed, const std::optional<std::string>& text) {
    // Without a renderer nothing starts, though speak() has already stopped what was playing.
    if (!renderNatural) return;
    const std::optional<float> rate = ReadingSpeed::rate(speed);
    std::string spoken = text ? *text : sample(voice.pack == NaturalVoicePack::french ? "fr" : "en");
    // The file is left empty here; naturalTask() fills it in once the folder exists.
    NaturalRender request{std::move(spoken), voice.id(), rate, {}};
    natural_ = launch(services_.main,
                      naturalTask(weak_from_this(), NaturalJob{std::move(request), renderNatural,
                                                               "auren-preview-" + newUUIDString(), services_.helpers,
                                                               services_.environment, env_}));
    changed();
}

// Static and given its own copies, so it can go on after the preview is destroyed; the weak
// reference is locked only when the render has ended or failed.
Task<void> VoicePreview::naturalTask(std::weak_ptr<VoicePreview> weak, NaturalJob job) {
    NaturalRender request = std::move(job.request);
    const RenderNatural render = std::move(job.render);
    const std::string folderName = std::move(job.folderName);
    NaturalVoiceHelpers* const helpers = job.helpers;
    const Environment environment = std::move(job.environment);
    const SystemEnv env = std::move(job.env);
    const std::stop_token token = co_await currentToken();
    WorkerPool* const own = co_await currentWorkers();
    WorkerPool& workers = own ? *own : WorkerPool::current();
    // Declared outside the try so that it is destroyed on every way out, after any error has been
    // handled.
    std::optional<PreviewFolderRemoval> removal;
    try {
        Task<std::filesystem::path> making =
            offload([helpers, folderName, environment, env](std::stop_token) {
                return helpers->makeFolder([&] {
                    const std::filesystem::path parent = PrivateTemporaryFolder::ensure(environment, env);
                    const std::filesystem::path folder = parent / folderName;
                    if (env.files.makeFolder(AT_FDCWD, folder.c_str(), 0700) != 0) {
                        throw AurenError::io("Could not create the preview folder " + folder.string() + ": " +
                                             std::strerror(errno) + ".");
                    }
                    return folder;
                });
            });
        const std::filesystem::path folder = co_await std::move(making);
        removal.emplace(folder, helpers, env, &workers);
        request.file = folder / "preview.caf";
        const std::filesystem::path file = request.file;
        Task<void> rendering = render(std::move(request));
        co_await std::move(rendering);
        // A render may finish normally although it was cancelled; without this check a stopped
        // preview would start to play.
        if (token.stop_requested()) throw CancellationError();
        const auto self = weak.lock();
        if (!self) co_return;
        // Started while natural_ is still set, so a failure here goes to onError like a failed
        // render. No changed() follows the swap, as isBusy() is true before and after.
        std::shared_ptr<PreviewPlayback> playback = self->startPlayback(file, weak);
        self->natural_.reset();
        self->player_ = std::move(playback);
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception& error) {
        const auto self = weak.lock();
        // An error that surfaces after a stop is not shown, and natural_ may by then hold a newer
        // preview's task, which must not be reset.
        if (!self || token.stop_requested()) co_return;
        self->natural_.reset();
        if (self->onError) self->onError(previewProblem(error));
        self->changed();
    }
}

std::shared_ptr<PreviewPlayback> VoicePreview::mediaPlayback(const std::filesystem::path& file,
                                                             std::weak_ptr<VoicePreview> preview) {
    std::ifstream input(file, std::ios::binary);
    if (!input) throw AurenError::io("The voice sample could not be played.");
    const std::string contents((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    auto playback = std::make_shared<MediaPreviewPlayback>(QByteArray(contents.data(), static_cast<qsizetype>(contents.size())),
                                                           file, std::move(preview));
    if (!playback->play()) throw AurenError::io("The voice sample could not be played.");
    return playback;
}

VoicePreview::RenderNatural VoicePreview::renderedBy(std::shared_ptr<HelperNaturalRenderer> renderer) {
    // A plain lambda that calls a coroutine, not one itself: a coroutine lambda would reach
    // `renderer` through the lambda object, which may be gone before the render ends.
    return [renderer](NaturalRender request) { return renderPreviewWithHelper(renderer, std::move(request)); };
}

VoicePreview::RenderNatural VoicePreview::renderedByHelper(std::shared_ptr<MaintenanceLauncher> launcher,
                                                           const SystemEnv& env) {
    return renderedBy(std::make_shared<HelperNaturalRenderer>(std::move(launcher), env));
}

}  // namespace auren
