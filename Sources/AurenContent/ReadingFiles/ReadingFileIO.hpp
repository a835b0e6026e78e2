#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "AurenCore/Env/FileSteps.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The file steps of readings: files that a user or another process may have
// replaced by a link, a folder, a pipe or a huge file are opened safely,
// read with a cap and hashed in bounded memory.
namespace ReadingFileIO {

// Opens the file for reading only when it is a regular file, never blocking
// on a pipe or a device; a symbolic link as its last component is refused
// unless `followLinks`. Throws ReadingFileError ("Could not read <path>:
// <reason>").
UniqueFD openRegularFile(const std::string& path, bool followLinks);

// The whole file, refused (AurenError::invalidInput "<path> is larger than
// <n> bytes.") after at most `maximumBytes` + 1 bytes read.
std::string readSmallFile(const std::string& path, std::int64_t maximumBytes);

// The SHA-256 digest as 64 lower-case hexadecimal digits.
std::string sha256(std::string_view bytes);

// The digest of the file's bytes, read in 1 MiB chunks; CancellationError
// when `isCancelled` answers true before a chunk.
std::string fileSHA256(const std::string& path, const std::function<bool()>& isCancelled);

// Replaces the file's content as a whole for other processes (a temporary
// file beside it, then a rename), without flushing it to the disk; the
// temporary file is removed when the write or the rename fails.
void atomicWrite(const FileSteps& files, std::string_view bytes, const std::string& path);

}  // namespace ReadingFileIO

}  // namespace auren
