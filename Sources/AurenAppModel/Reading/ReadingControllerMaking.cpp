// The controller's making of one reading and the pipeline's progress.
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenAppModel/Reading/NaturalVoices/ReadingVoices.hpp"
#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenContent/ReadingLibrary/ReadingAddress.hpp"
#include "AurenContent/ReadingLibrary/ReadingLibraryLocation.hpp"
#include "AurenContent/ReadingOutput/ReadingLanguage.hpp"
#include "AurenContent/ReadingOutput/ReadingLocation.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPipeline/AudioBookJoiner.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenContent/ReadingPipeline/ReadingRenderCall.hpp"
#include "AurenContent/ReadingPipeline/ReadingResumeVoice.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"

namespace auren {

namespace {

// The controller, or CancellationError once it is gone.
std::shared_ptr<ReadingController> makingOwner(const std::weak_ptr<ReadingController>& weak) {
    auto self = weak.lock();
    if (!self) throw CancellationError();
    return self;
}

Task<void> makingCheckpoint() {
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) throw CancellationError();
}

// The name a reading falls back to when its document has no usable title.
std::string makingFallbackLabel(const ReadingSource& source) {
    switch (source.which) {
        case ReadingSource::Case::web:
            return source.label();
        case ReadingSource::Case::file:
            return std::filesystem::path(source.path()).stem().string();
        case ReadingSource::Case::selection:
            break;
    }
    return "Selected text";
}

// What the script step hands back.
struct MakingScript {
    ReadingScript script;
    std::optional<std::string> language;
};

// What the placement step hands back.
struct MakingPlace {
    ReadingLocation location;
    bool resume = false;
};

}  // namespace

void ReadingController::progressed(const UUID& id, const ReadingRenderProgress& progress) {
    if (const auto* joining = std::get_if<ReadingRenderProgress::Joining>(&progress.step)) {
        activity_.insert_or_assign(id, Activity::joining(joining->parts));
    } else {
        const auto& rendering = std::get<ReadingRenderProgress::Rendering>(progress.step);
        activity_.insert_or_assign(id, Activity::rendering(rendering.part, rendering.of));
        if (ReadingEntry* found = state_->find(id)) {
            found->part = rendering.part;
            found->parts = rendering.of;
        }
    }
    if (onProgress) onProgress(id);
}

