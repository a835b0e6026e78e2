/*
 * Turns a path into a file URL byte by byte, without interpreting its encoding.
 */
#include "AurenCore/Base/FileURL.hpp"

#include <string_view>

namespace auren {

namespace {

bool fileURLKeepsByte(unsigned char byte) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) return true;
    // "%" is not kept, so a name that already contains "%20" comes out as "%2520" and decodes back
    // to itself.
    return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

std::string fileURLString(const std::filesystem::path& path, bool isDirectory) {
    std::string text = path.string();
    if (!path.is_absolute()) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(path, error);
        if (!error) text = absolute.string();
    }
    // An existing final "/" is not doubled.
    if (isDirectory && (text.empty() || text.back() != '/')) text.push_back('/');
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    url.reserve(url.size() + text.size());
    for (const char c : text) {
        // Unsigned, because a negative char would give a negative index into digits. The byte 0xC3
        // becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (fileURLKeepsByte(byte)) {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(digits[byte >> 4]);
            url.push_back(digits[byte & 0x0F]);
        }
    }
    return url;
}

}  // namespace auren
