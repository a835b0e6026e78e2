/*
 * Reads, writes and compares the record that lets a reading be resumed. A resume goes through two
 * gates: resumable loads the manifest from a folder and rejects foreign or differently versioned
 * ones, and sameSettings then tells whether a request matches what was recorded. Text is compared
 * by canonical equivalence, so the same words in composed or decomposed form count as equal, while
 * numbers must match exactly. Saving encodes the manifest through the field table near the end and
 * hands the bytes to an atomic write.
 */
#include "AurenContent/ReadingCache/ReadingManifest.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren {

namespace {

// An absent text equals only another absent one; absent and empty are different.
bool manifestTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return Unicode::canonicallyEqual(*a, *b);
}

// Order counts: chapters are compared pairwise, with equal starts and equivalent titles.
bool manifestChaptersEqual(const std::vector<AudioBookChapter>& a, const std::vector<AudioBookChapter>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || !Unicode::canonicallyEqual(a[i].title, b[i].title)) return false;
    return true;
}

// The maps are ordered by bytes, and equivalent keys can sort differently: "é" as one scalar comes
// after "z", but as "e" with a combining accent before it. Each key is therefore searched for in
// the whole other map, not matched by position.
bool manifestSettingsEqual(const std::optional<std::map<std::string, std::string>>& a,
                           const std::optional<std::map<std::string, std::string>>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    if (a->size() != b->size()) return false;
    for (const auto& [key, value] : *a) {
        bool found = false;
        for (const auto& [otherKey, otherValue] : *b) {
            if (!Unicode::canonicallyEqual(key, otherKey)) continue;
            found = Unicode::canonicallyEqual(value, otherValue);
            break;
        }
        if (!found) return false;
    }
    return true;
}

// The double whose shortest text is the float's shortest text, so that 0.42
// is written "0.42" and not as the double nearest the float.
double manifestRateNumber(float rate) {
    // Infinity and NaN have no decimal digits to shorten and pass through as they are.
    if (!std::isfinite(rate)) return static_cast<double>(rate);
    char text[32];
    // One byte is held back for the terminator, which to_chars does not write but strtod needs.
    // Widening 0.42f directly would give about 0.41999998688698.
    const auto end = std::to_chars(text, text + sizeof text - 1, rate).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}


// Trailing slashes are dropped first, but never the root's own: "/a/b//" becomes "/a/b/" plus the
// name, and "/" stays "/" plus the name.
std::string manifestFolderChild(const std::string& folder, std::string_view name) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path.push_back('/');
    return path.append(name);
}

}  // namespace

// Covers the voice, rate, metadata, format and output. The source text's hash and the renderer
// settings take no part, so a true result says nothing about them.
bool ReadingManifest::sameSettings(const Settings& settings, const ReadingPathIdentity::VolumeRules& volume) const {
    if (!Unicode::canonicallyEqual(voiceIdentifier, settings.voiceIdentifier)) return false;
    if (rate != settings.rate) return false;
    // A natural voice needs the current model revision, and a manifest without one fails the
    // comparison. For any other voice the manifest must record no revision at all.
    if (NaturalVoiceCatalog::isNatural(settings.voiceIdentifier)) {
        if (modelRevision != std::string(NaturalVoiceModels::revision)) return false;
    } else if (modelRevision) {
        return false;
    }
    if (!manifestTextEqual(title, settings.metadata.title) || !manifestTextEqual(author, settings.metadata.author) ||
        !manifestTextEqual(language, settings.metadata.language) ||
        !Unicode::canonicallyEqual(comment, settings.metadata.comment))
        return false;
    if (!(format == ReadingFormatSettings::current())) return false;
    // Identical spellings need no further work. Otherwise both paths are turned into keys under
    // the volume's rules, so that two spellings of one file can still match; only the requested
    // path is standardized here.
    if (output == settings.output) return true;
    using ReadingPathIdentity::Rule;
    return ReadingPathIdentity::key(output, Rule::exact, volume) ==
           ReadingPathIdentity::key(RawFilePath::standardized(settings.output), Rule::exact, volume);
}

