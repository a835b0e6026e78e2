/*
 * Maps an open file read-only for the life of the object; base_ is set only once the mapping has
 * succeeded, and the destructor unmaps the same length.
 */
#include "AurenDiarization/MappedFile.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

MappedFile::MappedFile(int fd, std::size_t length) : length_(length) {
    // mmap refuses a length of 0, so this case gets its own message first.
    if (length < 1) throw AurenError::invalidInput("Cannot map an empty file.");
    // The mapping stays valid after the caller closes fd.
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED) {
        throw AurenError::io("Cannot map the rendered audio into memory: " + std::string(std::strerror(errno)) + ".");
    }
    base_ = static_cast<const unsigned char*>(address);
}

MappedFile::~MappedFile() {
    if (base_) ::munmap(const_cast<unsigned char*>(base_), length_);
}

}  // namespace auren
