/*
 * Builds the JavaScript that runs in a loaded page and decodes the JSON it answers with. Each
 * source text is made on first use, kept in a function-local static and handed out by reference.
 * `extractionScript` joins them, with a prelude generated from the constants of `WebArticle`, so a
 * new noise mark reaches the page without a change here. `decodePayload` works through the two
 * `fromJSON` overloads.
 */
#include "AurenContent/Web/WebExtractionScript.hpp"

#include <nlohmann/json.hpp>

#include "AurenContent/Web/WebEmbeddedScripts.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren {

const std::string& WebExtractionScript::readabilitySource() {
    static const std::string source = UTF8::replacingIllFormed(WebEmbeddedScripts::readabilityBytes());
    return source;
}

const std::string& WebExtractionScript::spokenPredicate() {
    static const std::string prelude = [] {
        const nlohmann::json marks(WebArticle::noiseMarks());  // a sorted array
        // Dumped JSON strings are valid JavaScript literals: quotes and backslashes get escaped,
        // so a "\[" in the pattern reaches RegExp intact.
        const nlohmann::json pattern = std::string(WebArticle::bracketMarkPattern);
        std::string text;
        text += "const aurenNoiseMarks = new Set(" + marks.dump() + ");\n";
        // The group makes both anchors hold for the whole pattern, as `matchesEntirely` does on
        // the host. The "u" flag makes the limit of 22 count code points, not UTF-16 units.
        text += "const aurenBracketMark = new RegExp(\"^(?:\" + " + pattern.dump() + " + \")$\", \"u\");\n";
        // Repeats the rule of `WebArticle::sanitized` and has to change with it. Dropped
        // characters go first, so white space on both sides of one joins into a single run; the
        // lookahead spares tabs and line feeds, which are control characters too. After that at
        // most one space is left at either end.
        text +=
            "function aurenSanitized(text) {\n"
            "  return String(text)\n"
            "    .replace(/(?!\\p{White_Space})[\\p{Cc}\\p{Cf}\\p{Noncharacter_Code_Point}]/gu, \"\")\n"
            "    .replace(/\\p{White_Space}+/gu, \" \")\n"
            "    .replace(/^ | $/g, \"\");\n"
            "}\n"
            "function aurenSpoken(text) {\n"
            "  const clean = aurenSanitized(text);\n"
            "  return clean !== \"\" && !aurenBracketMark.test(clean) && !aurenNoiseMarks.has(clean.toLowerCase());\n"
            "}\n";
        return text;
    }();
    return prelude;
}

const std::string& WebExtractionScript::pageFunctions() {
    static const std::string functions = UTF8::replacingIllFormed(WebEmbeddedScripts::pageFunctionBytes());
    return functions;
}

const std::string& WebExtractionScript::mainBody() {
    static const std::string body = UTF8::replacingIllFormed(WebEmbeddedScripts::mainBodyBytes());
    return body;
}

const std::string& WebExtractionScript::extractionScript() {
    // The main body comes last because the prelude's constants cannot be used before their lines
    // have run. The line feeds keep a closing line comment in one part from swallowing the start
    // of the next.
    static const std::string script =
        readabilitySource() + "\n" + spokenPredicate() + "\n" + pageFunctions() + "\n" + mainBody();
    return script;
}

void fromJSON(const JSONReader& reader, WebExtractionScript::RawBlock& value) {
    value.level = reader.required<std::int64_t>("level");
    value.text = reader.required<std::string>("text");
}

void fromJSON(const JSONReader& reader, WebExtractionScript::Payload& value) {
    value.found = reader.required<bool>("found");
    value.url = reader.optional<std::string>("url");
    value.refresh = reader.optional<double>("refresh");
    value.error = reader.optional<std::string>("error");
    value.title = reader.optional<std::string>("title");
    value.byline = reader.optional<std::string>("byline");
    value.siteName = reader.optional<std::string>("siteName");
    value.lang = reader.optional<std::string>("lang");
    // Each element is read by the overload above, so one block without a level or text fails the
    // whole payload.
    value.blocks = reader.optional<std::vector<WebExtractionScript::RawBlock>>("blocks");
}

WebExtractionScript::Payload WebExtractionScript::decodePayload(std::string_view text) {
    const nlohmann::json document = AurenJSON::parse(text);
    return JSONReader(document).decode<Payload>();
}

}  // namespace auren
