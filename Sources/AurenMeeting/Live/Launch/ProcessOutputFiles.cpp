// Output and log files of children: their last line, stale ones removed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::ProcessSpawner {

namespace {

// Both lastLine and lastLineOf use this limit, so a file and its bytes already read are judged by
// the same tail.
constexpr std::size_t tailBytes = 4096;
constexpr std::size_t lineCharacters = 300;
constexpr std::string_view errorPrefix = "Error: ";

// The pieces of `text` between line breaks, empty ones dropped.
std::vector<std::string_view> lines(std::string_view text) {
    // The pieces are views into text, so the caller must keep that string alive while using them.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto scalar = Scalars::at(text, i);
        if (Unicode::isNewline(scalar.value)) {
            // Adjacent breaks yield no piece: "a\n\nb" adds "a" at index 1, moves start to 2 and
            // then 3, and "b" is added after the loop.
            if (i > start) pieces.push_back(text.substr(start, i - start));
            start = i + scalar.length;
        }
        // The minimum of 1 guarantees progress even if a scalar reports length 0.
        i += std::max<std::size_t>(scalar.length, 1);
    }
    if (text.size() > start) pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

std::optional<std::string> lastLine(const std::filesystem::path& url) {
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // waiting on a pipe without a writer. The checks below use the open descriptor, so they
    // concern the same file that is read.
    const UniqueFD fd(::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    const std::size_t count = std::min(size, tailBytes);
    std::string bytes(count, '\0');
    ssize_t read = 0;
    do {
        // Reads the tail only: for 10000 bytes, 4096 are read from offset 5904. The file may
        // shrink after fstat, so the buffer is then cut to what was really read.
        read = ::pread(fd.get(), bytes.data(), count, static_cast<off_t>(size - count));
    } while (read < 0 && errno == EINTR);
    if (read <= 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(read));
    return lastLineOf(bytes);
}

std::optional<std::string> lastLineOf(std::string_view bytes) {
    if (bytes.size() > tailBytes) bytes.remove_prefix(bytes.size() - tailBytes);
    // The cut can fall inside a multi-byte character, so broken sequences are replaced before the
    // text is split. The named string also keeps the views in pieces valid.
    const std::string text = UTF8::replacingIllFormed(bytes);
    const auto pieces = lines(text);
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        const std::string trimmed = Unicode::trimmed(*piece, &Unicode::isWhitespace);
        std::string_view line = trimmed;
        if (line.empty()) continue;
        // Trimming came first, so a line holding just "Error: " is now "Error:", does not match
        // the prefix and is returned as it is.
        if (line.substr(0, errorPrefix.size()) == errorPrefix) line.remove_prefix(errorPrefix.size());
        return Graphemes::prefix(line, lineCharacters);
    }
    return std::nullopt;
}

// Both name tests must pass before a file's age is considered; an empty prefix or suffix matches
// every name.
void removeStaleFiles(const std::filesystem::path& folder, const std::string& prefix, const std::string& suffix,
                      Date olderThan, const SystemEnv& env) {
    const auto now = env.wallNow();
    AtomicFile::removeStrandedRemovalFolders(
        folder, now - std::chrono::seconds(static_cast<std::int64_t>(AtomicFile::strandedRemovalGrace)), env);
    const auto opened = AtomicFile::openFolder(folder, false, env);
    if (!opened) {
        throw AurenError::io("Cannot list " + AtomicFile::displayName(folder) + ": " + systemReason(ENOENT) + ".");
    }
    const auto names = AtomicFile::entries(opened->get(), AtomicFile::displayName(folder));
    const auto cutoff = olderThan.time_since_epoch();
    for (const auto& name : names) {
        if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
        // The age test is handed over as a condition on the file's status. The comparison is
        // strict: with a cutoff of exactly 100 s, a file modified in second 99 qualifies and one
        // in second 100 stays.
        AtomicFile::removeRegularFile(
            folder / name,
            [cutoff](const struct stat& status) { return std::chrono::seconds(status.st_mtim.tv_sec) < cutoff; },
            env);
    }
}

void removeRegularFile(const std::filesystem::path& url, const SystemEnv& env) {
    AtomicFile::removeRegularFile(url, nullptr, env);
}

}  // namespace auren::ProcessSpawner
