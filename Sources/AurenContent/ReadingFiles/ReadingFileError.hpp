#pragma once

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>

namespace auren {

// Why a file could not be opened for reading: a sentence for the user and
// the error number behind it.
struct ReadingFileError : std::exception {
    // The code of a path that is there but no regular file (a folder, a
    // pipe, a device, a socket).
    static constexpr std::int32_t notRegularFileCode = EINVAL;

    std::string message;
    std::int32_t code = 0;

    ReadingFileError(std::string message, std::int32_t code) : message(std::move(message)), code(code) {}
    const char* what() const noexcept override { return message.c_str(); }
};

}  // namespace auren
