#include "AurenSynthesis/AudioBook/AudioBookTemporaryName.hpp"

#include "AurenCore/Base/UUID.hpp"

namespace auren::AudioBookWriter {

static constexpr std::size_t audioBookNameLimit = 255;

std::string temporaryName(const std::string& fileName) {
    // The extension as paths take it: none for a name that is only a dot
    // and an extension (".m4a") or that ends in a dot.
    const std::filesystem::path name(fileName);
    std::string extension = name.has_extension() ? name.extension().string().substr(1) : std::string();
    std::string suffix = "-" + newUUIDString();
    if (!extension.empty()) suffix += "." + extension;
    const std::string stem = extension.empty() ? fileName : fileName.substr(0, fileName.size() - extension.size() - 1);
    std::string candidate = (stem.starts_with('.') ? "" : ".") + stem + suffix;
    if (candidate.size() <= audioBookNameLimit) return candidate;
    return ".auren-book" + suffix;
}

std::filesystem::path temporaryURL(const std::filesystem::path& output) {
    return output.parent_path() / temporaryName(output.filename().string());
}

std::optional<std::string> cleanupToken(const std::string& fileName) {
    std::string token = ".auren-delete-" + fileName;
    if (token.size() > audioBookNameLimit) return std::nullopt;
    return token;
}

}  // namespace auren::AudioBookWriter
