/*
 * Makes one audio book from a loaded document, or prints the plan for it. read settles metadata,
 * file name and voice, derives an identity from them, finds the output's place, renders, and adds
 * chapter files on request. The order matters: the identity depends on the voice, and the place on
 * the identity. ReadProgress is filled along the way so that the caller still has the resume hint
 * when the work throws.
 */
#include "AurenCLI/Commands/Read/ReadWork.hpp"

#include <exception>
#include <filesystem>
#include <map>
#include <vector>
#include <utility>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"
#include "AurenCLI/Voices/VoiceResolution.hpp"
#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingChapters/ReadingChapterFiles.hpp"
#include "AurenContent/ReadingOutput/ReadingLanguage.hpp"
#include "AurenContent/ReadingOutput/ReadingLocation.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPipeline/AudioBookJoiner.hpp"
#include "AurenContent/ReadingPipeline/NativeReadingAudioRenderer.hpp"
#include "AurenContent/ReadingPipeline/NaturalReadingAudioRenderer.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenContent/ReadingPipeline/ReadingPreview.hpp"
#include "AurenContent/ReadingPipeline/ReadingRenderCall.hpp"
#include "AurenContent/ReadingPipeline/ReadingResumeVoice.hpp"
#include "AurenContent/ReadingPipeline/RoutingSpeechRenderer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

