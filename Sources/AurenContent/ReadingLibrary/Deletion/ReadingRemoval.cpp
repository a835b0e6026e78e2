/*
 * Carries out three ways in which a file of a reading leaves the disk, and turns each outcome into
 * a report that holds a sentence for the user and the place of a stranded file. Partly written and
 * finished outputs go through ExclusivePublisher, whose Removal outcome is read here; a file that
 * was already set aside is checked here and handed straight to the Trash step. An empty report
 * means there is nothing to tell the user. The functions share no state: what they need comes with
 * the request.
 */
#include "AurenContent/ReadingLibrary/Deletion/ReadingRemoval.hpp"

#include <fcntl.h>

#include <algorithm>
#include <exception>
#include <variant>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"

namespace auren::ReadingLibrary {

namespace {

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
std::string readingRemovalName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A bare name lies in ".", a file directly under the root in "/", and "/a/b" in "/a".
std::string readingRemovalFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// " It is kept at <path>." when the file was stranded somewhere.
std::string readingRemovalKept(const std::optional<std::string>& keptAt) {
    return keptAt ? " It is kept at " + *keptAt + "." : std::string{};
}

// "<subject> could not be <verb>: <reason>", a full stop, and where it is kept.
std::string readingRemovalFailure(const std::string& subject, const std::string& verb,
                                  const ExclusivePublisher::Removal::Failed& failed) {
    std::string text = subject + " could not be " + verb + ": " + failed.reason;
    // A reason that already ends in a full stop gets no second one before the next sentence.
    if (text.empty() || text.back() != '.') text.push_back('.');
    return text + readingRemovalKept(failed.keptAt);
}

bool readingRemovalListed(const std::vector<std::string>& checksums, const std::string& digest) {
    return std::find(checksums.begin(), checksums.end(), digest) != checksums.end();
}

}  // namespace

RemovalReport removePartial(const SystemEnv& env, const PartialRemoval& request) {
    using ExclusivePublisher::Removal;
    const std::string subject = "The partly written " + readingRemovalName(request.file);
    const Removal removal = ExclusivePublisher::removeIfIdentical(RawFilePath::system(request.file), request.identity,
                                                                  env, request.token, request.dispose);
    if (const auto* notMatching = std::get_if<Removal::NotMatching>(&removal.outcome)) {
        // Another file at the path is not the partly written one: left alone.
        if (!notMatching->keptAt) return {};
        return RemovalReport{subject + " changed before it could be removed, so it was left in place." +
                                 readingRemovalKept(notMatching->keptAt),
                             notMatching->keptAt};
    }
    if (const auto* failed = std::get_if<Removal::Failed>(&removal.outcome))
        return RemovalReport{readingRemovalFailure(subject, "removed", *failed), failed->keptAt};
    return {};
}

RemovalReport trashVerified(const SystemEnv& env, const VerifiedTrashing& request) {
    using ExclusivePublisher::Removal;
    const std::string name = readingRemovalName(request.file);
    // Hashes the path handed in and not request.file, so the bytes checked are those of the file
    // that would go to the Trash. An empty checksum list matches nothing.
    const ExclusivePublisher::MatchTest matches = [&](const std::filesystem::path& aside) {
        return readingRemovalListed(request.checksums, ReadingFileIO::fileSHA256(aside.string(), request.isCancelled));
    };
    const ExclusivePublisher::DisposeStep dispose = [&](const std::filesystem::path& aside) {
        request.trash(aside.string(), request.file);
    };
    const Removal removal =
        ExclusivePublisher::removeVerified(RawFilePath::system(request.file), request.token, matches, dispose, env);
    // Reported even without keptAt, where removePartial stays silent: the problem makes the caller
    // keep the entry.
    if (const auto* notMatching = std::get_if<Removal::NotMatching>(&removal.outcome)) {
        return RemovalReport{name + " changed before it could be moved to the Trash, so it was left in place." +
                                 readingRemovalKept(notMatching->keptAt),
                             notMatching->keptAt};
    }
    if (const auto* failed = std::get_if<Removal::Failed>(&removal.outcome))
        return RemovalReport{readingRemovalFailure(name, "moved to the Trash", *failed), failed->keptAt};
    return {};
}

RemovalReport removeAside(const SystemEnv& env, const AsideRemoval& request) {
    const std::string& path = request.file;
    const std::string name = readingRemovalName(path);
    // A failure while hashing, checking or trashing becomes a report that names the path as still
    // aside, and returning from there leaves the removal folder alone.
    try {
        // A file that is already gone skips the checks but still reaches the folder step below, so
        // a repeated Delete can clear a removal folder that stayed behind.
        if (ReadingOutput::exists(path)) {
            bool finished = false;
            if (!request.evidence.checksums.empty())
                finished = readingRemovalListed(request.evidence.checksums,
                                                ReadingFileIO::fileSHA256(path, request.isCancelled));
            // Either proof is enough: a known digest or the partial evidence. The second is asked
            // only when the first fails, and with no checksums it decides alone.
            if (!finished && !request.evidence.isPartial(path)) {
                return RemovalReport{"An earlier Delete left " + name + " at " + path +
                                         ", and it is not this reading's file as it was made. Move it back or remove "
                                         "it in the file manager, then Delete again.",
                                     path};
            }
            request.trash(path, request.original);
        }
    } catch (...) {
        return RemovalReport{name + ", left at " + path + " by an earlier Delete, could not be removed: " +
                                 errorDescription(std::current_exception()),
                             path};
    }
    const std::string folder = readingRemovalFolder(path);
    // The prefix test matters because the file may lie directly in an ordinary folder, which must
    // stay. AT_REMOVEDIR removes only an empty folder, and the result is not looked at, so a
    // folder that still holds something is no problem for the user.
    if (readingRemovalName(folder).starts_with(ExclusivePublisher::removalPrefix))
        env.files.remove(AT_FDCWD, RawFilePath::system(folder).c_str(), AT_REMOVEDIR);
    return {};
}

}  // namespace auren::ReadingLibrary
