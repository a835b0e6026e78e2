/*
 * Judges a reading's recorded output at rising cost: fileStatus compares identities, revalidate
 * hashes the content, and openVerified ties an open descriptor to an identity. The version inside
 * a Changed result is what revalidate takes as `found`. Failures to look at or read the file
 * become result values, not exceptions.
 */
#include "AurenContent/ReadingLibrary/ReadingOutputStatus.hpp"

#include <exception>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"

namespace auren::ReadingLibrary {

namespace {

// "/x/a.m4a" gives "/x", "/a.m4a" gives "/" and a bare "a.m4a" gives ".".
std::string statusFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileStatus fileStatus(const ReadingEntry& entry) {
    if (!entry.output) return {FileStatus::Missing{}};
    const std::string path = RawFilePath::url(*entry.output);
    std::optional<FileVersion> version;
    try {
        version = FileVersion::of(path);
    } catch (const std::exception& error) {
        return {FileStatus::Unavailable{ReadingOutput::homeAbbreviated(statusFolderOf(path)) + " cannot be reached (" +
                                        error.what() + ")"}};
    }
    if (!version) {
        if (std::optional<std::string> reason = ReadingOutput::unreachableReason(path))
            return {FileStatus::Unavailable{std::move(*reason)}};
        return {FileStatus::Missing{}};
    }
    // An entry with no recorded identity also ends here, even if its file was never touched;
    // revalidate can still settle it by digest.
    if (!entry.outputIdentity || !(*entry.outputIdentity == version->identity))
        return {FileStatus::Changed{std::move(*version)}};
    return {FileStatus::Available{version->size}};
}

Revalidation revalidate(const ReadingEntry& entry, const FileVersion& found, const std::function<bool()>& isCancelled) {
    if (!entry.output || !entry.outputSHA256) return {Revalidation::Different{}};
    const std::string path = RawFilePath::url(*entry.output);
    std::string digest;
    try {
        digest = ReadingFileIO::fileSHA256(path, isCancelled);
    } catch (const std::exception&) {
        return {Revalidation::Unknown{}};
    }
    std::optional<FileVersion> after;
    try {
        after = FileVersion::of(path);
    } catch (const std::exception&) {
    }
    // This comes before the digest is compared: a file altered during the hash has an unreliable
    // digest, so it must give Unknown and not Different.
    if (!after || !(*after == found)) return {Revalidation::Unknown{}};
    if (digest == *entry.outputSHA256) return {Revalidation::Same{found.identity}};
    return {Revalidation::Different{}};
}

UniqueFD openVerified(const std::string& path, const ExclusivePublisher::FileIdentity& identity) {
    UniqueFD file;
    try {
        file = ReadingFileIO::openRegularFile(path, false);
    } catch (const std::exception&) {
        return {};
    }
    // The identity is taken from the descriptor, not the path, so replacing the file at the path
    // after the open cannot affect the answer.
    const std::optional<ExclusivePublisher::FileIdentity> opened = ExclusivePublisher::FileIdentity::of(file.get());
    if (!opened || !(*opened == identity)) return {};
    return file;
}

}  // namespace auren::ReadingLibrary
