/*
 * Opens a zip archive through libzip and hands out its entries under a size cap. The constructor
 * passes ownership of the open file along a chain, from descriptor to stdio stream to zip source
 * to archive, and cleans up by hand whichever link it holds when a step fails. open() checks the
 * size an entry states, and the Reader it returns counts the bytes that really arrive. entry() and
 * requiredEntry() are built on that Reader, so the same cap holds for them. A Reader draws on the
 * archive, so the archive must outlive the reading.
 */
#include "AurenContent/RichText/OfficeArchive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

// Copies the message out, since the text belongs to the error object; call it before
// zip_error_fini.
std::string zipErrorSentence(zip_error_t* error) {
    std::string text = ::zip_error_strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

std::string tooLargeSentence(const std::string& name, std::uint64_t limit) {
    // Whole mebibytes are named as such, anything else in bytes: 67108864 gives "64 MiB", while
    // 1500000 has a remainder and gives "1500000 bytes".
    const std::uint64_t mebibytes = limit >> 20;
    const std::string amount =
        mebibytes > 0 && (limit & ((std::uint64_t{1} << 20) - 1)) == 0 ? std::to_string(mebibytes) + " MiB"
                                                                        : std::to_string(limit) + " bytes";
    return "The document is too large: " + name + " holds more than " + amount + ".";
}

}  // namespace

OfficeArchive::OfficeArchive(const std::filesystem::path& url, std::uint64_t entryLimit) : entryLimit_(entryLimit) {
    // Never blocking on a pipe or a device; only a regular file is read.
    UniqueFD fd(::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) throw AurenError::invalidInput(systemReason(errno) + ".");
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the file checked is the file read
    // even if the path changes meanwhile.
    if (::fstat(fd.get(), &info) != 0) throw AurenError::invalidInput(systemReason(errno) + ".");
    if (!S_ISREG(info.st_mode)) throw AurenError::invalidInput("It is not a regular file.");
    zip_error_t error;
    ::zip_error_init(&error);
    std::FILE* stream = ::fdopen(fd.get(), "rb");
    if (stream == nullptr) throw AurenError::invalidInput(systemReason(errno) + ".");
    // Released only after fdopen succeeded; before that, a throw leaves the closing to UniqueFD,
    // and keeping it any longer would close the descriptor twice.
    fd.release();  // the stream owns the descriptor now
    zip_source_t* source = ::zip_source_filep_create(stream, 0, -1, &error);
    if (source == nullptr) {
        // No source has taken the stream yet, so it is closed here.
        std::fclose(stream);
        const std::string sentence = zipErrorSentence(&error);
        ::zip_error_fini(&error);
        throw AurenError::invalidInput(sentence);
    }
    archive_ = ::zip_open_from_source(source, ZIP_RDONLY, &error);
    // A failed open does not take the source over, so it is freed here, and the stream goes with
    // it. The destructor does not run when a constructor throws.
    if (archive_ == nullptr) {
        ::zip_source_free(source);
        const std::string sentence = zipErrorSentence(&error);
        ::zip_error_fini(&error);
        throw AurenError::invalidInput(sentence);
    }
    ::zip_error_fini(&error);
}

OfficeArchive::~OfficeArchive() {
    // Discards rather than closes, as there are no changes to write back.
    if (archive_ != nullptr) ::zip_discard(archive_);
}

void OfficeArchive::Reader::Closer::operator()(zip_file* file) const { ::zip_fclose(file); }

OfficeArchive::Reader::Reader(zip_file* file, std::string name, std::uint64_t limit)
    : file_(file), name_(std::move(name)), limit_(limit) {}

std::size_t OfficeArchive::Reader::read(char* buffer, std::size_t size) {
    // The stated size is not trusted: reading stops one byte past the cap.
    const zip_int64_t count = ::zip_fread(file_.get(), buffer, size);
    // Checked before the cast below, which would turn a negative count into a huge one.
    if (count < 0) throw AurenError::invalidInput(zipErrorSentence(::zip_file_get_error(file_.get())));
    count_ += static_cast<std::uint64_t>(count);
    // The count runs over all calls, and an entry of exactly the limit passes. With a limit of
    // 100000 and full reads of 65536 bytes, the second read brings it to 131072 and throws.
    if (count_ > limit_) throw AurenError::invalidInput(tooLargeSentence(name_, limit_));
    return static_cast<std::size_t>(count);
}

std::optional<OfficeArchive::Reader> OfficeArchive::open(const std::string& name,
                                                         std::optional<std::uint64_t> limit) const {
    // A caller's limit can lower the archive's cap but not raise it.
    const std::uint64_t cap = limit ? std::min(*limit, entryLimit_) : entryLimit_;
    const zip_int64_t index = ::zip_name_locate(archive_, name.c_str(), 0);
    if (index < 0) return std::nullopt;
    zip_stat_t info;
    ::zip_stat_init(&info);
    if (::zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &info) != 0) {
        throw AurenError::invalidInput(zipErrorSentence(::zip_get_error(archive_)));
    }
    // Refuses early, before anything is unpacked, when the entry states a size; without one, the
    // Reader's count is what enforces the cap.
    if ((info.valid & ZIP_STAT_SIZE) != 0 && info.size > cap) {
        throw AurenError::invalidInput(tooLargeSentence(name, cap));
    }
    zip_file_t* file = ::zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) throw AurenError::invalidInput(zipErrorSentence(::zip_get_error(archive_)));
    return Reader(file, name, cap);
}

// An entry that exists but is empty gives an empty string, not nothing. The Reader's cap also
// bounds how far the string can grow.
std::optional<std::string> OfficeArchive::entry(const std::string& name, std::optional<std::uint64_t> limit) const {
    std::optional<Reader> reader = open(name, limit);
    if (!reader) return std::nullopt;
    std::string bytes;
    char buffer[65'536];
    while (const std::size_t count = reader->read(buffer, sizeof buffer)) bytes.append(buffer, count);
    return bytes;
}

std::string OfficeArchive::requiredEntry(const std::string& name) const {
    std::optional<std::string> bytes = entry(name);
    if (!bytes) throw AurenError::invalidInput("The document has no " + name + ".");
    return std::move(*bytes);
}

}  // namespace auren
