#include "AurenCore/TextRepair/TidyModelRecord.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"

namespace auren {

using nlohmann::json;

namespace {

// The record is a few hundred bytes; anything far larger is not one.
constexpr std::size_t tidyRecordLargest = 64 * 1024;

std::int64_t tidyRecordNanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
}

// The bytes of a regular file opened without following a link, up to
// `largest`; nothing when it cannot be read or is larger.
std::optional<std::string> tidyRecordBytes(const std::filesystem::path& file, std::size_t largest) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) <= largest) {
        std::string read;
        std::vector<char> buffer(4096);
        bool failed = false;
        while (read.size() <= largest) {
            const ssize_t count = ::read(fd, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) failed = true;
            if (count <= 0) break;
            read.append(buffer.data(), static_cast<std::size_t>(count));
        }
        if (!failed && read.size() <= largest) bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

// The SHA-256 of a regular file opened without following a link; nothing
// when it cannot be read to its end.
std::optional<std::string> tidyRecordDigest(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    SHA256 digest;
    std::vector<char> buffer(1 << 20);
    bool failed = false;
    while (true) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) failed = true;
        if (count <= 0) break;
        digest.update(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return digest.hexDigest();
}

}  // namespace

// The speed is not among the fields: its two numbers sit beside the other
// keys, written both or neither, and read as a speed only when both are there.
constexpr auto tidyModelRecordFields =
    AUREN_JSON_FIELDS(TidyModelRecord, name, fileName, size, sha256, inode, modifiedNanoseconds, changedNanoseconds);

void to_json(json& j, const TidyModelRecord& value) {
    JSONFields::encode(j, value, tidyModelRecordFields);
    if (value.speed) {
        j["promptTokensPerSecond"] = value.speed->promptTokensPerSecond;
        j["answerTokensPerSecond"] = value.speed->answerTokensPerSecond;
    }
}

void fromJSON(const JSONReader& reader, TidyModelRecord& value) {
    JSONFields::decode(reader, value, tidyModelRecordFields);
    const auto prompt = reader.optional<double>("promptTokensPerSecond");
    const auto answer = reader.optional<double>("answerTokensPerSecond");
    value.speed.reset();
    if (prompt && answer) value.speed = LocalModelSpeed{*prompt, *answer};
}

std::optional<TidyModelRecord> TidyModelRecord::read(const std::filesystem::path& root) {
    const auto bytes = tidyRecordBytes(TidyModel::recordFile(root), tidyRecordLargest);
    if (!bytes) return std::nullopt;
    return AurenJSON::decodeIfValid<TidyModelRecord>(*bytes);
}

std::string TidyModelRecord::encoded() const { return AurenJSON::encode(*this, true); }

bool TidyModelRecord::stamp(const std::filesystem::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size = static_cast<std::int64_t>(status.st_size);
    inode = static_cast<std::uint64_t>(status.st_ino);
    modifiedNanoseconds = tidyRecordNanoseconds(status.st_mtim);
    changedNanoseconds = tidyRecordNanoseconds(status.st_ctim);
    return true;
}

bool TidyModelRecord::describes(const std::filesystem::path& file) const {
    TidyModelRecord now = *this;
    if (!now.stamp(file) || now.size != size) return false;
    if (now == *this) return true;
    return tidyRecordDigest(file) == sha256;
}

}  // namespace auren
