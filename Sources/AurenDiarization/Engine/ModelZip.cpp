/*
 * Opens a zip archive through a descriptor it has checked, then answers lookups by entry name
 * through libzip. `read` builds on `entrySize`, which gives the declared size that bounds the
 * whole read. Names are passed as raw bytes in `entries`, `entrySize` and `read`, so a listed name
 * can be handed back unchanged.
 */
#include "AurenDiarization/Engine/ModelZip.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

AurenError modelZipDamaged(const std::string& name) {
    return AurenError::invalidInput("The model file " + name + " is not a readable zip archive.");
}

}  // namespace

ModelZip::ModelZip(const std::filesystem::path& path) : name_(path.filename().string()) {
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; the file type can only
    // be checked afterwards.
    UniqueFD fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) throw AurenError::invalidInput("Cannot open the model file " + name_ + ".");
    struct stat status {};
    // The check is made on the open descriptor, not the path, so it holds for the very file that
    // is read even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw AurenError::invalidInput("The model file " + name_ + " is not a regular file.");
    }
    int error = 0;
    archive_ = ::zip_fdopen(fd.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive_ == nullptr) throw modelZipDamaged(name_);
    // libzip takes the descriptor over only on success. Releasing it earlier would leak it when
    // the open fails, and not releasing it would close it twice.
    fd.release();  // the archive owns the descriptor now
}

ModelZip::~ModelZip() {
    // Discarding closes the archive without trying to write anything back.
    if (archive_ != nullptr) ::zip_discard(archive_);
}

std::vector<std::string> ModelZip::entries() const {
    std::vector<std::string> names;
    const auto count = ::zip_get_num_entries(archive_, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* entry = ::zip_get_name(archive_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        if (entry != nullptr) names.emplace_back(entry);
    }
    return names;
}

std::optional<std::uint64_t> ModelZip::entrySize(const std::string& entry) const {
    zip_stat_t status;
    ::zip_stat_init(&status);
    if (::zip_stat(archive_, entry.c_str(), ZIP_FL_ENC_RAW, &status) != 0) return std::nullopt;
    // libzip marks which fields it filled in; without this bit `size` means nothing.
    if ((status.valid & ZIP_STAT_SIZE) == 0) return std::nullopt;
    return status.size;
}

std::string ModelZip::read(const std::string& entry) const {
    const auto size = entrySize(entry);
    if (!size) throw AurenError::invalidInput("The model file " + name_ + " has no entry " + entry + ".");
    if (*size > maximumEntryBytes) {
        throw AurenError::invalidInput("The entry " + entry + " of the model file " + name_ + " is too large.");
    }
    zip_file_t* file = ::zip_fopen(archive_, entry.c_str(), ZIP_FL_ENC_RAW);
    if (file == nullptr) throw modelZipDamaged(name_);
    // The memory grows with the data really read, not with the declared size.
    const auto declared = static_cast<std::size_t>(*size);
    std::string data;
    data.reserve(std::min<std::size_t>(declared, std::size_t{1} << 24));
    std::vector<char> chunk(std::size_t{1} << 20);
    bool damaged = false;
    while (data.size() < declared) {
        const auto count = ::zip_fread(file, chunk.data(), std::min(chunk.size(), declared - data.size()));
        // A negative count is a read error and zero is an end before the declared size; both leave
        // the entry incomplete.
        if (count <= 0) {
            damaged = true;
            break;
        }
        data.append(chunk.data(), static_cast<std::size_t>(count));
    }
    // One more read reaches the end, where the checksum is compared.
    char extra = 0;
    // Only a result of 0 passes: 1 means the entry holds more than it declared, and a negative
    // value is an error such as a wrong checksum.
    if (!damaged && ::zip_fread(file, &extra, 1) != 0) damaged = true;
    if (::zip_fclose(file) != 0) damaged = true;
    if (damaged) {
        throw AurenError::invalidInput("The entry " + entry + " of the model file " + name_ + " is damaged.");
    }
    return data;
}

}  // namespace auren
