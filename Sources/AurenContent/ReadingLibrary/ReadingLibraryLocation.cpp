/*
 * Decides where a reading's audio file and work folder go. location first tries the recorded
 * output and otherwise asks outputURL for free names, passing each one through
 * ReadingOutput::locate before accepting it. Names are compared by outputNameKey and work folders
 * by their normalized path, so both sides of a comparison must go through the same conversion. No
 * name is held for the caller: a free result can be taken by someone else before it is used.
 */
#include "AurenContent/ReadingLibrary/ReadingLibraryLocation.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <set>
#include <utility>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::ReadingLibrary {

namespace {

// The root folder is special so that "/" and "a" give "/a" and not "//a".
std::string libraryLocationChild(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string{} : folder) + "/" + name;
}

// A file name without its final extension.
std::string libraryLocationStem(const std::string& name) {
    // A dot in first place is part of the name: "Part 1.5.m4a" gives "Part 1.5", while ".m4a"
    // stays whole.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The first candidate carries no number: 1 gives "Title.m4a" and 2 gives "Title 2.m4a".
std::string libraryLocationNumbered(const std::string& stem, int number) {
    const std::string extension = "." + std::string(ReadingOutput::fileExtension);
    return number == 1 ? stem + extension : stem + " " + std::to_string(number) + extension;
}

std::string libraryLocationStamped(const std::string& stem) {
    return stem + " " + newUUIDString().substr(0, 8) + "." + std::string(ReadingOutput::fileExtension);
}

// One place for a candidate output, checked; an existing file is allowed
// only for the reading's own recorded output.
ReadingLocation libraryLocationPlaced(const SystemEnv& env, const PlacementRequest& request,
                                      const std::string& candidate, bool allowExisting) {
    return ReadingOutput::locate(env, ReadingOutput::LocationRequest{
                                          .output = candidate,
                                          .name = request.name,
                                          .identity = request.identity,
                                          .readingsRoot = request.readingsRoot,
                                          .resume = allowExisting,
                                          .isReading = [](const std::string& path) { return ReadingManifest::isReading(path); },
                                          .volume = request.volume,
                                      });
}

// A name whose existence cannot be told counts as taken.
bool libraryLocationOccupied(const std::string& path) {
    try {
        return ReadingOutput::exists(path);
    } catch (const std::exception&) {
        // Treating the name as taken moves the search on to another one, where treating it as free
        // could lead to a file being overwritten.
        return true;
    }
}

}  // namespace

// The collision key is composed before it is case-folded, so "É" as one character and "e" with a
// combining accent end as the same key.
std::string outputNameKey(const std::string& path, const ReadingPathIdentity::VolumeRules& volume) {
    return Unicode::caseFolded(
        Unicode::nfc(ReadingPathIdentity::key(path, ReadingPathIdentity::Rule::collision, volume)));
}

std::string outputURL(const std::string& folder, const std::optional<std::string>& title,
                      const std::optional<std::string>& fallback, const std::vector<std::string>& taken,
                      const std::function<bool(const std::string& path)>& exists,
                      const ReadingPathIdentity::VolumeRules& volume) {
    std::set<std::string> takenKeys;
    for (const std::string& path : taken) takenKeys.insert(outputNameKey(path, volume));
    const auto isFree = [&](const std::string& candidate) {
        // The recorded names are compared first, which spares a disk look-up for a name another
        // reading already holds, even if its file has not been made yet.
        return !takenKeys.contains(outputNameKey(candidate, volume)) && !exists(candidate);
    };
    // 251 bytes leave room for " 999" before the extension.
    const std::string stem = libraryLocationStem(ReadingOutput::fileName(title, fallback, 251));
    // The extension takes four bytes, so a name of 251 bytes has a stem of 247; " 999" and the
    // extension bring it to 255.
    for (int number = 1; number <= 999; ++number) {
        const std::string candidate = libraryLocationChild(folder, libraryLocationNumbered(stem, number));
        if (isFree(candidate)) return candidate;
    }
    // 246 bytes leave room for a space and eight characters.
    const std::string shortStem = libraryLocationStem(ReadingOutput::fileName(title, fallback, 246));
    std::string candidate = libraryLocationChild(folder, libraryLocationStamped(shortStem));
    // Eight candidates are checked, and each refusal draws a new one. If the eighth is refused
    // too, the ninth is returned as drawn.
    for (int check = 0; check < 8; ++check) {
        if (isFree(candidate)) return candidate;
        candidate = libraryLocationChild(folder, libraryLocationStamped(shortStem));
    }
    return candidate;
}

