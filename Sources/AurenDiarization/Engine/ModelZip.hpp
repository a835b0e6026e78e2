#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace auren {

// A zip archive of upstream model weights, opened read-only and checked for
// consistency. Entries are only ever read into memory by name; nothing is
// extracted to disk. Every refusal is AurenError::invalidInput with one
// sentence naming the archive by its last path component.
class ModelZip {
public:
    // The largest entry read, in bytes (a forged size cannot make a reader
    // allocate more).
    static constexpr std::uint64_t maximumEntryBytes = std::uint64_t{1} << 30;

    // Opens the regular file at `path` without following a final symbolic
    // link. A file that is not a whole zip archive (truncated, damaged, not a
    // zip) is refused.
    explicit ModelZip(const std::filesystem::path& path);
    ModelZip(const ModelZip&) = delete;
    ModelZip& operator=(const ModelZip&) = delete;
    ~ModelZip();

    // The archive's last path component, for messages.
    const std::string& name() const noexcept { return name_; }
    // The entry names, in the archive's order.
    std::vector<std::string> entries() const;
    // The uncompressed size of an entry, or nothing when there is none of
    // that name.
    std::optional<std::uint64_t> entrySize(const std::string& entry) const;
    // The whole content of an entry, checked against its declared size and
    // checksum. A missing entry, one above `maximumEntryBytes` or one whose
    // data is damaged is refused.
    std::string read(const std::string& entry) const;

private:
    std::string name_;
    ::zip* archive_ = nullptr;
};

}  // namespace auren
