#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingOutput/ReadingLocation.hpp"
#include "AurenContent/ReadingPaths/ReadingPathIdentity.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// Where a reading of the Reading list is made: its audio book and its work
// folder. A place the reading already had is reused while it is usable;
// otherwise a new free name is picked in the output folder chosen in
// Settings, such that no two readings of the list share a file name or a
// work folder and no file already there is overwritten. Only file-system
// look-ups, apart from creating a missing default output folder; nothing
// is reserved, so callers run these away from the main executor.
namespace ReadingLibrary {

struct PlacementRequest {
    // The output the reading already had; none for a new reading.
    std::optional<std::string> chosen{};
    // The output folder (`outputFolder`); asked only when a new name is
    // picked.
    std::function<std::string()> folder;
    // The sources of a new file name: the document's title, else the
    // fallback (a name from the reading's source).
    std::optional<std::string> title{};
    std::optional<std::string> fallback{};
    // The file name ("….m4a") when `chosen` is a folder.
    std::string name;
    // The reading's identity; with the output it names the work folder.
    std::string identity;
    // The Readings folder of every work folder.
    std::string readingsRoot;
    // The outputs and work folders the other readings of the list recorded.
    std::vector<std::string> taken{};
    std::vector<std::string> otherCaches{};
    ReadingPathIdentity::VolumeRules volume = ReadingPathIdentity::volumeRules;
};

// The key two output paths share when they are the same name: the path's
// key under the collision rule, composed and case-folded, so that names
// differing only in case or Unicode composition collide on every volume.
std::string outputNameKey(const std::string& path,
                          const ReadingPathIdentity::VolumeRules& volume = ReadingPathIdentity::volumeRules);

// The first free "<title>.m4a", "<title> 2.m4a" … "<title> 999.m4a" in the
// folder, free when no taken path has its key and `exists` says nothing is
// there; after those, "<title> <8 hex>.m4a" with a new UUID's first eight
// characters, checked up to eight times (the last one drawn is returned
// unchecked, for the destination check to refuse).
std::string outputURL(const std::string& folder, const std::optional<std::string>& title,
                      const std::optional<std::string>& fallback, const std::vector<std::string>& taken,
                      const std::function<bool(const std::string& path)>& exists,
                      const ReadingPathIdentity::VolumeRules& volume = ReadingPathIdentity::volumeRules);

// The recorded output, when its work folder is no other reading's and it
// either still has its work folder or has no file yet; else a new name in
// `folder()`, up to eight of them when their work folders are other
// readings' (then AurenError unavailable "No free name was found for the
// reading's file in <folder>."). Each place is checked as a command-line
// output is (ReadingOutput::locate), an existing file allowed only for the
// recorded one.
ReadingLocation location(const SystemEnv& env, const PlacementRequest& request);

// The output folder from Settings. The default one is created with its
// missing parents (AurenError io "Could not create the folder <path>:
// <reason>."); a chosen one must be there and be a folder, and is never
// created (AurenError unavailable "The folder <shown> chosen in Settings ›
// Reading is not available. Connect its disk, or choose another folder
// there, then Try Again.").
std::string outputFolder(const SystemEnv& env, const std::string& folder, bool isDefault, const std::string& shown);

// The place recorded in an entry, when both paths are there and the work
// folder holds a reading manifest; none otherwise. Fails only when the work
// folder's existence cannot be told (AurenError io).
std::optional<ReadingLocation> savedLocation(const std::optional<std::string>& cache,
                                             const std::optional<std::string>& output);

}  // namespace ReadingLibrary

}  // namespace auren