// An error from the place check is not caught here: it ends the search, both for the recorded
// output and for a new name. Only a work folder belonging to another reading leads to a further
// attempt.
ReadingLocation location(const SystemEnv& env, const PlacementRequest& request) {
    std::set<std::string> otherCaches;
    for (const std::string& cache : request.otherCaches) otherCaches.insert(RawFilePath::url(cache));
    const auto isOtherCache = [&](const ReadingLocation& place) {
        return otherCaches.contains(RawFilePath::url(place.workDirectory));
    };

    if (request.chosen) {
        // The place is worked out with an existing file allowed, because the reading's own
        // finished or partly made file may be there.
        ReadingLocation place = libraryLocationPlaced(env, request, *request.chosen, true);
        // A work folder that survived resumes there; a file whose work folder
        // is gone is left alone for a new name.
        if (!isOtherCache(place) &&
            (ReadingOutput::exists(place.workDirectory) || !ReadingOutput::exists(place.output)))
            return place;
    }

    // The folder is asked for only now, so a recorded place that is still usable works even when
    // the output folder from Settings is unavailable.
    const std::string folder = request.folder();
    std::vector<std::string> taken = request.taken;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string candidate =
            outputURL(folder, request.title, request.fallback, taken, libraryLocationOccupied, request.volume);
        ReadingLocation place = libraryLocationPlaced(env, request, candidate, false);
        if (!isOtherCache(place)) return place;
        // The refused name joins the local list, otherwise outputURL would return it again: after
        // "Title.m4a" the next attempt gets "Title 2.m4a" if that is free. The request's own list
        // stays unchanged.
        taken.push_back(candidate);
    }
    throw AurenError::unavailable("No free name was found for the reading's file in " + folder + ".");
}

std::string outputFolder(const SystemEnv& env, const std::string& folder, bool isDefault, const std::string& shown) {
    if (isDefault) {
        // The path is built up from the root, so the folder must be absolute. "/a//b/" makes "/a"
        // and then "/a/b"; empty parts between slashes are passed over.
        std::string prefix;
        std::size_t start = 0;
        while (start <= folder.size()) {
            std::size_t slash = folder.find('/', start);
            if (slash == std::string::npos) slash = folder.size();
            if (slash > start) {
                prefix += "/" + folder.substr(start, slash - start);
                // EEXIST is accepted because the upper folders are normally there already.
                if (env.files.makeFolder(AT_FDCWD, RawFilePath::system(prefix).c_str(), 0777) != 0 && errno != EEXIST)
                    throw AurenError::io("Could not create the folder " + prefix + ": " + systemReason(errno) + ".");
            }
            start = slash + 1;
        }
        // EEXIST is also what a plain file at that path gives, so the loop alone does not prove
        // that a folder is there.
        if (!RawFilePath::isDirectory(folder))
            throw AurenError::io("Could not create the folder " + folder + ": " + systemReason(ENOTDIR) + ".");
        return folder;
    }
    struct stat status {};
    // Creating a missing chosen folder could put the files on the wrong disk, under the place
    // where the right one is mounted. stat follows links, so a link to a folder is accepted.
    if (::stat(RawFilePath::system(folder).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw AurenError::unavailable("The folder " + shown +
                                      " chosen in Settings › Reading is not available. Connect its disk, or choose "
                                      "another folder there, then Try Again.");
    }
    return folder;
}

// The audio file itself is not looked up, so a result does not mean that it exists. A missing work
// folder or manifest gives none, so the caller cannot tell those cases apart.
std::optional<ReadingLocation> savedLocation(const std::optional<std::string>& cache,
                                             const std::optional<std::string>& output) {
    if (!cache || !output) return std::nullopt;
    const std::string folder = RawFilePath::url(*cache);
    if (!ReadingOutput::exists(folder)) return std::nullopt;
    if (!ReadingManifest::isReading(libraryLocationChild(folder, std::string(ReadingManifest::fileName))))
        return std::nullopt;
    return ReadingLocation{folder, RawFilePath::url(*output)};
}

}  // namespace auren::ReadingLibrary
