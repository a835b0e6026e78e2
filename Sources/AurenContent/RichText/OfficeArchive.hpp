#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct zip;
struct zip_file;

namespace auren {

// A DOCX or ODT file opened as the zip archive it is (libzip, read only),
// its entries read whole or piece by piece with a cap on what each holds
// uncompressed. Errors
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

    // One entry read piece by piece, never past its cap.
    class Reader {
    public:
        Reader(zip_file* file, std::string name, std::uint64_t limit);
        // Up to `size` more bytes into `buffer`; 0 at the entry's end. Throws
        // the too-large sentence (below) once the bytes pass the cap, and
        // libzip's description when the entry is damaged.
        std::size_t read(char* buffer, std::size_t size);
        const std::string& name() const { return name_; }

    private:
        struct Closer {
            void operator()(zip_file* file) const;
        };
        std::unique_ptr<zip_file, Closer> file_;
        std::string name_;
        std::uint64_t limit_;
        std::uint64_t count_ = 0;
    };

    // The entry opened for reading with at most `limit` bytes (the archive's
    // cap when none, never more); nothing when the archive has no entry of
    // that name. Throws "The document is too large: <name> holds more than
    // <n> MiB." when it says it holds more.
    std::optional<Reader> open(const std::string& name, std::optional<std::uint64_t> limit = std::nullopt) const;

    // The entry's bytes; nothing when the archive has no entry of that name.
    // Throws "The document is too large: <name> holds more than <n> MiB." when
    // it says or turns out to hold more than the cap (or `limit`, when
    // smaller), and libzip's description when it cannot be read (a damaged
    // entry).
    std::optional<std::string> entry(const std::string& name, std::optional<std::uint64_t> limit = std::nullopt) const;

    // The entry's bytes; throws "The document has no <name>." without it.
    std::string requiredEntry(const std::string& name) const;

private:
    zip* archive_ = nullptr;
    std::uint64_t entryLimit_;
};

}  // namespace auren
