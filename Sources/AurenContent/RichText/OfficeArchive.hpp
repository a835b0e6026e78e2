#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct zip;

namespace auren {

// A DOCX or ODT file opened as the zip archive it is (libzip, read only),
// its entries read whole with a cap on what each holds uncompressed. Errors
// are AurenError::invalidInput sentences that name no file (the reader puts
// the file's name in front).
class OfficeArchive {
public:
    // Opens the archive only when it is a regular file (a link to one too),
    // never blocking on a pipe or a device. Throws with libzip's own description ("Not a
    // zip archive") or the system's reason.
    OfficeArchive(const std::filesystem::path& url, std::uint64_t entryLimit);
    ~OfficeArchive();
    OfficeArchive(const OfficeArchive&) = delete;
    OfficeArchive& operator=(const OfficeArchive&) = delete;

    // The entry's bytes; nothing when the archive has no entry of that name.
    // Throws "The document is too large: <name> holds more than <n> MiB." when
    // it says or turns out to hold more than the cap, and libzip's description
    // when it cannot be read (a damaged entry).
    std::optional<std::string> entry(const std::string& name) const;

    // The entry's bytes; throws "The document has no <name>." without it.
    std::string requiredEntry(const std::string& name) const;

private:
    zip* archive_ = nullptr;
    std::uint64_t entryLimit_;
};

}  // namespace auren
