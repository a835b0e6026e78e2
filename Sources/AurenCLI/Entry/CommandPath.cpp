/*
 * Normalises path arguments by their spelling alone and refuses text that is not UTF-8 with a
 * ValidationError, which the command tree reports as a usage error.
 */
#include "AurenCLI/Entry/CommandPath.hpp"

#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren {

std::filesystem::path commandPath(const std::string& text) {
    std::filesystem::path path = AurenPaths::resolveOverride(text, processEnvironment()).lexically_normal();
    // Normalising keeps a final slash, as in "a/b/"; the loop strips it but leaves the root "/"
    // whole.
    std::string spelled = path.string();
    while (spelled.size() > 1 && spelled.back() == '/') spelled.pop_back();
    return spelled;
}

void requireUTF8Path(const std::string& text, const std::string& name) {
    if (!UTF8::isValid(text)) throw ValidationError(name + " must be a UTF-8 path.");
}

void requireUTF8Text(const std::string& text, const std::string& name) {
    if (!UTF8::isValid(text)) throw ValidationError(name + " must be UTF-8 text.");
}

}  // namespace auren
