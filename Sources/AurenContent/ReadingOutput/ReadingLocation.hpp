#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenContent/ReadingPaths/ReadingPathIdentity.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// Where a reading is made: its work directory (the cache folder with its
// parts and manifest) and its output, the audio-book file.
struct ReadingLocation {
    std::string workDirectory;
    std::string output;

    bool operator==(const ReadingLocation&) const = default;
};

namespace ReadingOutput {

// The lower-cased extension of the path's last component ("" for none or a
// name that only starts with a dot).
std::string lowerExtension(const std::string& path);

// What kind of location was resolved.
enum class Destination {
    // No output named: a new cache folder in the Readings folder, the
    // output inside it.
    newReading,
    // The output named an existing reading's cache folder: the output lies
    // inside it.
    readingFolder,
    // A .m4a path, or an existing folder that is no reading's: the cache
    // folder is "Output-<16 hex>" in the Readings folder.
    explicitOutput,
};

// What a location is resolved from.
struct LocationRequest {
    // The --output text as typed (relative, "~"...), none when not given.
    std::optional<std::string> output;
    // The output file name wanted when a folder or nothing is given.
    std::string name;
    // The reading identity key.
    std::string identity;
    // The Readings folder.
    std::string readingsRoot;
    // Whether an existing output is allowed (a resumed reading).
    bool resume = false;
    // Whether the file at a path is a reading manifest (the manifest's own
    // test); a folder holding one is a reading's cache folder.
    std::function<bool(const std::string& manifest)> isReading;
    // The name rules of a folder's volume.
    ReadingPathIdentity::VolumeRules volume = ReadingPathIdentity::volumeRules;
};

struct ResolvedLocation {
    ReadingLocation location;
    Destination destination = Destination::newReading;

    bool operator==(const ResolvedLocation&) const = default;
};

// The resolution alone, without the destination checks; fails only for a
// wrong extension: invalidInput "--output must be a .m4a file path or an
// existing directory: <path>".
ResolvedLocation resolve(const LocationRequest& request);

// The location of a command-line reading, resolved and checked (the checks
// of ReadingOutputChecks.hpp, in their fixed order).
ReadingLocation locate(const SystemEnv& env, const LocationRequest& request);

// The output path `locate` would choose, without checks and creating
// nothing; a new reading's folder shows as "<new folder>".
std::string previewPath(const LocationRequest& request);

// The Readings folder under the support folder. `configured` is the raw
// AUREN_SUPPORT_DIR text; with `create` its missing folders are made.
// Fails when that spelling names another folder than `support` (a volume
// that keeps composed and decomposed names apart).
std::string readingsRoot(const SystemEnv& env, const std::string& support, const std::optional<std::string>& configured,
                         bool create);

}  // namespace ReadingOutput

}  // namespace auren
