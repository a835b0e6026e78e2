#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/ReadingCache/ReadingFormatSettings.hpp"
#include "AurenContent/ReadingCache/ReadingPart.hpp"
#include "AurenContent/ReadingPaths/ReadingPathIdentity.hpp"
#include "AurenCore/Env/FileSteps.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenSynthesis/AudioBook/AudioBookChapter.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

namespace auren {

// The record in a reading's cache folder that says what the reading is
// (its source text's digest, voice, rate, book metadata, format and
// output), how its text is cut into parts and how far rendering, joining
// and publishing have got. Optional fields are written only with a value.
struct ReadingManifest {
    static constexpr std::string_view fileName = "manifest.json";
    static constexpr std::string_view readingKind = "murmel.reading";
    static constexpr std::int64_t currentSchemaVersion = 4;
    // The most bytes a manifest file is read to.
    static constexpr std::int64_t maximumBytes = 64 * 1024 * 1024;

    static constexpr std::string_view incomplete = "incomplete";
    static constexpr std::string_view complete = "complete";

    std::string kind{readingKind};
    std::int64_t schemaVersion = currentSchemaVersion;
    // SHA-256 of the script text's UTF-8 bytes.
    std::string sourceSHA256;
    std::string voiceIdentifier;
    std::optional<float> rate{};
    std::optional<std::string> title{};
    std::optional<std::string> author{};
    std::optional<std::string> language{};
    std::string comment;
    ReadingFormatSettings format = ReadingFormatSettings::current();
    // The output audio book's path when the reading was created.
    std::string output;
    // Set by a finished join.
    std::optional<std::string> outputSHA256{};
    std::optional<double> duration{};
    std::vector<AudioBookChapter> chapters;
    // "incomplete" until the reading is published, then "complete".
    std::string status{incomplete};
    std::vector<ReadingPart> parts;
    // The output file while it is being published, or one kept after a
    // failed publication.
    std::optional<ExclusivePublisher::FileIdentity> publishing{};
    std::optional<std::int64_t> outputSize{};
    // The natural voices' model revision; absent for system voices.
    std::optional<std::string> modelRevision{};
    std::optional<std::map<std::string, std::string>> rendererSettings{};

    // What a reading is asked to be made with.
    struct Settings {
        std::string voiceIdentifier;
        std::optional<float> rate;
        AudioBookMetadata metadata;
        // The output file's path.
        std::string output;
    };

    // Whether this manifest was made with these settings: the voice, the
    // rate, the natural voices' model revision (which a system voice must
    // not record), the metadata, the current format, and the output by its
    // bytes or else by its exact path key on `volume`'s rules. The source
    // digest is not compared.
    bool sameSettings(const Settings& settings,
                      const ReadingPathIdentity::VolumeRules& volume = ReadingPathIdentity::volumeRules) const;

    // Whether the file is a reading manifest of any schema version: a
    // regular file (a final link followed) of at most maximumBytes holding
    // a JSON object whose "kind" is "murmel.reading" and that has an
    // integer "schemaVersion". Never fails.
    static bool isReading(const std::string& path);

    // The manifest in `folder` for a reading to go on with. A folder without
    // a reading manifest gives invalidInput "No Murmel reading to resume at
    // <folder>."; one that does not read in full or has another schema
    // version, older ones included, "The reading at <folder> was made by
    // another version and cannot be resumed.".
    static ReadingManifest resumable(const std::string& folder);

    // The file's bytes: pretty-printed, keys sorted, slashes not escaped,
    // whole numbers without a fraction and the rate as its shortest 32-bit
    // text ("0.42"). Throws JSONEncodingError for a value JSON cannot hold.
    std::string encoded() const;

    // Strings by canonical equivalence, numbers exactly, identities by
    // their own equality.
    friend bool operator==(const ReadingManifest& a, const ReadingManifest& b);
};

// Writes the manifest to `path`, replacing the file there in one step for
// other processes (not flushed to the disk). An encoding error writes
// nothing; a failed write or rename leaves the previous file and throws
// AurenError::io "Could not save reading metadata: <reason>".
void save(const ReadingManifest& manifest, const std::string& path, const FileSteps& files);

void to_json(nlohmann::json& j, const ReadingManifest& value);
void fromJSON(const JSONReader& reader, ReadingManifest& value);

}  // namespace auren
