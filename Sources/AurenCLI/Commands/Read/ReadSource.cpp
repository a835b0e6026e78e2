/*
 * Sorts a source into a web address, standard input or a document file, and reads the latter two
 * at once. The scheme alone decides what counts as an address, and a faulty one is refused instead
 * of being tried as a file path. The file system is touched last.
 */
#include "AurenCLI/Commands/Read/ReadSource.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenContent/Documents/Loading/DocumentLoader.hpp"
#include "AurenContent/Reading/PlainTextReader.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren::ReadSource {

namespace {

std::string readSourceLowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// Whether a typed address can be taken as one: no space, no control
// character, a host after the scheme.
bool readSourceParses(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
        // character without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

}  // namespace

std::optional<WebURL> webAddress(std::string_view source) {
    const std::string lowered = readSourceLowered(source);
    if (lowered.starts_with("http://")) {
        throw AurenError::invalidInput("Only https:// addresses can be read. Try the https:// form of " +
                                       std::string(source) + ".");
    }
    if (!lowered.starts_with("https://")) return std::nullopt;
    // Built from the source as typed; the lowered copy serves just to test the scheme.
    WebURL url{std::string(source)};
    const std::optional<std::string> host = url.host();
    if (!readSourceParses(source) || !host || host->empty()) {
        throw AurenError::invalidInput("Not a valid web address: " + std::string(source));
    }
    return url;
}

PendingSource pending(const SystemEnv& env, const Request& request) {
    std::optional<WebURL> web = webAddress(request.source);
    if (request.resume && !request.hasOutput) throw AurenError::invalidInput(std::string(resumeNeedsOutput));
    if (web) return *std::move(web);
    if (request.source == "-") return LoadedDocument{PlainTextReader::document(request.readInput()), std::nullopt};
    const std::filesystem::path path = commandPath(request.source);
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone passes here and is left to
    // DocumentLoader.
    if (::lstat(path.c_str(), &info) != 0) {
        throw AurenError::invalidInput("Reading source does not exist: " + path.string());
    }
    ReadableDocument document = DocumentLoader::load(path.string(), env);
    // Only the last extension goes: "notes.tar.gz" gives "notes.tar".
    return LoadedDocument{std::move(document), path.stem().string()};
}

}  // namespace auren::ReadSource
