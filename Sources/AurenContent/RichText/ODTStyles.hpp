#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenContent/RichText/ListNumbers.hpp"
#include "AurenContent/RichText/OfficeXMLStream.hpp"

namespace auren {

// The styles of an ODT document as its reader needs them: paragraph and text
// styles with their parents, font sizes (points, or a percentage of the
// inherited size), weights, list styles and outline levels; the default
// styles; the list styles' levels. Read from styles.xml and from content.xml
// as they are unpacked.
struct ODTStyles {
    static constexpr const char* officeNS = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
    static constexpr const char* textNS = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
    static constexpr const char* styleNS = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
    static constexpr const char* foNS = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";

    struct FontSize {
        double value = 0;
        bool relative = false;
    };

    struct Style {
        std::optional<std::string> parent{};
        std::optional<FontSize> size{};
        std::optional<bool> bold{};
        std::optional<std::string> listStyle{};
        std::optional<std::int64_t> outlineLevel{};
    };

    struct ListLevel {
        bool bullet = false;
        ListNumbers::Style format = ListNumbers::Style::decimal;
        std::string prefix;
        std::string suffix;
        std::int64_t displayLevels = 1;
        std::int64_t start = 1;
    };

    using ListStyle = std::map<int, ListLevel>;

    // Family and name: the content's automatic styles, then the common ones.
    std::map<std::pair<std::string, std::string>, Style> automatic;
    std::map<std::pair<std::string, std::string>, Style> common;
    std::map<std::string, Style> defaults;
    std::map<std::string, ListStyle> lists;

    // Called at the start of office:styles or office:automatic-styles: reads
    // the styles in it up to its end (its automatic ones only when
    // `automaticStyles`).
    void read(OfficeXMLStream& stream, bool automaticStyles);

    // The style and its parents, each once: the automatic style first when
    // one has the name, common styles after.
    std::vector<const Style*> chain(const std::string& family, const std::optional<std::string>& name) const;

    static std::optional<std::int64_t> integer(const std::optional<std::string>& text);
};

}  // namespace auren
