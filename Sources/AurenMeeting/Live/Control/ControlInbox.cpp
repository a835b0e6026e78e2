/*
 * Turns the files of a session's control folder into requests or rejections, and uses the
 * unlinking of each file to settle who owns it. A poll opens the folder, lists and sorts the
 * names, and sends each well-named entry through inspecting, reading, unlinking and decoding, in
 * that order. When the unlink finds the file already gone, the bytes read are thrown away. The
 * static functions reuse the same folder opening and removal without needing an inbox object, and
 * system errors travel as result values rather than exceptions.
 */
#include "AurenMeeting/Live/Control/ControlInbox.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

using nlohmann::json;

namespace {

// O_DIRECTORY refuses anything but a folder, and O_NOFOLLOW refuses a symbolic link as the last
// part of the path; links in earlier parts are still followed.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::string_view requestExtension = ".json";

std::filesystem::path inboxFolderURL(const std::filesystem::path& session) {
    return session / std::string(ControlInbox::folderName);
}

// Why the bytes of a request file could not be had: gone, or a sentence.
struct ReadProblem {
    // Kept apart from the sentence because a vanished file is no rejection: it was withdrawn, and
    // the poll reports nothing for it.
    bool gone = false;
    std::string sentence;
};

std::variant<std::string, ReadProblem> readRequestFile(const std::string& name, int folder) {
    // The entry may have been replaced since it was inspected by name. O_NONBLOCK keeps the open
    // from hanging if a named pipe now stands there, and the check on the open descriptor then
    // refuses it.
    UniqueFD file(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) return ReadProblem{true, {}};
        return ReadProblem{false, "It cannot be opened: " + systemReason(errno) + "."};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return ReadProblem{false, "It is not a regular file."};
    }
    std::string bytes;
    // One byte more than the limit lets an oversized file show itself. A file of 4096 bytes fills
    // 4096, the next read gives 0 and it is accepted; one of 5000 bytes gives 4097 at the first
    // read, which ends the loop and is refused.
    char buffer[ControlInbox::maximumRequestBytes + 1];
    while (bytes.size() <= static_cast<std::size_t>(ControlInbox::maximumRequestBytes)) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        // A read interrupted by a signal has taken nothing, so it is simply repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return ReadProblem{false, "It cannot be read: " + systemReason(errno) + "."};
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    if (bytes.size() > static_cast<std::size_t>(ControlInbox::maximumRequestBytes)) {
        return ReadProblem{false, "It is larger than 4 KiB."};
    }
    return bytes;
}

// The first reading of a request: the four keys it is checked by, each
// absent when missing or null.
struct Header {
    std::optional<std::int64_t> schemaVersion;
    std::optional<std::string> id;
    std::optional<std::string> sessionID;
    std::optional<std::string> command;
};

