#pragma once

#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// Where a reading's text comes from: a web page (an https address with a
// host, as the parser makes it), a local document file (a file URL), or
// text selected in another application (its name, when known). The
// selected text itself is the reading's saved document.
struct ReadingSource {
    enum class Case { web, file, selection };

    Case which = Case::selection;
    // The absolute URL text of a web or file source; empty for a selection.
    std::string address;
    // The application of a selection, absent when unknown.
    std::optional<std::string> app;

    static ReadingSource web(std::string url) { return {Case::web, std::move(url), std::nullopt}; }
    // A file source from an absolute path (its file URL is kept).
    static ReadingSource file(const std::string& path);
    static ReadingSource selection(std::optional<std::string> app) { return {Case::selection, {}, std::move(app)}; }

    // The decoded path of a file source; empty for the others.
    std::string path() const;

    // The shown name: the display host, the file's name with its extension,
    // or "Selected text" / "Selected in <app>".
    std::string label() const;
    // The display host, the kind of the file by its extension ("PDF",
    // "Word", ...), or the label of a selection.
    std::string kind() const;
    // What the address field shows: the URL, the path with the home folder
    // as "~", or nothing.
    std::string fieldText() const;
    // A name to fall back on: the display host, the file's name without its
    // extension, or "Selected text".
    std::string fallbackName() const;

    bool operator==(const ReadingSource&) const = default;
};

// {"web":{"_0":url}}, {"file":{"_0":file URL}}, {"selection":{"app":name}}
// (the inner object empty without a name). Reading needs exactly one of the
// three keys ("Invalid number of keys found, expected one."); others are
// ignored.
void to_json(nlohmann::json& j, const ReadingSource& value);
void fromJSON(const JSONReader& reader, ReadingSource& value);

}  // namespace auren
