/*
 * Turns the origin of a reading, a web address, a file or a selection, into the texts shown for it
 * and into JSON and back. The `which` case steers each method; web and file sources both keep a
 * URL string in `address`, and the file texts are derived from it through path(). Reading JSON
 * checks the address before the value is assigned, which the display methods rely on.
 */
#include "AurenContent/ReadingLibrary/ReadingSource.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "AurenContent/ReadingLibrary/ReadingAddress.hpp"
#include "AurenCore/Base/FileURL.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren {

namespace {

std::string sourceDisplayHost(const std::string& url) {
    std::string host = ReadingAddress::host(url).value_or("");
    if (host.empty()) return url;
    if (host.rfind("www.", 0) == 0) host.erase(0, 4);
    return host;
}

std::string sourceLastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of a file name as written; none for ".name" or "name.".
std::string sourceExtension(const std::string& name) {
    // The last dot decides, so "notes.v2.md" gives "md".
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::string sourceLowered(std::string text) {
    // The bytes pass as unsigned char because std::tolower is undefined for negative values, which
    // a plain char of a non-ASCII name can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string sourceFileKind(const std::string& name) {
    const std::string extension = sourceExtension(name);
    const std::string lowered = sourceLowered(extension);
    if (lowered == "pdf") return "PDF";
    if (lowered == "doc" || lowered == "docx") return "Word";
    if (lowered == "rtf" || lowered == "rtfd") return "Rich text";
    if (lowered == "odt") return "OpenDocument";
    if (lowered == "md" || lowered == "markdown") return "Markdown";
    if (lowered == "html" || lowered == "htm") return "Web page";
    if (lowered.empty() || lowered == "txt" || lowered == "text") return "Text";
    // An extension not listed above is its own label in capitals: "epub" gives "EPUB".
    std::string upper = extension;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

}  // namespace

ReadingSource ReadingSource::file(const std::string& path) {
    return {Case::file, fileURLString(path, false), std::nullopt};
}

std::string ReadingSource::path() const {
    if (which != Case::file) return {};
    // An address that does not convert to a file path gives an empty string, as the other cases
    // do, so callers see no error.
    return ReadingAddress::filePath(address).value_or(std::string{});
}

std::string ReadingSource::label() const {
    switch (which) {
        case Case::web: return sourceDisplayHost(address);
        case Case::file: return sourceLastComponent(path());
        case Case::selection: return app ? "Selected in " + *app : "Selected text";
    }
    return {};
}

std::string ReadingSource::kind() const {
    switch (which) {
        case Case::web: return sourceDisplayHost(address);
        case Case::file: return sourceFileKind(sourceLastComponent(path()));
        case Case::selection: return label();
    }
    return {};
}

std::string ReadingSource::fieldText() const {
    switch (which) {
        case Case::web: return address;
        case Case::file: return ReadingAddress::homeShortened(path());
        case Case::selection: return {};
    }
    return {};
}

std::string ReadingSource::fallbackName() const {
    switch (which) {
        case Case::web: return sourceDisplayHost(address);
        case Case::file: {
            const std::string name = sourceLastComponent(path());
            const std::string extension = sourceExtension(name);
            // The extra 1 drops the dot: "notes.v2.md" has 11 characters, 11 - 2 - 1 = 8, which
            // leaves "notes.v2". Names without an extension, such as ".profile" or "name.", stay
            // whole.
            return extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
        }
        case Case::selection: return "Selected text";
    }
    return {};
}

void to_json(nlohmann::json& j, const ReadingSource& value) {
    switch (value.which) {
        case ReadingSource::Case::web: j = {{"web", {{"_0", value.address}}}}; return;
        case ReadingSource::Case::file: j = {{"file", {{"_0", value.address}}}}; return;
        case ReadingSource::Case::selection: {
            // Starts as an explicit object because a default json value is null; a selection
            // without an app is thus written as {} and not as null.
            nlohmann::json inner = nlohmann::json::object();
            if (value.app) inner["app"] = *value.app;
            j = {{"selection", inner}};
            return;
        }
    }
}

void fromJSON(const JSONReader& reader, ReadingSource& value) {
    const auto [name, payload] = reader.oneKey({"web", "file", "selection"});
    if (name == "selection") {
        payload.object();
        value = ReadingSource::selection(payload.optional<std::string>("app"));
        return;
    }
    const JSONReader address = payload.at("_0");
    const std::string text = address.decode<std::string>();
    if (!ReadingAddress::isURL(text)) address.fail("not a URL");
    // A web source needs only a URL, but a file source must also convert to a path. Otherwise
    // path() would be empty, and with it label() and fallbackName(), while kind() would answer
    // "Text".
    if (name == "file" && !ReadingAddress::filePath(text)) address.fail("not a file URL");
    value = {name == "web" ? ReadingSource::Case::web : ReadingSource::Case::file, text, std::nullopt};
}

}  // namespace auren
