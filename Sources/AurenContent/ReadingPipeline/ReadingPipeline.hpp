#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenContent/ReadingCache/ReadingCache.hpp"
#include "AurenContent/ReadingCache/ReadingFormatSettings.hpp"
#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingCache/ReadingPart.hpp"
#include "AurenContent/ReadingPipeline/ReadingAudioJoiner.hpp"
#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"

namespace auren {

// What makes a spoken audio book from a reading script: its renderer and
// joiner and its hooks, set once at construction, and the two values that
// describe a reading before any file is touched: its key (`identity`) and
// its plan of parts (`plan`).
class ReadingPipeline {
public:
    // The largest part, in UTF-16 units of the script text, a reading is
    // cut into.
    static constexpr std::int64_t defaultMaxPartUTF16Units = 3000;

    // (source path, destination path) → 0, or -1 with errno set; never
    // replaces the destination.
    using ExclusiveRename = std::function<std::int32_t(const std::string& source, const std::string& destination)>;

    // The hooks of a pipeline. An empty one takes its normal behaviour.
    struct Hooks {
        // Puts the finished file in place. Normal: the exclusive rename
        // through the pipeline's environment.
        ExclusiveRename exclusiveRename{};
        // Told each step of a cache folder's creation; a throw aborts the
        // creation as if the step had failed. Normal: nothing.
        std::function<void(ReadingCache::Step)> initializationFault{};
        // Told the manifest before each save; a throw is that save's
        // failure. Normal: nothing.
        std::function<void(const ReadingManifest&)> saveFault{};
        // Removes the part files of a finished reading from its cache
        // folder. Normal: ReadingPipeline::removeParts.
        std::function<void(const std::string& cacheFolder)> removeParts{};
    };

    // What a reading key is made from, in the order of its fields.
    struct Identity {
        struct Segment {
            // Left out when the segment has no chapter title.
            std::optional<std::string> chapter{};
            // The segment's whole text.
            std::string text;

            bool operator==(const Segment&) const = default;
        };

        std::string kind{ReadingManifest::readingKind};
        std::int64_t schemaVersion = ReadingManifest::currentSchemaVersion;
        std::string voiceIdentifier;
        // The rate as its shortest 32-bit text, with a fraction for whole
        // numbers ("0.45", "1.0", "1e-05"); null when none is given.
        std::optional<std::string> rate{};
        std::optional<std::string> title{};
        std::optional<std::string> author{};
        std::optional<std::string> language{};
        std::string comment;
        ReadingFormatSettings format = ReadingFormatSettings::current();
        std::vector<Segment> segments{};
        // The natural voices' model revision; left out for system voices.
        std::optional<std::string> modelRevision{};

        bool operator==(const Identity&) const = default;

        // The identity of a reading made of these.
        static Identity of(const ReadingScript& script, const std::string& voiceIdentifier, std::optional<float> rate,
                           const AudioBookMetadata& metadata);

        // The JSON text the key is the digest of: compact, keys sorted at
        // every level, slashes not escaped, absent rate, title, author and
        // language as null, whole numbers without a fraction.
        std::string encoded() const;

        // SHA-256 of `encoded()`, 64 lower-case hexadecimal digits.
        std::string key() const;

        // The rate's text in the identity.
        static std::string rateText(float rate);
    };

    // The normal pipeline. `env` outlives it.
    ReadingPipeline(std::shared_ptr<ReadingAudioRenderer> renderer, std::shared_ptr<ReadingAudioJoiner> joiner,
                    const SystemEnv& env);
    // With the given hooks; those left empty take their normal behaviour.
    ReadingPipeline(std::shared_ptr<ReadingAudioRenderer> renderer, std::shared_ptr<ReadingAudioJoiner> joiner,
                    Hooks hooks, const SystemEnv& env);

    ReadingAudioRenderer& renderer() const noexcept { return *renderer_; }
    ReadingAudioJoiner& joiner() const noexcept { return *joiner_; }
    // Every hook set: the given ones and the normal ones in place of the
    // empty ones.
    const Hooks& hooks() const noexcept { return hooks_; }
    const SystemEnv& env() const noexcept { return *env_; }

    // One part record for each script part, in order: its index, offset and
    // length, the SHA-256 of its text, "parts/part%04d.caf" of its index + 1,
    // its chapter, whether it starts a section, "pending".
    static std::vector<ReadingPart> plan(const std::vector<ReadingScript::Part>& parts);

    // Whether two plans cut the text the same way: the same count and, at
    // each position, the same index, offset, length, text digest, audio path,
    // chapter and section start (status, audio digest and duration aside).
    static bool samePlan(const std::vector<ReadingPart>& saved, const std::vector<ReadingPart>& plan);

    // The natural voices' model revision for a natural voice ("pocket:…"),
    // none for any other.
    static std::optional<std::string> modelRevision(std::string_view voiceIdentifier);

    // The reading's key: Identity::of(...).key(). Never fails.
    static std::string identity(const ReadingScript& script, const std::string& voiceIdentifier,
                                std::optional<float> rate, const AudioBookMetadata& metadata);

    // Removes the cache folder's "parts" folder with everything in it; a
    // folder already gone is no failure, any other failure is thrown.
    static void removeParts(const SystemEnv& env, const std::string& cacheFolder);

private:
    std::shared_ptr<ReadingAudioRenderer> renderer_;
    std::shared_ptr<ReadingAudioJoiner> joiner_;
    Hooks hooks_;
    const SystemEnv* env_;
};

}  // namespace auren
