/*
 * Works out a reading's work directory and audio file from what the user typed. `resolve` picks
 * the kind of location, `locate` adds the checks that belong to that kind, and `previewPath` gives
 * the output path alone. An explicit output gets a cache folder named from its path and the
 * reading identity, so the same request leads to the same folder again. `readingsRoot` supplies
 * the folder that the cache folders lie in.
 */
#include "AurenContent/ReadingOutput/ReadingLocation.hpp"

#include <sys/stat.h>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/FileLock.hpp"

namespace auren {

namespace {

// The root is a case of its own so that "/" and "a" give "/a" and not "//a".
std::string locationChild(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string{} : folder) + "/" + name;
}

// The location of an explicit output: its folder resolved, the cache folder
// named by the digest of its path key and the reading identity.
ReadingLocation hashedLocation(const ReadingOutput::LocationRequest& request, const std::string& output) {
    const std::string key =
        ReadingPathIdentity::key(RawFilePath::standardized(output), ReadingPathIdentity::Rule::exact, request.volume);
    std::string material = key;
    // The zero byte keeps the two parts apart: without it "/ab" with "c" and "/a" with "bc" would
    // give the same digest. A path cannot contain one.
    material.push_back('\0');
    material += request.identity;
    const std::string digest = ReadingFileIO::sha256(material);
    return ReadingLocation{RawFilePath::url(locationChild(request.readingsRoot, "Output-" + digest.substr(0, 16))),
                           RawFilePath::resolvingFolder(output)};
}

}  // namespace

namespace ReadingOutput {

std::string lowerExtension(const std::string& path) {
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so a bare name is taken whole.
    // "/a/Book.M4A" gives "m4a", "/a/.m4a" gives "".
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    // Lowers ASCII letters only, so the result does not depend on the locale.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

ResolvedLocation resolve(const LocationRequest& request) {
    if (!request.output) {
        // Each call makes a new folder name, so a caller must keep the result and not resolve the
        // same request twice.
        const std::string work = RawFilePath::url(locationChild(request.readingsRoot, newUUIDString()));
        const std::string name = fitting(request.name, nameLimit(request.readingsRoot));
        return {ReadingLocation{work, RawFilePath::url(locationChild(work, name))}, Destination::newReading};
    }
    const std::string typed = RawFilePath::url(*request.output);
    if (RawFilePath::isDirectory(typed)) {
        const std::string name = fitting(request.name, nameLimit(typed));
        const std::string file = RawFilePath::url(locationChild(typed, name));
        // `isReading` may be empty; the folder then counts as an ordinary output folder.
        if (request.isReading && request.isReading(locationChild(typed, "manifest.json")))
            return {ReadingLocation{typed, file}, Destination::readingFolder};
        return {hashedLocation(request, file), Destination::explicitOutput};
    }
    // Existing directories were dealt with above, so a folder named "Books" is accepted when it
    // exists and refused here when it does not.
    if (lowerExtension(typed) != fileExtension) {
        throw AurenError::invalidInput("--output must be a .m4a file path or an existing directory: " + typed);
    }
    return {hashedLocation(request, typed), Destination::explicitOutput};
}

ReadingLocation locate(const SystemEnv& env, const LocationRequest& request) {
    // Root's reading would leave files the folder's user cannot replace.
    const auto checkReadings = [&] {
        FileLock::requireOwnFolder(RawFilePath::system(request.readingsRoot), "Readings", env);
        checkFolder(env, request.readingsRoot, "Readings folder", cacheFolderNameLength());
    };
    // The Readings folder is checked before `resolve`, which asks for that folder's name limit.
    if (!request.output) {
        checkReadings();
        const ResolvedLocation resolved = resolve(request);
        checkPathLength(resolved.location.output);
        return resolved.location;
    }
    const ResolvedLocation resolved = resolve(request);
    // This folder is itself the work directory, so the Readings folder needs no check, and an
    // existing output is allowed whatever `resume` says.
    if (resolved.destination == Destination::readingFolder) {
        checkDestination(env, resolved.location.output, true);
        return resolved.location;
    }
    // With both folders unusable, the error is about the output the user named, as it is checked
    // first.
    checkDestination(env, resolved.location.output, request.resume);
    checkReadings();
    return resolved.location;
}

std::string previewPath(const LocationRequest& request) {
    // Does not go through `resolve`, which would show a random folder name that the real run would
    // not use.
    if (!request.output) {
        const std::string name = fitting(request.name, nameLimit(request.readingsRoot));
        return locationChild(locationChild(request.readingsRoot, "<new folder>"), name);
    }
    return resolve(request).location.output;
}

std::string readingsRoot(const SystemEnv& env, const std::string& support, const std::optional<std::string>& configured,
                         bool create) {
    const std::string readings = RawFilePath::url(locationChild(support, "Readings"));
    if (!configured || configured->empty()) return readings;
    const std::string spelled = RawFilePath::url(*configured);
    if (spelled == support) return readings;
    if (create) RawFilePath::makeFolders(env.files, spelled);
    struct stat named {};
    // A folder still missing after `create` is an error. Without `create` there is nothing to
    // compare yet, so the usual path is given.
    if (::stat(RawFilePath::system(spelled).c_str(), &named) != 0) {
        if (create) throw AurenError::invalidInput("Support folder could not be created: " + spelled);
        return readings;
    }
    struct stat used {};
    // Device and inode together identify a folder, as inode numbers repeat across volumes. If both
    // spellings lead to the same pair, the difference in spelling does not matter.
    if (::stat(support.c_str(), &used) == 0 && used.st_dev == named.st_dev && used.st_ino == named.st_ino) return readings;
    throw AurenError::invalidInput("AUREN_SUPPORT_DIR names " + spelled +
                                   ", but its volume keeps that name apart from its decomposed spelling " + support +
                                   ", which the reading cache would use. Name a folder without composed accents, or "
                                   "spell it decomposed.");
}

}  // namespace ReadingOutput

}  // namespace auren
