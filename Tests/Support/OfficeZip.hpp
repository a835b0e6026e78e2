#pragma once

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace auren::testsupport {

// Writes a zip archive (DOCX, ODT) of the given entries, each deflated; the
// entries' bytes are copied by libzip when it closes the archive.
inline void writeZip(const std::filesystem::path& url, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* archive = ::zip_open(url.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = ::zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr) throw std::runtime_error("zip_source_buffer failed");
        const zip_int64_t index = ::zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            ::zip_source_free(source);
            throw std::runtime_error("zip_file_add failed");
        }
        ::zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    if (::zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

}  // namespace auren::testsupport
