/*
 * Measures what a failed install left, removes it when it holds no byte, and words the user's
 * message from the bytes that stay. The count links the two halves: removal goes ahead only at 0,
 * and the sentences choose their wording by whether the count is above 0. Doubtful cases are
 * therefore counted upwards, never down to 0.
 */
#include "AurenStorage/Models/DownloadLeftovers.hpp"

#include <system_error>

#include "AurenCore/Text/Parenthesized.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren::DownloadLeftovers {

namespace fs = std::filesystem;

namespace {

// Folders add 0, so a tree of nothing but folders and empty files sums to 0 and can be removed,
// while one link in it is enough to keep it.
std::int64_t leftoverEntryBytes(const fs::directory_entry& entry) noexcept {
    std::error_code error;
    const fs::file_status status = entry.symlink_status(error);
    if (error) return 1;
    if (fs::is_directory(status)) return 0;
    if (!fs::is_regular_file(status)) return 1;
    const auto size = entry.file_size(error);
    return error ? 1 : static_cast<std::int64_t>(size);
}

}  // namespace

std::int64_t bytesBelow(const fs::path& path) noexcept {
    std::error_code error;
    const fs::directory_entry top(path, error);
    const fs::file_status status = top.symlink_status(error);
    // A missing path can show as this error or as the type not_found below; both give 0, and
    // another error gives 1.
    if (error) return error == std::errc::no_such_file_or_directory ? 0 : 1;
    if (!fs::is_directory(status)) return status.type() == fs::file_type::not_found ? 0 : leftoverEntryBytes(top);
    std::int64_t bytes = 0;
    // By default this iterator doesn't enter linked folders, so bytes outside the tree are not
    // counted.
    fs::recursive_directory_iterator entry(path, error);
    for (const fs::recursive_directory_iterator end; !error && entry != end; entry.increment(error)) {
        bytes += leftoverEntryBytes(*entry);
    }
    // A walk that broke off may have missed files: an unreadable folder gives 1 rather than 0.
    return error ? bytes + 1 : bytes;
}

std::int64_t removeUnlessKept(const fs::path& folder, const std::string& name, const SystemEnv& env) noexcept {
    const std::int64_t kept = bytesBelow(folder / name);
    if (kept > 0) return kept;
    // The function is noexcept, so an exception leaving it would end the program.
    try {
        AtomicFile::removeTree({name}, folder, env);
        return 0;
    } catch (const std::exception&) {
        AtomicFile::log().error("Cannot remove what a failed model install left");
        return 1;
    }
}

std::string amount(std::int64_t bytes) {
    if (bytes < 1'000'000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const bool gigabytes = bytes >= 1'000'000'000;
    const std::int64_t unit = gigabytes ? 100'000'000 : 100'000;
    // Adding half a unit rounds to the nearest tenth: 3,449,999 gives 34 tenths, "3.4 MB", and
    // 3,450,000 gives 35, "3.5 MB". The unit is chosen before rounding, so 999,999,999 reads
    // "1000.0 MB".
    const std::int64_t tenths = (bytes + unit / 2) / unit;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (gigabytes ? " GB" : " MB");
}

std::string refusedSentence(const HubRefusal& refusal, std::int64_t kept, std::string_view instead) {
    const std::string refused =
        "The model hub refused " + refusal.fileName() + " (HTTP " + std::to_string(refusal.status()) + ")";
    // Both endings close with a full stop and a space, because `instead` follows directly.
    const std::string leftover =
        kept > 0 ? "; what was downloaded of it before (" + amount(kept) + ") is kept. " : ", so nothing was kept. ";
    return refused + leftover + std::string(instead);
}

std::string failedSentence(std::string_view subject, std::string_view description, std::int64_t kept,
                           std::string_view command) {
    const std::string failed = "Could not download " + std::string(subject) + " " + parenthesized(description);
    if (kept > 0) {
        return failed + "; what was downloaded so far (" + amount(kept) + ") is kept. Check the network connection, "
               "then run " + std::string(command) + " again to resume.";
    }
    return failed + ", and nothing was kept. Check the network connection, then run " + std::string(command) +
           " again.";
}

std::string stoppedSentence(std::string_view subject, std::int64_t kept, std::string_view command) {
    if (kept > 0) {
        return "Stopped: what was downloaded of " + std::string(subject) + " so far (" + amount(kept) +
               ") is kept; run " + std::string(command) + " again to resume.";
    }
    return "Stopped: nothing of " + std::string(subject) + " was kept.";
}

}  // namespace auren::DownloadLeftovers
