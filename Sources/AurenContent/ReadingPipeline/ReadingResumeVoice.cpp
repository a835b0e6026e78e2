/*
 * Finds the saved reading a resumed run continues and settles the voice it must go on with. The
 * coroutine `saved` plans the script and digests its text, then hands both to the synchronous
 * overload, which either takes the folder the output names or compares the manifests under the
 * Readings folder one by one. A manifest that cannot be read or decoded counts as absent, while a
 * voice that cannot be used with the chosen reading is reported by throwing. `voice` and
 * `checkRevision` work on a manifest already in hand, and no state is kept between calls.
 */
#include "AurenContent/ReadingPipeline/ReadingResumeVoice.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <utility>

#include "AurenContent/ReadingCache/ReadingFormatSettings.hpp"
#include "AurenContent/ReadingFiles/OffMain.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingOutput/ReadingLocation.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren::ReadingResumeVoice {

namespace {

constexpr std::string_view hashedFolderPrefix = "Output-";

// Joins with exactly one slash: "/a/b//" and "x" give "/a/b/x", and the root "/" gives "/x".
std::string resumeChild(const std::string& folder, std::string_view name) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path.push_back('/');
    return path.append(name);
}

// The catalogue's title of a natural voice, else the identifier.
std::string resumeVoiceName(const std::string& identifier) {
    if (const auto known = NaturalVoiceCatalog::voice(identifier)) return known->title();
    return identifier;
}

// An absent text equals only another absent one, so a missing title and an empty title differ.
// Present texts are compared by canonical equivalence, so an accented letter matches whether it is
// stored composed or decomposed.
bool resumeTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return Unicode::canonicallyEqual(*a, *b);
}

// No set means any voice will do, while an empty set refuses every voice. The scan is linear
// because the set's own lookup compares bytes and would miss canonically equal spellings.
bool resumeVoiceAllowed(const std::optional<std::set<std::string>>& voices, const std::string& identifier) {
    if (!voices) return true;
    for (const std::string& voice : *voices)
        if (Unicode::canonicallyEqual(voice, identifier)) return true;
    return false;
}


// Sorts a candidate into the preferred or the fallback group of the search. A system voice belongs
// to the preferred group only when no model revision is recorded, which is stricter than
// `checkRevision`, where system voices pass with any revision.
bool ofCurrentRevision(const ReadingManifest& manifest) {
    if (NaturalVoiceCatalog::isNatural(manifest.voiceIdentifier))
        return manifest.modelRevision == std::string(NaturalVoiceModels::revision);
    return !manifest.modelRevision;
}

Date resumeModificationDate(const std::string& path) {
    struct statx status {};
    // statx can succeed without supplying every field, so the returned mask is checked before the
    // time is used. Links are followed, as they are when the manifest is read.
    if (::statx(AT_FDCWD, RawFilePath::system(path).c_str(), AT_STATX_SYNC_AS_STAT, STATX_MTIME, &status) != 0 ||
        (status.stx_mask & STATX_MTIME) == 0)
        return distantPast;
    // The nanoseconds count forward from the whole second even before 1970: -1 s with 500,000,000
    // ns is half a second before the epoch.
    return Date(std::chrono::seconds(status.stx_mtime.tv_sec) + std::chrono::nanoseconds(status.stx_mtime.tv_nsec));
}

}  // namespace

