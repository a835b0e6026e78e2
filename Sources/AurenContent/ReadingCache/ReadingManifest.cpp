#include "AurenContent/ReadingCache/ReadingManifest.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren {

namespace {

bool manifestTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return Unicode::canonicallyEqual(*a, *b);
}

bool manifestChaptersEqual(const std::vector<AudioBookChapter>& a, const std::vector<AudioBookChapter>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || !Unicode::canonicallyEqual(a[i].title, b[i].title)) return false;
    return true;
}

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

template <class T>
void manifestPutOptional(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

// The double whose shortest text is the float's shortest text, so that 0.42
// is written "0.42" and not as the double nearest the float.
double manifestRateNumber(float rate) {
    if (!std::isfinite(rate)) return static_cast<double>(rate);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, rate).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}


std::string manifestFolderChild(const std::string& folder, std::string_view name) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path.push_back('/');
    return path.append(name);
}

}  // namespace

bool ReadingManifest::sameSettings(const Settings& settings, const ReadingPathIdentity::VolumeRules& volume) const {
    if (!Unicode::canonicallyEqual(voiceIdentifier, settings.voiceIdentifier)) return false;
    if (rate != settings.rate) return false;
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
    if (output == settings.output) return true;
    using ReadingPathIdentity::Rule;
    return ReadingPathIdentity::key(output, Rule::exact, volume) ==
           ReadingPathIdentity::key(RawFilePath::standardized(settings.output), Rule::exact, volume);
}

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

void save(const ReadingManifest& manifest, const std::string& path, const FileSteps& files) {
    const std::string bytes = manifest.encoded();
    ReadingFileIO::atomicWrite(files, bytes, path);
}

void to_json(nlohmann::json& j, const ReadingManifest& value) {
    j = nlohmann::json::object();
    j["kind"] = value.kind;
    j["schemaVersion"] = value.schemaVersion;
    j["sourceSHA256"] = value.sourceSHA256;
    j["voiceIdentifier"] = value.voiceIdentifier;
    if (value.rate) j["rate"] = manifestRateNumber(*value.rate);
    manifestPutOptional(j, "title", value.title);
    manifestPutOptional(j, "author", value.author);
    manifestPutOptional(j, "language", value.language);
    j["comment"] = value.comment;
    j["format"] = value.format;
    j["output"] = value.output;
    manifestPutOptional(j, "outputSHA256", value.outputSHA256);
    manifestPutOptional(j, "duration", value.duration);
    j["chapters"] = nlohmann::json::array();
    for (const AudioBookChapter& chapter : value.chapters) j["chapters"].push_back(chapter);
    j["status"] = value.status;
    j["parts"] = nlohmann::json::array();
    for (const ReadingPart& part : value.parts) j["parts"].push_back(part);
    if (value.publishing) to_json(j["publishing"], *value.publishing);
    manifestPutOptional(j, "outputSize", value.outputSize);
    manifestPutOptional(j, "modelRevision", value.modelRevision);
    manifestPutOptional(j, "rendererSettings", value.rendererSettings);
}

void fromJSON(const JSONReader& reader, ReadingManifest& value) {
    ReadingManifest manifest;
    manifest.kind = reader.required<std::string>("kind");
    manifest.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    manifest.sourceSHA256 = reader.required<std::string>("sourceSHA256");
    manifest.voiceIdentifier = reader.required<std::string>("voiceIdentifier");
    manifest.rate = reader.optional<float>("rate");
    manifest.title = reader.optional<std::string>("title");
    manifest.author = reader.optional<std::string>("author");
    manifest.language = reader.optional<std::string>("language");
    manifest.comment = reader.required<std::string>("comment");
    manifest.format = reader.required<ReadingFormatSettings>("format");
    manifest.output = reader.required<std::string>("output");
    manifest.outputSHA256 = reader.optional<std::string>("outputSHA256");
    manifest.duration = reader.optional<double>("duration");
    manifest.chapters = reader.required<std::vector<AudioBookChapter>>("chapters");
    manifest.status = reader.required<std::string>("status");
    manifest.parts = reader.required<std::vector<ReadingPart>>("parts");
    manifest.publishing = reader.optional<ExclusivePublisher::FileIdentity>("publishing");
    manifest.outputSize = reader.optional<std::int64_t>("outputSize");
    manifest.modelRevision = reader.optional<std::string>("modelRevision");
    manifest.rendererSettings = reader.optional<std::map<std::string, std::string>>("rendererSettings");
    value = std::move(manifest);
}

}  // namespace auren
