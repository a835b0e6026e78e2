#pragma once

// Session folders, request files and status files for the tests of the
// control protocol, and the fake recorder program that answers it.

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

using nlohmann::json;

// Now, to the whole second: the precision of dates in files.
inline Date currentDate() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// A request file's JSON as a controller writes it.
inline json requestJSON(const std::string& id, const std::string& sessionID, const std::string& command = "stop",
                        std::optional<std::uint64_t> sentAtNanos = std::nullopt) {
    json request = {{"schemaVersion", 1},       {"id", id},          {"sessionID", sessionID},
                    {"command", command},       {"sender", "cli"},   {"createdAt", "2024-03-05T14:07:09Z"}};
    if (sentAtNanos) request["sentAtNanos"] = *sentAtNanos;
    return request;
}

// An empty session folder "<ID>.auren" with its control folder.
struct ControlSession {
    TemporaryFolder root;
    std::string id = newUUIDString();
    std::filesystem::path folder = SessionPaths::folder(id, root.path());
    std::filesystem::path control = folder / "control";

    explicit ControlSession(bool withControl = true) {
        std::filesystem::create_directories(withControl ? control : folder);
    }

    // Writes a file into the control folder directly (fixtures are not the code under test).
    std::filesystem::path put(const std::string& name, const std::string& bytes) const {
        writeFile(control / name, bytes);
        return control / name;
    }
    std::filesystem::path putRequest(const json& request) const {
        return put(request.at("id").get<std::string>() + ".json", AurenJSON::encode(request, true));
    }
};

// A status record of a recorder in `phase`, written into the session folder.
inline RecorderStatus writeStatus(const std::filesystem::path& session, const std::string& sessionID,
                                  RecorderPhase phase, std::int32_t pid, Date updatedAt) {
    RecorderStatus status;
    status.sessionID = sessionID;
    status.name = "Weekly sync";
    status.pid = pid;
    status.phase = phase;
    status.sequence = 7;
    status.startedAt = updatedAt;
    status.updatedAt = updatedAt;
    AtomicFile::writeJSON(status, SessionPaths::status(session), 0600, testsupport::testEnv());
    return status;
}

// The id of a process that has ended and been reaped.
inline std::int32_t endedProcessID() {
    ChildProcess child("/bin/true", {});
    const auto pid = child.pid();
    child.wait();
    return static_cast<std::int32_t>(pid);
}

// A lock file of a session held exclusively by this process until destroyed
// (an open file of its own, so the session's lock checks see it held).
class HeldLock {
public:
    HeldLock(const std::filesystem::path& session, const std::string& name)
        : fd_(::open((session / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot lock " + name);
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

// The fake recorder program (Helpers/fake_recorder.cpp) on a new session in
// `root`; it has written its first status when this returns.
class FakeRecorder {
public:
    FakeRecorder(const std::filesystem::path& root, std::string name = "Weekly sync")
        : id_(newUUIDString()),
          process_(std::string(AUREN_TEST_HELPERS_DIR) + "/fake_recorder", {root.string(), id_, std::move(name)}),
          folder_(SessionPaths::folder(id_, root)) {
        if (process_.readLine() != "ready") throw std::runtime_error("the fake recorder did not start");
    }

    const std::string& id() const noexcept { return id_; }
    const std::filesystem::path& folder() const noexcept { return folder_; }
    pid_t pid() const noexcept { return process_.pid(); }

    // Sends one command and waits for its "ok".
    void tell(const std::string& command) {
        process_.send(command);
        if (process_.readLine() != "ok") throw std::runtime_error("the fake recorder did not take " + command);
    }

    // Ends the program without an exit record, like a recorder that died.
    void die() {
        process_.closeInput();
        process_.wait();
    }

private:
    std::string id_;
    ChildProcess process_;
    std::filesystem::path folder_;
};

}  // namespace auren::testsupport