namespace auren::ReadWork {

namespace {

// A variable that is set but empty gives an empty string, not none.
std::optional<std::string> readWorkVariable(const Environment& environment, const std::string& name) {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

// Puts the system and the natural voice renderers behind one router, so the rest of the pipeline
// need not know which kind of voice it has. The pronunciations callback holds the raw `natural`
// pointer, which must therefore outlive the pipeline.
ReadingPipeline readWorkPipeline(const Services& services) {
    NaturalVoicesCLI* natural = services.natural;
    const std::set<NaturalVoicePack> installed = natural->installedPacks();
    auto system = std::make_shared<NativeReadingAudioRenderer>(std::make_shared<const NativeSpeechRenderer>(
        [natural] { return natural->pronunciations(); }, NativeSpeechRenderer::Services::system(*services.env)));
    std::shared_ptr<NaturalSpeechRenderer> naturalRenderer = natural->renderer(true, std::nullopt, installed);
    auto naturalReading = std::make_shared<NaturalReadingAudioRenderer>(std::move(naturalRenderer));
    return ReadingPipeline(std::make_shared<RoutingSpeechRenderer>(std::move(system), std::move(naturalReading)),
                           std::make_shared<AudioBookJoiner>(*services.env), *services.env);
}

// Step 17: the chapter files of the published book, or a warning.
Task<void> readWorkChapters(ReadingResult result, AudioBookMetadata metadata, std::string fileName, bool resumed,
                            std::shared_ptr<ReadProgress> progress, const SystemEnv* env) {
    // Carried out of the handler because C++ does not allow co_await inside a catch block, and the
    // stop token is needed to judge the failure.
    std::exception_ptr failure;
    try {
        // Caught by this function's own handler, so an unknown length ends as a warning and not as
        // a failed reading.
        if (!result.manifest.duration) throw AurenError::unavailable("Its length is not known.");
        ReadingChapterFiles::Request files;
        files.book = result.output;
        files.title = metadata.title.value_or(fileName);
        files.author = metadata.author;
        files.chapters = result.manifest.chapters;
        files.duration = *result.manifest.duration;
        files.destination = std::filesystem::path(result.output).parent_path().string();
        files.timeout = ReadingChapterFiles::trackTimeout;
        // A resumed reading that was finished before has its chapter files.
        files.reuseMade = resumed;
        const std::string folder = co_await ReadingChapterFiles::makeOffMain(*env, std::move(files));
        Console::err("Chapter files: " + folder);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancellation must not shrink to a warning: it is rethrown so that the command ends as
    // interrupted. For other failures the finished book stands, and `warned` makes the command
    // exit with the partial status.
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) std::rethrow_exception(failure);
    Console::err("Warning: no chapter files: " + errorDescription(failure));
    progress->warned = true;
}

}  // namespace

// A natural voice takes its title from the catalogue, whatever `installed` holds. Other voices
// take their display name from the installed list, and one missing there keeps its own name.
std::string voiceName(const VoiceDescriptor& voice, const std::vector<VoiceDescriptor>& installed) {
    if (const std::optional<NaturalVoice> natural = NaturalVoiceCatalog::voice(voice.id)) return natural->title();
    const std::map<std::string, std::string> names = VoiceSelection::displayNames(installed);
    if (const auto found = names.find(voice.id); found != names.end()) return found->second;
    return voice.name;
}

// Takes the first usable title, not the first present one. With nothing typed, a document title
// without usable text and the fallback "notes", the result comes from "notes". None is returned
// when all three fail.
std::optional<std::string> title(const std::optional<std::string>& typed, const std::optional<std::string>& document,
                                 const std::optional<std::string>& fallback) {
    for (const auto* candidate : {&typed, &document, &fallback}) {
        if (std::optional<std::string> usable = AudioBookMetadata::usableTitle(*candidate)) return usable;
    }
    return std::nullopt;
}

// The quotes keep a path with spaces together as one argument when the line is pasted into a
// shell.
std::string resumeHint(const std::string& target) {
    return "To continue, run the same command with --resume --output \"" + target + "\".";
}

Task<std::optional<std::string>> read(ReadSource::LoadedDocument loaded, ReadRequest request,
                                      std::shared_ptr<ReadProgress> progress, Services services) {
    const SystemEnv& env = *services.env;
    const ReadingScript script(loaded.document);
    // The document's declared language wins; the text is examined only when no tag can be made
    // from it. The result also steers the choice of voice below.
    std::optional<std::string> language = AudioBookMetadata::languageTag(loaded.document.language);
    if (!language) language = ReadingLanguage::detect(script.text());
    AudioBookMetadata metadata;
    metadata.title = title(request.title, loaded.document.title, loaded.fallbackName);
    metadata.author = loaded.document.author;
    metadata.language = language;
    metadata.comment = std::string(comment);
    // Made from the chosen title and the fallback name, since the title may be none. It is used
    // again for the saved-reading query, the output's place and the chapter files.
    const std::string fileName = ReadingOutput::fileName(metadata.title, loaded.fallbackName, fileNameLimit);
    const std::string readingsRoot =
        ReadingOutput::readingsRoot(env, AurenPaths::supportRoot(services.environment).string(),
                                    readWorkVariable(services.environment, "AUREN_SUPPORT_DIR"), !request.printText);

    // The voice: a resumed reading keeps the one it was started with.
    std::optional<VoiceDescriptor> voice;
    if (request.resume) {
        ReadingResumeVoice::SavedQuery query;
        query.output = request.output;
        query.name = fileName;
        query.readingsRoot = readingsRoot;
        query.rate = request.rate;
        query.metadata = metadata;
        // Filled only when a voice was typed; otherwise the query names no voices.
        if (request.voice) query.voices = services.voices->voiceIdentifiers(*request.voice, language);
        const std::optional<ReadingManifest> saved = co_await ReadingResumeVoice::saved(std::move(query), script);
        // Finding nothing is not an error yet: the voice is then resolved as for a new reading,
        // and the test of the work folder further down decides whether there is something to
        // resume.
        if (saved) {
            ReadingResumeVoice::checkRevision(*saved, "Make it again without --resume.");
            const std::string identifier = ReadingResumeVoice::voice(*saved, services.natural->installedPacks());
            voice = services.voices->savedVoice(identifier);
        }
    }
    if (!voice) voice = services.voices->resolveVoice(request.voice, language, true);
    // Comes after the voice is settled because the voice's id is part of it. A resumed reading
    // that took another voice would get a different identity, and its started work would not be
    // matched.
    const std::string identity = ReadingPipeline::identity(script, voice->id, request.rate, metadata);

    if (request.printText) {
        // The preview returns before the folders are made, the place is located and the renderers
        // are built. The system voices are listed here just to find the voice's display name.
        const std::vector<VoiceDescriptor> installed =
            NativeSpeechRenderer({}, NativeSpeechRenderer::Services::system(env)).voices();
        ReadingPreview::PrintRequest plan{script,         metadata, voiceName(*voice, installed), voice->id,
                                          request.output, fileName, identity,                     readingsRoot};
        Console::out(ReadingPreview::printed(plan));
        co_return std::nullopt;
    }

    RawFilePath::makeFolders(env.files, readingsRoot);
    ReadingOutput::LocationRequest place;
    place.output = request.output;
    place.name = fileName;
    place.identity = identity;
    place.readingsRoot = readingsRoot;
    place.resume = request.resume;
    place.isReading = ReadingManifest::isReading;
    const ReadingLocation location = ReadingOutput::locate(env, place);
    // Refused before the hint is set, so this error does not advise running the very command that
    // has just failed.
    if (request.resume && !ReadingOutput::exists(location.workDirectory)) {
        throw AurenError::invalidInput(
            "No reading to resume for " + location.output +
            ": none was started with this output, or its source, voice, rate, or title has changed since (or, for "
            "a natural voice, the voices were updated: a reading started with an earlier version cannot be "
            "resumed).");
    }
    // From here on there is something to continue, so an interrupted or incomplete reading is
    // reported with this hint. With -o book.m4a it ends in --resume --output "book.m4a"; without
    // an output it names the work folder.
    progress->resumeHint = resumeHint(request.output.value_or(location.workDirectory));

    ReadingRenderCall::Request render;
    render.script = script;
    render.voiceIdentifier = voice->id;
    render.rate = request.rate;
    render.metadata = metadata;
    render.location = location;
    render.resume = request.resume;
    render.maxPartUTF16Units = maxPartUTF16Units;
    // The pipeline is built at this point and not earlier, so a preview or a refused resume does
    // not pay for it.
    const ReadingResult result = co_await ReadingRenderCall::render(readWorkPipeline(services), std::move(render));
    // These warnings are printed but do not set `warned`, so they leave the exit status alone.
    for (const std::string& warning : result.warnings) Console::err("Warning: " + warning);
    // The book is already finished, so unless the work is cancelled its path is still returned
    // when the chapter files fail.
    if (request.chapterFiles)
        co_await readWorkChapters(result, metadata, fileName, request.resume, progress, services.env);
    co_return result.output;
}

}  // namespace auren::ReadWork