std::optional<ReadingManifest> manifest(const std::string& folder) {
    try {
        ReadingManifest decoded = AurenJSON::decode<ReadingManifest>(
            ReadingFileIO::readSmallFile(resumeChild(folder, ReadingManifest::fileName), ReadingManifest::maximumBytes));
        // The schema version is not looked at here. The search compares it itself, while a reading
        // folder named directly is accepted with any version that decodes.
        if (decoded.kind != ReadingManifest::readingKind) return std::nullopt;
        return decoded;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<DatedManifest> manifestAndDate(const std::string& folder) {
    std::optional<ReadingManifest> found = manifest(folder);
    if (!found) return std::nullopt;
    // A manifest that decoded but has no readable date is still returned, dated `distantPast`, so
    // it loses to any candidate with a later date.
    return DatedManifest{std::move(*found), resumeModificationDate(resumeChild(folder, ReadingManifest::fileName))};
}

Task<std::optional<ReadingManifest>> saved(SavedQuery query, ReadingScript script) {
    std::vector<ReadingPart> plan = ReadingPipeline::plan(script.parts(ReadingPipeline::defaultMaxPartUTF16Units));
    std::string source = ReadingFileIO::sha256(script.text());
    Task<std::optional<ReadingManifest>> search =
        offMain([query = std::move(query), source = std::move(source), plan = std::move(plan)](std::stop_token stop) {
            return saved(query, source, plan, ReadingPathIdentity::volumeRules, stop);
        });
    co_return co_await std::move(search);
}

std::optional<ReadingManifest> saved(const SavedQuery& query, const std::string& sourceSHA256,
                                     const std::vector<ReadingPart>& plan,
                                     const ReadingPathIdentity::VolumeRules& volume, const std::stop_token& stop) {
    if (!query.output) return std::nullopt;
    const std::string typed = RawFilePath::url(*query.output);
    if (RawFilePath::isDirectory(typed)) {
        // A folder holding a reading settles the matter here: if its manifest does not decode the
        // answer is none, and the Readings folder is not searched. Any other existing folder goes
        // on to be resolved as a place for the output file.
        if (ReadingManifest::isReading(resumeChild(typed, ReadingManifest::fileName))) {
            std::optional<DatedManifest> own = manifestAndDate(typed);
            if (!own) return std::nullopt;
            if (!resumeVoiceAllowed(query.voices, own->manifest.voiceIdentifier)) {
                throw AurenError::invalidInput("This reading was started with " +
                                               resumeVoiceName(own->manifest.voiceIdentifier) +
                                               "; resume it with that voice, or without --voice.");
            }
            return std::move(own->manifest);
        }
    } else if (ReadingOutput::lowerExtension(typed) != ReadingOutput::fileExtension) {
        return std::nullopt;
    }

    ReadingOutput::LocationRequest request;
    request.output = query.output;
    request.name = query.name;
    request.readingsRoot = query.readingsRoot;
    request.isReading = ReadingManifest::isReading;
    request.volume = volume;
    // Resolving the request gives the output path to compare with the one each manifest recorded.
    const std::string output = ReadingOutput::resolve(request).location.output;

    const std::optional<std::vector<std::string>> names = RawFilePath::names(query.readingsRoot);
    if (!names) return std::nullopt;
    using ReadingPathIdentity::Rule;
    // This key stays the same for the whole loop, so it is computed once up front.
    const std::string outputKey = ReadingPathIdentity::key(RawFilePath::standardized(output), Rule::exact, volume);
    const ReadingFormatSettings current = ReadingFormatSettings::current();

    std::optional<DatedManifest> currentRevision;
    std::optional<DatedManifest> otherRevision;
    for (const std::string& name : *names) {
        if (!name.starts_with(hashedFolderPrefix)) continue;
        if (stop.stop_requested()) throw CancellationError();
        std::optional<DatedManifest> found = manifestAndDate(resumeChild(query.readingsRoot, name));
        if (!found) continue;
        const ReadingManifest& candidate = found->manifest;
        // The plan comparison comes last, so it runs only for candidates whose plain fields
        // already match. A voice outside the allowed set merely skips the folder here, unlike the
        // folder named directly above, which throws.
        if (candidate.schemaVersion != ReadingManifest::currentSchemaVersion || !(candidate.format == current) ||
            candidate.sourceSHA256 != sourceSHA256 || !resumeVoiceAllowed(query.voices, candidate.voiceIdentifier) ||
            candidate.rate != query.rate || !resumeTextEqual(candidate.title, query.metadata.title) ||
            !resumeTextEqual(candidate.author, query.metadata.author) ||
            !resumeTextEqual(candidate.language, query.metadata.language) ||
            !Unicode::canonicallyEqual(candidate.comment, query.metadata.comment) ||
            !ReadingPipeline::samePlan(candidate.parts, plan))
            continue;
        // Equal bytes settle it at once; the path key is worked out only for a differently spelled
        // path.
        if (candidate.output != output && ReadingPathIdentity::key(candidate.output, Rule::exact, volume) != outputKey)
            continue;
        std::optional<DatedManifest>& kept = ofCurrentRevision(candidate) ? currentRevision : otherRevision;
        // The strict comparison keeps the first listed of equal dates: with dates 10, 20 and 20,
        // the second folder is kept. `candidate` refers into `found`, so it must not be used after
        // this move.
        if (!kept || found->changed > kept->changed) kept = std::move(found);
    }
    // Any match of the current revision wins over one of another revision, however much newer that
    // one is. The latter is still returned, so that `checkRevision` can explain the refusal.
    if (currentRevision) return std::move(currentRevision->manifest);
    if (otherRevision) return std::move(otherRevision->manifest);
    return std::nullopt;
}

std::string voice(const ReadingManifest& manifest, const std::set<NaturalVoicePack>& installed) {
    // Checked first, so a reading of another revision gets that message rather than advice to
    // install a voice pack that would not help.
    checkRevision(manifest, "Make it again without --resume.");
    const std::string& identifier = manifest.voiceIdentifier;
    // System voices are returned as recorded; neither the catalogue nor the installed packs are
    // consulted for them.
    if (!NaturalVoiceCatalog::isNatural(identifier)) return identifier;
    const std::optional<NaturalVoice> known = NaturalVoiceCatalog::match(identifier);
    if (!known) {
        throw AurenError::unavailable("The voice this reading was started with is not available: " + identifier);
    }
    // The recorded identifier is returned, not the catalogue entry's, so the resumed run uses the
    // spelling in the manifest.
    if (installed.contains(known->pack)) return identifier;
    const bool french = known->pack == NaturalVoicePack::french;
    throw AurenError::unavailable("This reading was started with " + known->title() + ", and the " +
                                  std::string(naturalVoicePackLanguageName(known->pack)) +
                                  " natural voices are no longer installed. Run murmel setup --natural-voices" +
                                  (french ? " --language fr" : "") + ", then resume.");
}

void checkRevision(const ReadingManifest& manifest, std::string_view again) {
    if (!NaturalVoiceCatalog::isNatural(manifest.voiceIdentifier)) return;
    // A natural-voice manifest without a revision compares unequal here, so it is refused and
    // reported as "unknown".
    if (manifest.modelRevision == std::string(NaturalVoiceModels::revision)) return;
    throw AurenError::invalidInput("This reading was started with " + resumeVoiceName(manifest.voiceIdentifier) +
                                   " from another version of the natural voices (" +
                                   manifest.modelRevision.value_or("unknown") +
                                   "); its parts cannot be joined with the current ones, so it cannot be resumed. " +
                                   std::string(again));
}

}  // namespace auren::ReadingResumeVoice
