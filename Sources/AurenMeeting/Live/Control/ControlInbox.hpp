#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/ControlRequest.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The recorder's side of the control protocol. Controllers (the app, the
// tool's record stop/pause/resume/marker) never talk to a recorder: each
// request is one file `control/<id>.json` in the session folder (at most
// 4096 bytes, mode 0600, published whole by an exclusive rename); the
// recorder takes it by reading and then unlinking it, and answers in
// `status.json` (`handledRequests`). Whichever process unlinks a request
// file first owns the request: a controller that withdraws it proves the
// recorder never saw it. `control/.closed` exists while the recorder writes
// its exit: senders then write nothing more.
//
// Everything works relative to descriptors and never follows a symbolic
// link: the session folder and `control` are opened with O_NOFOLLOW, entries
// are looked at with AT_SYMLINK_NOFOLLOW, a request file is opened with
// O_NOFOLLOW. Every removal and the marker's creation go through the file
// layer (AtomicFile.hpp), with the file steps of the environment the caller
// passes (the inbox's, for its polls), like every other write of a session.
// Nothing here throws; problems become rejections, log lines (category
// "recorder") or false results.
//
// An inbox holds no descriptor between polls; its only state is whether it
// has already logged a problem with the control folder. `poll` is called by
// one thread at a time; the static members from any thread or process.
class ControlInbox {
public:
    static constexpr std::string_view folderName = "control";
    static constexpr std::string_view closedMarker = ".closed";
    static constexpr std::int64_t maximumRequestBytes = 4096;
    static constexpr std::size_t labelLimit = 200;  // user-perceived characters

    // A file that was taken but refused, with the sentence saying why.
    struct Rejected {
        std::string file;
        std::string reason;
        bool operator==(const Rejected&) const = default;
    };
    // What a poll yields for each file it took.
    using Item = std::variant<ControlRequest, Rejected>;

    // The control folder of a session: open, a problem (a sentence), or
    // missing (no session folder or no control folder).
    struct Folder {
        enum class Kind { open, problem, missing };
        Kind kind = Kind::missing;
        UniqueFD fd;
        std::string problem;
    };

    // `env` (which must outlive the inbox) takes the removals of its polls.
    ControlInbox(std::filesystem::path session, std::string sessionID, const SystemEnv& env);

    const std::filesystem::path& session() const noexcept { return session_; }
    const std::string& sessionID() const noexcept { return sessionID_; }

    // Takes every request file now in the inbox: the valid requests first,
    // ordered by `sentAtNanos` (missing counts as 0) then `id`, each label cut
    // to 200 characters; then the rejections, by file name. Hidden names and
    // names other than "<UUID>.json" are left alone. A missing inbox yields
    // nothing; a control folder that cannot be opened yields nothing and is
    // logged once per inbox.
    std::vector<Item> poll();

    // Removes every visible "*.json" entry (hidden files such as `.closed`
    // and temporary files stay); the number removed.
    static int removeLeftovers(const std::filesystem::path& session, const SystemEnv& env);

    // Creates `control` if missing, then `control/.closed` durably (an
    // existing marker is kept as it is); true when the marker exists
    // afterwards as a regular file, made by this call or before it.
    static bool closePublication(const std::filesystem::path& session, const SystemEnv& env);

    // Removes the `.closed` marker; true when this call removed it.
    static bool removeClosedMarker(const std::filesystem::path& session, const SystemEnv& env);

    // Withdraws one request: removes `control/<id>.json` when `id` is a
    // UUID; true when this call removed it.
    static bool removeRequest(const std::string& id, const std::filesystem::path& session, const SystemEnv& env);

    static Folder openControlFolder(const std::filesystem::path& session);

    // The names in an open folder, "." and ".." left out, as the system lists them.
    static std::vector<std::string> entries(int folder);

    // Not hidden, ends in ".json", and the rest reads as a UUID in either case.
    static bool isRequestFileName(std::string_view name);

    static const Log& log();

private:
    struct Gone {};
    using Taken = std::variant<ControlRequest, Rejected, Gone>;

    Taken take(const std::string& name, int folder);
    Taken decode(const std::string& bytes, const std::string& name) const;
    static bool remove(const std::string& name, int folder, const std::filesystem::path& url, const SystemEnv& env);

    std::filesystem::path session_;
    std::string sessionID_;
    std::reference_wrapper<const SystemEnv> env_;
    bool reportedFolderProblem_ = false;
};

}  // namespace auren
