/*
 * Turns the text of a command option into a resolved path and the whole contents of the file
 * there. The path is resolved first and the size-capped read then works on that result, so the
 * path kept beside the bytes is the one really opened.
 */
#include "AurenCLI/Commands/Session/OptionFile.hpp"

#include <system_error>

#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren {

std::filesystem::path OptionFile::resolved(const std::string& text) {
    const std::filesystem::path written = commandPath(text);
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(written, error);
    if (error || canonical.empty()) return written;
    return canonical;
}

OptionFile OptionFile::read(const std::string& text, std::string_view what, std::int64_t maxBytes,
                            const SystemEnv& env) {
    OptionFile file;
    file.path = resolved(text);
    auto bytes = AtomicFile::readIfPresent(file.path, maxBytes, env);
    if (!bytes) {
        // Control characters are dropped from the message only; file.path keeps the name as
        // resolved.
        throw ValidationError(std::string(what) + " " + withoutControlCharacters(file.path.string()) +
                              " does not exist.");
    }
    file.bytes = std::move(*bytes);
    return file;
}

}  // namespace auren