Task<void> ReadingController::makeReading(std::weak_ptr<ReadingController> weak, UUID id) {
    std::optional<ReadingEntry> entry;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        if (const ReadingEntry* found = self->state_->find(id)) entry = *found;
    }
    if (!entry) co_return;

    Task<ReadableDocument> loading = makingOwner(weak)->loadDocument(*entry);
    const ReadableDocument document = co_await std::move(loading);
    co_await makingCheckpoint();

    Task<MakingScript> scripting = offload([document](std::stop_token) {
        MakingScript made{ReadingScript(document), AudioBookMetadata::languageTag(document.language)};
        if (!made.language) made.language = ReadingLanguage::detect(made.script.text());
        return made;
    });
    const MakingScript script = co_await std::move(scripting);
    co_await makingCheckpoint();

    std::optional<ReadingManifest> manifest;
    if (entry->cache) {
        Task<std::optional<ReadingManifest>> reading =
            offload([cache = *entry->cache](std::stop_token) { return ReadingResumeVoice::manifest(cache); });
        manifest = co_await std::move(reading);
        co_await makingCheckpoint();
    }

    auto self = makingOwner(weak);
    const auto env = std::make_shared<const SystemEnv>(self->env_);
    const NativeSpeechRenderer system({}, NativeSpeechRenderer::Services::system(*env));
    std::set<NaturalVoicePack> installed =
        self->installedNaturalVoices_
            ? self->installedNaturalVoices_()
            : NaturalVoiceModels::installedPacks(NaturalVoiceModels::root(self->environment_), *env);
    std::vector<std::string> languages =
        self->interfaceLanguages_ ? self->interfaceLanguages_() : std::vector<std::string>{};
    const ReadingVoices::World voices = ReadingVoices::world(system, std::move(installed), std::move(languages));
    const VoiceDescriptor voice = ReadingVoices::voice(*entry, script.language, manifest, voices);
    const std::optional<float> rate = ReadingSpeed::rate(entry->speed);

    const std::string fallback = makingFallbackLabel(entry->source);
    AudioBookMetadata metadata;
    metadata.title = AudioBookMetadata::usableTitle(document.title);
    if (!metadata.title) metadata.title = AudioBookMetadata::usableTitle(fallback);
    metadata.author = document.author;
    metadata.language = script.language;
    metadata.comment = "Read aloud with Murmel";

    self.reset();
    Task<std::string> keying = offload([script = script.script, id = voice.id, rate, metadata](std::stop_token) {
        return ReadingPipeline::identity(script, id, rate, metadata);
    });
    const std::string identity = co_await std::move(keying);
    co_await makingCheckpoint();

    self = makingOwner(weak);
    ReadingLibrary::PlacementRequest placement;
    placement.chosen = entry->outputURL();
    placement.title = metadata.title;
    placement.fallback = fallback;
    placement.name = ReadingOutput::fileName(metadata.title, fallback, 255);
    placement.identity = identity;
    for (const ReadingEntry& other : self->state_->all) {
        if (other.id == id) continue;
        if (other.output) placement.taken.push_back(*other.output);
        if (other.cache) placement.otherCaches.push_back(*other.cache);
    }
    const bool ownFolder = entry->folder.has_value();
    const std::string folder = ownFolder ? *entry->folder : self->preferences_.folder();
    const bool isDefault = ownFolder ? entry->folderIsDefault.value_or(false) : self->preferences_.isDefaultFolder();
    const std::string shown = ReadingAddress::homeShortened(folder);
    const std::string support = self->support_;
    const auto configuredEntry = self->environment_.find("AUREN_SUPPORT_DIR");
    const std::optional<std::string> configured =
        configuredEntry == self->environment_.end() ? std::nullopt : std::optional(configuredEntry->second);
    const std::optional<std::string> cache = entry->cache;
    const std::optional<std::string> output = entry->output;
    self.reset();

    Task<MakingPlace> placing = offload([env, placement, folder, isDefault, shown, support, configured, cache,
                                         output](std::stop_token) mutable {
        if (auto saved = ReadingLibrary::savedLocation(cache, output)) return MakingPlace{*saved, true};
        placement.readingsRoot = ReadingOutput::readingsRoot(*env, support, configured, true);
        RawFilePath::makeFolders(env->files, placement.readingsRoot);
        placement.folder = [env, folder, isDefault, shown] {
            return ReadingLibrary::outputFolder(*env, folder, isDefault, shown);
        };
        MakingPlace place{ReadingLibrary::location(*env, placement), false};
        std::error_code unknown;
        place.resume = std::filesystem::exists(place.location.workDirectory, unknown);
        return place;
    });
    const MakingPlace place = co_await std::move(placing);
    co_await makingCheckpoint();

    self = makingOwner(weak);
    if (ReadingEntry* found = self->state_->find(id)) {
        found->title = metadata.title.value_or(found->source.label());
        found->voiceIdentifier = voice.id;
        found->voiceName = ReadingVoices::name(voice, voices.systemVoices);
        found->output = place.location.output;
        found->cache = place.location.workDirectory;
    }
    if (self->state_->writable) {
        Task<bool> saving = self->saved(false, false);
        self.reset();
        const bool written = co_await std::move(saving);
        self = makingOwner(weak);
        if (!written) {
            throw AurenError::io("The Reading list could not be saved, so the reading was not started: " +
                                 self->state_->notice.value_or("unknown error"));
        }
    }
    self->changed();

    ReadingRenderCall::Request render;
    render.script = script.script;
    render.voiceIdentifier = voice.id;
    render.rate = rate;
    render.metadata = metadata;
    render.location = place.location;
    render.resume = place.resume;
    render.maxPartUTF16Units = 3000;
    render.progress = [weak, id](const ReadingRenderProgress& progress) {
        if (const auto owner = weak.lock()) owner->progressed(id, progress);
    };
    render.partMade = [feeds = self->feeds_, id](const ReadingMadePart& part) { feeds->add(part, id); };
    ReadingPipeline pipeline(self->renderer_, std::make_shared<AudioBookJoiner>(*env), *env);
    self.reset();
    Task<ReadingResult> rendering = ReadingRenderCall::render(std::move(pipeline), std::move(render));
    const ReadingResult result = co_await std::move(rendering);

    self = makingOwner(weak);
    if (ReadingEntry* found = self->state_->find(id)) {
        found->state = ReadingEntry::State::done;
        found->output = result.output;
        found->duration = result.manifest.duration;
        found->chapters = static_cast<std::int64_t>(result.manifest.chapters.size());
        found->parts = static_cast<std::int64_t>(result.manifest.parts.size());
        found->part.reset();
        found->outputSHA256 = result.manifest.outputSHA256;
        found->outputIdentity = result.outputIdentity;
        found->message.reset();
        for (const std::string& warning : result.warnings) {
            found->message = found->message ? *found->message + " " + warning : warning;
        }
    }
    self->save();
    self->refreshFiles();
}

}  // namespace auren

namespace auren {

bool ReadingController::canPlay(const UUID& id) const {
    const std::optional<ReadingEntry> found = entry(id);
    if (!found) return false;
    if (found->state == ReadingEntry::State::done) return !fileProblem(*found);
    if (found->state != ReadingEntry::State::rendering) return false;
    const auto feed = feeds_->feed(id);
    return feed && feed->madeInOrder() >= 1;
}

Task<bool> ReadingController::play(UUID id, std::optional<double> from, std::shared_ptr<ReadingPlayer> player) {
    const std::optional<ReadingEntry> found = entry(id);
    if (!found) co_return false;
    const std::weak_ptr<ReadingController> weak = weak_from_this();
    if (found->state == ReadingEntry::State::rendering) {
        if (auto feed = feeds_->feed(id); feed && feed->madeInOrder() >= 1) {
            player->play(id, std::move(feed), [weak, id]() -> Task<UniqueFD> {
                const auto self = weak.lock();
                if (!self) return finishedFileOf(nullptr, {});
                return self->openFinishedFile(id);
            });
            co_return true;
        }
    }
    const std::shared_ptr<const ReadingFinishedFiles> files = finished_;
    Task<bool> playing = player->play(id, from, [files, entry = *found] { return files->open(entry); });
    co_return co_await std::move(playing);
}

Task<UniqueFD> ReadingController::openFinishedFile(UUID id) const {
    return finishedFileOf(finished_, entry(id));
}

Task<UniqueFD> ReadingController::finishedFileOf(std::shared_ptr<const ReadingFinishedFiles> files,
                                                  std::optional<ReadingEntry> entry) {
    if (!files || !entry) co_return UniqueFD();
    Task<UniqueFD> opening = files->open(std::move(*entry));
    co_return co_await std::move(opening);
}

}  // namespace auren
