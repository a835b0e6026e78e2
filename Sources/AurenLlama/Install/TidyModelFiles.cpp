#include "AurenLlama/Install/TidyModelFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::TidyModelFiles {

bool removeIfPresent(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    UniqueFD opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) {
        if (errno == ENOENT) return false;
        throw AurenError::io("Cannot open " + folder.string() + ": " + systemReason(errno) + ".");
    }
    const int error = AtomicFile::removeEntry(opened.get(), file.filename().string(), 0, folder);
    if (error == ENOENT) return false;
    if (error != 0) throw AurenError::io("Cannot delete " + file.filename().string() + ": " + systemReason(error) + ".");
    AtomicFile::syncFolder(opened.get(), folder);
    return true;
}

void ensurePrivateDirectory(const std::filesystem::path& folder) { AtomicFile::ensurePrivateDirectory(folder); }

std::string sha256(const std::filesystem::path& file, double base, const std::function<void(double)>& progress,
                   std::stop_token token) {
    const std::string name = file.filename().string();
    UniqueFD input(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!input) throw AurenError::io("Cannot open " + name + ": " + systemReason(errno) + ".");
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) throw AurenError::io("Cannot read " + name + ": " + systemReason(errno) + ".");
    const double divisor = status.st_size < 2 ? 1.0 : static_cast<double>(status.st_size);
    SHA256 digest;
    std::vector<char> block(8 << 20);
    std::int64_t hashed = 0;
    while (true) {
        if (token.stop_requested()) throw CancellationError();
        const ssize_t count = ::read(input.get(), block.data(), block.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw AurenError::io("Cannot read " + name + ": " + systemReason(errno) + ".");
        if (count == 0) break;
        digest.update(block.data(), static_cast<std::size_t>(count));
        hashed += count;
        if (progress) progress(base + (1.0 - base) * static_cast<double>(hashed) / divisor);
    }
    return digest.hexDigest();
}

}  // namespace auren::TidyModelFiles
