#include "AurenStorage/Files/JournalLines.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren::JournalLines {

Split split(std::string_view data) {
    Split result;
    result.tornTail = forEachLine(data, [&](std::string_view line) { result.lines.emplace_back(line); });
    return result;
}

std::optional<std::size_t> repairTornTail(const std::filesystem::path& url, const std::filesystem::path& backup,
                                          std::int64_t maxBytes, const SystemEnv& env) {
    const auto file = AtomicFile::openForReading(url, env);
    if (!file) return std::nullopt;
    // Usually the journal ends with a line feed: its last byte tells, and
    // only a journal that needs the repair (or is too large) is read whole.
    struct stat status {};
    if (::fstat(file->get(), &status) == 0 && status.st_size <= maxBytes) {
        if (status.st_size == 0) return std::nullopt;
        char last = 0;
        if (::pread(file->get(), &last, 1, status.st_size - 1) == 1 && last == '\n') return std::nullopt;
    }
    const auto bytes = AtomicFile::readIfPresent(url, maxBytes, env);
    if (!bytes || bytes->empty() || bytes->back() == '\n') return std::nullopt;
    AtomicFile::create(*bytes, backup, 0600, env);
    const auto lastLineFeed = bytes->rfind('\n');
    const std::size_t keep = lastLineFeed == std::string::npos ? 0 : lastLineFeed + 1;
    AtomicFile::truncate(url, static_cast<std::int64_t>(keep), env);
    return bytes->size() - keep;
}

}  // namespace auren::JournalLines
