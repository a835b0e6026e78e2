/*
 * Deletes and hashes files with missing ones and links handled explicitly, and turns failed steps
 * into AurenError::io sentences.
 */
#include "AurenLlama/Install/TidyModelFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Models/FileDigest.hpp"

namespace auren::TidyModelFiles {

bool removeIfPresent(const std::filesystem::path& file, const SystemEnv& env) {
    // A bare file name has no parent path, so "." stands for the current directory.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    UniqueFD opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) {
        // Without the folder there can be no file, which counts as nothing to delete.
        if (errno == ENOENT) return false;
        throw AurenError::io("Cannot open " + folder.string() + ": " + systemReason(errno) + ".");
    }
    const int error = AtomicFile::removeEntry(opened.get(), file.filename().string(), 0, folder, env);
    if (error == ENOENT) return false;
    if (error != 0) throw AurenError::io("Cannot delete " + file.filename().string() + ": " + systemReason(error) + ".");
    // Reached only after a real deletion; the flush makes the removed entry last through a crash.
    AtomicFile::syncFolder(opened.get(), folder, env);
    return true;
}

std::string sha256(const std::filesystem::path& file, double base, const std::function<void(double)>& progress,
                   std::stop_token token) {
    const std::string name = file.filename().string();
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, so a link's
    // target is not hashed in its place.
    UniqueFD input(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!input) throw AurenError::io("Cannot open " + name + ": " + systemReason(errno) + ".");
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) throw AurenError::io("Cannot read " + name + ": " + systemReason(errno) + ".");
    // Keeps an empty file from dividing by zero.
    const double divisor = status.st_size < 2 ? 1.0 : static_cast<double>(status.st_size);
    const auto digest = FileDigest::of(
        input.get(), FileDigest::Algorithm::sha256, name,
        [&](std::int64_t hashed) {
            // With base 0.8, 50 of 100 bytes hashed reports 0.9, continuing from where the
            // download's share of the progress ended.
            if (progress) progress(base + (1.0 - base) * static_cast<double>(hashed) / divisor);
        },
        std::move(token));
    return digest.hex;
}

}  // namespace auren::TidyModelFiles
