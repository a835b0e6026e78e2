#pragma once

#include <cstddef>
#include <string_view>

namespace auren {

// A read-only private mapping of a whole open file, removed when the object
// goes away. Shared between the copies of a sample source.
class MappedFile {
public:
    // Maps `length` bytes of `fd` (which stays the caller's). A length below
    // 1: AurenError::invalidInput "Cannot map an empty file."; a failed
    // mapping: AurenError::io "Cannot map the rendered audio into memory:
    // <reason>.".
    MappedFile(int fd, std::size_t length);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    const unsigned char* base() const noexcept { return base_; }
    std::size_t length() const noexcept { return length_; }
    std::string_view bytes() const noexcept { return {reinterpret_cast<const char*>(base_), length_}; }

private:
    const unsigned char* base_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace auren
