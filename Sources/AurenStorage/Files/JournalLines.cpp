#include "AurenStorage/Files/JournalLines.hpp"

#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren::JournalLines {

Split split(std::string_view data) {
    Split result;
    result.tornTail = forEachLine(data, [&](std::string_view line) { result.lines.emplace_back(line); });
    return result;
}

std::optional<std::size_t> repairTornTail(const std::filesystem::path& url, const std::filesystem::path& backup,
                                          std::int64_t maxBytes) {
    const auto bytes = AtomicFile::readIfPresent(url, maxBytes);
    if (!bytes || bytes->empty() || bytes->back() == '\n') return std::nullopt;
    AtomicFile::create(*bytes, backup, 0600);
    const auto lastLineFeed = bytes->rfind('\n');
    const std::size_t keep = lastLineFeed == std::string::npos ? 0 : lastLineFeed + 1;
    AtomicFile::truncate(url, static_cast<std::int64_t>(keep));
    return bytes->size() - keep;
}

}  // namespace auren::JournalLines
