/*
 * Probes the job lock and converts its record to and from JSON. The probe asks for a shared flock
 * and drops it at once, so several probes can run side by side without reporting each other as the
 * holder. Only when an exclusive lock refuses it is the record read, through the same descriptor,
 * so a record left behind by an earlier taker is not reported for a free lock.
 */
#include "AurenMeeting/Jobs/DeepTranscriptionLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren::DeepTranscriptionLock {

namespace {

constexpr std::size_t holderReadLimit = 4096;

// The holder recorded in an open lock file; none when empty or unreadable.
std::optional<Holder> recordedHolder(int descriptor) {
    std::string bytes(holderReadLimit, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        // The explicit offset resumes after a short read: 100 bytes and then 50 are joined into
        // one record of 150. A count of 0 is the end of the file, and an error keeps what has
        // arrived so far.
        const ssize_t count = ::pread(descriptor, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    if (bytes.empty()) return std::nullopt;
    return AurenJSON::decodeIfValid<Holder>(bytes);
}

}  // namespace

std::filesystem::path file() { return AurenPaths::supportRoot() / "deep-transcription.lock"; }

State state(const std::filesystem::path& lockFile) {
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO.
    const int descriptor = ::open(lockFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return State::free();
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    State answer = State::free();
    if (result == 0) {
        ::flock(descriptor, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        answer = State::heldBy(recordedHolder(descriptor));
    }
    ::close(descriptor);
    return answer;
}

void to_json(nlohmann::json& j, const Holder& holder) {
    j = nlohmann::json::object();
    j["force"] = holder.force;
    AurenJSON::encodeIfPresent(j, "kind", holder.kind);
    j["pid"] = holder.pid;
    j["sessionID"] = holder.sessionID;
}

void fromJSON(const JSONReader& reader, Holder& holder) {
    holder.pid = reader.required<std::int32_t>("pid");
    holder.sessionID = reader.required<std::string>("sessionID");
    holder.force = reader.required<bool>("force");
    holder.kind = reader.optional<std::string>("kind");
}

}  // namespace auren::DeepTranscriptionLock
