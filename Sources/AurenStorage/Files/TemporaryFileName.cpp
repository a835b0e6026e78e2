/*
 * Makes and recognises the names of temporary files from one shared set of constants, so that both
 * sides change together.
 */
#include "AurenStorage/Files/TemporaryFileName.hpp"

#include <cassert>
#include <cstddef>

#include "AurenCore/Base/UUID.hpp"

namespace auren::AtomicFile {

namespace {

constexpr std::string_view prefix = ".";
constexpr std::string_view suffix = ".tmp";
constexpr std::size_t uuidLength = 36;

bool isUpperHexDigit(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string newTemporaryFileName() {
    std::string name = std::string(prefix) + newUUIDString() + std::string(suffix);
    // What the sweep of leftovers takes for one, and nothing else.
    assert(isTemporaryFileName(name) && "a temporary file's name is one the leftover sweep knows");
    return name;
}

bool isTemporaryFileName(std::string_view name) noexcept {
    // The size must be 1 + 36 + 4 = 41, which also keeps the substr and the indexes below in
    // range.
    if (name.size() != prefix.size() + uuidLength + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    const std::string_view id = name.substr(prefix.size(), uuidLength);
    for (std::size_t i = 0; i < id.size(); ++i) {
        // The dashes of 8-4-4-4-12 stand after each group: index 8, then 8 + 1 + 4 = 13, then 18
        // and 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !isUpperHexDigit(id[i])) return false;
    }
    return true;
}

}  // namespace auren::AtomicFile