// Reads only the keys needed to say precisely why a request is refused, before the full decoding.
// Any exception, from broken JSON or from a reader call, becomes an empty result.
std::optional<Header> readHeader(const std::string& bytes) {
    try {
        const json document = AurenJSON::parse(bytes);
        const JSONReader reader(document);
        reader.object();
        return Header{reader.optional<std::int64_t>("schemaVersion"), reader.optional<std::string>("id"),
                      reader.optional<std::string>("sessionID"), reader.optional<std::string>("command")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

const Log& ControlInbox::log() {
    static const Log logger("recorder");
    return logger;
}

ControlInbox::ControlInbox(std::filesystem::path session, std::string sessionID, const SystemEnv& env)
    : session_(std::move(session)), sessionID_(std::move(sessionID)), env_(env) {}

// Opens in two steps, the session folder and then `control` relative to it, so that neither of
// them may be a symbolic link. ENOENT at either step returns the default kind, missing, which
// callers treat as a normal state and not as a problem.
ControlInbox::Folder ControlInbox::openControlFolder(const std::filesystem::path& session) {
    Folder result;
    if (session.empty()) {
        result.kind = Folder::Kind::problem;
        result.problem = "the session is not a file URL";
        return result;
    }
    UniqueFD sessionFolder(::open(session.c_str(), folderFlags));
    if (!sessionFolder) {
        if (errno == ENOENT) return result;
        result.kind = Folder::Kind::problem;
        result.problem = "the session folder cannot be opened (" + std::to_string(errno) + ")";
        return result;
    }
    UniqueFD control(::openat(sessionFolder.get(), std::string(folderName).c_str(), folderFlags));
    if (!control) {
        if (errno == ENOENT) return result;
        result.kind = Folder::Kind::problem;
        // A symbolic link or a plain file at this name fails with one of these two codes,
        // depending on the system and the entry, so both get the same sentence.
        result.problem = errno == ENOTDIR || errno == ELOOP
                             ? std::string("control is not a folder")
                             : "control cannot be opened (" + std::to_string(errno) + ")";
        return result;
    }
    result.kind = Folder::Kind::open;
    result.fd = std::move(control);
    return result;
}

std::vector<std::string> ControlInbox::entries(int folder) {
    std::vector<std::string> names;
    // Closing a directory stream also closes its descriptor, so the stream gets a duplicate and
    // the caller's `folder` stays open. The duplicate shares its read position with the original,
    // hence the rewind before reading: without it a second listing of the same descriptor could
    // start at the end.
    const int duplicate = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return names;
    DIR* stream = ::fdopendir(duplicate);
    if (stream == nullptr) {
        ::close(duplicate);
        return names;
    }
    ::rewinddir(stream);
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(stream);
    return names;
}

bool ControlInbox::isRequestFileName(std::string_view name) {
    // The leading dot is tested first, which keeps the closed marker and hidden temporary files
    // out of a poll.
    if (name.empty() || name.front() == '.' || !name.ends_with(requestExtension)) return false;
    return UUID::parse(name.substr(0, name.size() - requestExtension.size())).has_value();
}

std::vector<ControlInbox::Item> ControlInbox::poll() {
    Folder folder = openControlFolder(session_);
    if (folder.kind == Folder::Kind::missing) return {};
    if (folder.kind == Folder::Kind::problem) {
        if (!reportedFolderProblem_) {
            reportedFolderProblem_ = true;
            log().error("Session %{public}s: control requests unreadable: %{public}s", {sessionID_, folder.problem});
        }
        return {};
    }
    // All names are collected before any file is removed, so the removals cannot disturb the
    // listing.
    std::vector<std::string> names = entries(folder.fd.get());
    // The system lists names in no fixed order; sorting here is what puts the rejections in file
    // name order.
    std::sort(names.begin(), names.end());

    std::vector<ControlRequest> requests;
    std::vector<Item> rejections;
    for (const auto& name : names) {
        if (!isRequestFileName(name)) continue;
        Taken taken = take(name, folder.fd.get());
        // A file that turned out to be gone matches neither branch and leaves no trace in the
        // result.
        if (auto* request = std::get_if<ControlRequest>(&taken)) {
            requests.push_back(std::move(*request));
        } else if (auto* rejected = std::get_if<Rejected>(&taken)) {
            rejections.emplace_back(std::move(*rejected));
        }
    }
    // With requests b sent at 5, a sent at 5 and c without a time, the order is c, a, b: the
    // missing time counts as 0, and equal times fall back to the ID.
    std::stable_sort(requests.begin(), requests.end(), [](const ControlRequest& a, const ControlRequest& b) {
        const std::uint64_t sentA = a.sentAtNanos.value_or(0);
        const std::uint64_t sentB = b.sentAtNanos.value_or(0);
        if (sentA != sentB) return sentA < sentB;
        return a.id < b.id;
    });
    std::vector<Item> items;
    items.reserve(requests.size() + rejections.size());
    for (auto& request : requests) items.emplace_back(std::move(request));
    for (auto& rejection : rejections) items.push_back(std::move(rejection));
    return items;
}

// Yields a request only after trying to unlink its file, and yields nothing for a file another
// process removed first, at whichever step that shows.
ControlInbox::Taken ControlInbox::take(const std::string& name, int folder) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Gone{};
        return Rejected{name, "It cannot be inspected: " + systemReason(errno) + "."};
    }
    if (!S_ISREG(status.st_mode)) {
        // Refused entries are removed as well; one left in place would be rejected again at the
        // next poll.
        remove(name, folder, inboxFolderURL(session_), env_);
        return Rejected{name, "It is not a regular file."};
    }
    // Spares opening a file already known to be too large. The reader checks again, since the file
    // can still grow after this.
    if (status.st_size > maximumRequestBytes) {
        remove(name, folder, inboxFolderURL(session_), env_);
        return Rejected{name, "It is larger than 4 KiB."};
    }
    auto read = readRequestFile(name, folder);
    if (auto* problem = std::get_if<ReadProblem>(&read)) {
        if (problem->gone) return Gone{};
        remove(name, folder, inboxFolderURL(session_), env_);
        return Rejected{name, problem->sentence};
    }
    const std::string& bytes = std::get<std::string>(read);
    // Unlinking comes after reading, because the name is needed to open the file, and before
    // decoding, because only the process that removed the file may act on it.
    if (const int error = AtomicFile::removeEntry(folder, name, 0, inboxFolderURL(session_), env_); error != 0) {
        // Gone: a controller withdrew it first, so it is not ours to handle.
        if (error == ENOENT) return Gone{};
        remove(name, folder, inboxFolderURL(session_), env_);
    }
    return decode(bytes, name);
}

ControlInbox::Taken ControlInbox::decode(const std::string& bytes, const std::string& name) const {
    const auto header = readHeader(bytes);
    if (!header) return Rejected{name, "It is not a control request."};
    // An absent optional is unequal to any value, so a missing version is refused here, as a
    // missing session ID is below.
    if (header->schemaVersion != 1) return Rejected{name, "Its schema version is not supported."};
    if (header->sessionID != sessionID_) return Rejected{name, "It is for another session."};
    if (!header->command || !fromRawValue<ControlCommand>(*header->command)) {
        return Rejected{name, "Its command is unknown."};
    }
    // The comparison is exact, including case: an ID in capitals inside a file named in lower case
    // is refused, although the name alone passes as a UUID.
    if (!header->id || *header->id + std::string(requestExtension) != name) {
        return Rejected{name, "Its ID does not match its file name."};
    }
    ControlRequest request;
    try {
        request = AurenJSON::decode<ControlRequest>(bytes);
    } catch (const std::exception&) {
        return Rejected{name, "It is not a control request."};
    }
    // A long label is shortened rather than refused: one of 250 characters keeps its first 200.
    if (request.label && Graphemes::count(*request.label) > labelLimit) {
        request.label = Graphemes::prefix(*request.label, labelLimit);
    }
    return request;
}

// True only when this call removed the entry. False covers both an entry already gone, which is
// silent, and a failed removal, which is logged.
bool ControlInbox::remove(const std::string& name, int folder, const std::filesystem::path& url,
                          const SystemEnv& env) {
    int error = AtomicFile::removeEntry(folder, name, 0, url, env);
    if (error == 0) return true;
    if (error == ENOENT) return false;
    // Unlinking a directory fails with EPERM or EISDIR depending on the system, so it is tried
    // again as a directory. That works only for an empty one; otherwise the new error is logged.
    if (error == EPERM || error == EISDIR) {
        error = AtomicFile::removeEntry(folder, name, AT_REMOVEDIR, url, env);
        if (error == 0) return true;
    }
    log().error("Cannot remove the control file %{private}s: %{public}s", {name, systemReason(error)});
    return false;
}

int ControlInbox::removeLeftovers(const std::filesystem::path& session, const SystemEnv& env) {
    Folder folder = openControlFolder(session);
    if (folder.kind != Folder::Kind::open) return 0;
    int removed = 0;
    for (const auto& name : entries(folder.fd.get())) {
        // Wider than the poll's test: a visible `notes.json` is skipped by a poll, as its stem is
        // no UUID, but removed here.
        if (name.empty() || name.front() == '.' || !name.ends_with(requestExtension)) continue;
        if (remove(name, folder.fd.get(), inboxFolderURL(session), env)) ++removed;
    }
    return removed;
}

bool ControlInbox::closePublication(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        AtomicFile::ensurePrivateDirectory(inboxFolderURL(session), env);
    } catch (const std::exception& error) {
        log().error("Cannot create the control folder to close it: %{public}s", {error.what()});
        return false;
    }
    // Opening the folder before creating the marker makes sure `control` is a real folder and not
    // a link, and gives the descriptor used to look at an existing marker.
    Folder folder = openControlFolder(session);
    if (folder.kind != Folder::Kind::open) return false;
    const std::string marker(closedMarker);
    try {
        AtomicFile::create("", inboxFolderURL(session) / marker, 0600, env);
        return true;
    } catch (const std::exception& error) {
        // A marker made before is kept as it is; anything else in its place is no marker.
        struct stat status {};
        if (::fstatat(folder.fd.get(), marker.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            return true;
        log().error("Cannot close control requests: %{public}s", {error.what()});
        return false;
    }
}

bool ControlInbox::removeClosedMarker(const std::filesystem::path& session, const SystemEnv& env) {
    Folder folder = openControlFolder(session);
    if (folder.kind != Folder::Kind::open) return false;
    return remove(std::string(closedMarker), folder.fd.get(), inboxFolderURL(session), env);
}

bool ControlInbox::removeRequest(const std::string& id, const std::filesystem::path& session,
                                 const SystemEnv& env) {
    const std::string name = id + std::string(requestExtension);
    // The ID becomes part of a path, so it is checked before use: `../x` would give `../x.json`,
    // which the leading dot already rules out.
    if (!isRequestFileName(name)) return false;
    Folder folder = openControlFolder(session);
    if (folder.kind != Folder::Kind::open) return false;
    return remove(name, folder.fd.get(), inboxFolderURL(session), env);
}

}  // namespace auren