// Asks for little on purpose of resumable: the right kind and some schema version, whatever its
// number. A manifest of another version thus still counts as a reading and gets its own message
// there. A file that cannot be read or parsed gives false.
bool ReadingManifest::isReading(const std::string& path) {
    try {
        const nlohmann::json document = AurenJSON::parse(ReadingFileIO::readSmallFile(path, maximumBytes));
        if (!document.is_object()) return false;
        const JSONReader reader(document);
        const auto kind = reader.optional<std::string>("kind");
        const auto version = reader.optional<std::int64_t>("schemaVersion");
        return kind && *kind == readingKind && version;
    } catch (const std::exception&) {
        return false;
    }
}

ReadingManifest ReadingManifest::resumable(const std::string& folder) {
    const std::string path = manifestFolderChild(folder, fileName);
    if (!isReading(path)) throw AurenError::invalidInput("No Murmel reading to resume at " + folder + ".");
    std::optional<ReadingManifest> manifest;
    // A decoding failure leaves the manifest empty and is reported below like a wrong version,
    // since isReading has already found the file to be a reading's.
    try {
        manifest = AurenJSON::decode<ReadingManifest>(ReadingFileIO::readSmallFile(path, maximumBytes));
    } catch (const std::exception&) {
    }
    if (!manifest || manifest->schemaVersion != currentSchemaVersion)
        throw AurenError::invalidInput("The reading at " + folder + " was made by another version and cannot be resumed.");
    return std::move(*manifest);
}

std::string ReadingManifest::encoded() const {
    nlohmann::json tree = *this;
    AurenJSON::wholeNumbersAsIntegers(tree);
    return AurenJSON::encode(tree, true);
}

// Compares the same fields as the table below, so a new field needs a place in both.
bool operator==(const ReadingManifest& a, const ReadingManifest& b) {
    return Unicode::canonicallyEqual(a.kind, b.kind) && a.schemaVersion == b.schemaVersion &&
           Unicode::canonicallyEqual(a.sourceSHA256, b.sourceSHA256) &&
           Unicode::canonicallyEqual(a.voiceIdentifier, b.voiceIdentifier) && a.rate == b.rate &&
           manifestTextEqual(a.title, b.title) && manifestTextEqual(a.author, b.author) &&
           manifestTextEqual(a.language, b.language) && Unicode::canonicallyEqual(a.comment, b.comment) &&
           a.format == b.format && Unicode::canonicallyEqual(a.output, b.output) &&
           manifestTextEqual(a.outputSHA256, b.outputSHA256) && a.duration == b.duration &&
           manifestChaptersEqual(a.chapters, b.chapters) && Unicode::canonicallyEqual(a.status, b.status) &&
           a.parts == b.parts && a.publishing == b.publishing && a.outputSize == b.outputSize &&
           manifestTextEqual(a.modelRevision, b.modelRevision) &&
           manifestSettingsEqual(a.rendererSettings, b.rendererSettings);
}

// Encoding finishes before the file is touched, so a failure there leaves an existing manifest as
// it was.
void save(const ReadingManifest& manifest, const std::string& path, const FileSteps& files) {
    const std::string bytes = manifest.encoded();
    ReadingFileIO::atomicWrite(files, bytes, path);
}

// The rate sits apart from the two field lists because it needs its own writer, which turns the
// float into its short decimal form.
constexpr auto readingManifestFields = std::tuple_cat(
    AUREN_JSON_FIELDS(ReadingManifest, kind, schemaVersion, sourceSHA256, voiceIdentifier),
    std::tuple{JSONFields::coded("rate", &ReadingManifest::rate,
                                 [](float rate) { return nlohmann::json(manifestRateNumber(rate)); })},
    AUREN_JSON_FIELDS(ReadingManifest, title, author, language, comment, format, output, outputSHA256, duration,
                      chapters, status, parts, publishing, outputSize, modelRevision, rendererSettings));

void to_json(nlohmann::json& j, const ReadingManifest& value) { JSONFields::encode(j, value, readingManifestFields); }

// The caller's manifest is replaced only after every field has been decoded; a throw leaves it
// unchanged.
void fromJSON(const JSONReader& reader, ReadingManifest& value) {
    ReadingManifest manifest;
    JSONFields::decode(reader, manifest, readingManifestFields);
    value = std::move(manifest);
}

}  // namespace auren
