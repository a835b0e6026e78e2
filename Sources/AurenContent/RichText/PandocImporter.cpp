/*
 * Turns the JSON tree pandoc prints into styled text, and runs pandoc on an RTF file to get that
 * tree. rtfd checks its folder and hands the inner file to rtf, which runs the converter and
 * passes its output to fromJSON. There PandocWalk goes through the blocks in document order and
 * appends paragraphs to one StyledText, while the inline helpers flatten each block's text. A node
 * of an unexpected shape counts as empty, so an odd tree loses text but does not end the import;
 * output without blocks is refused.
 */
#include "AurenContent/RichText/PandocImporter.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "AurenContent/RichText/ConverterPrograms.hpp"
#include "AurenContent/RichText/ListNumbers.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Process/ChildRun.hpp"

namespace auren::PandocImporter {

namespace {

using nlohmann::json;

// The empty value is static because a reference is returned, and one to a local would dangle. find
// gives end() on a value that is not an object, so callers need no check first.
const json& pandocContent(const json& node) {
    static const json none;
    const auto found = node.find("c");
    return found == node.end() ? none : *found;
}

// An empty name equals none of the names callers compare with, so nulls, arrays and untagged nodes
// fall through their branches.
std::string pandocType(const json& node) {
    if (!node.is_object()) return {};
    const auto found = node.find("t");
    return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Null for a bad index or a value that is no array lets calls be chained without checks between
// them.
const json& pandocAt(const json& array, std::size_t index) {
    static const json none;
    return array.is_array() && index < array.size() ? array[index] : none;
}

std::string pandocInlines(const json& inlines);

// Recurses with pandocInlines through the wrapping nodes down to the text leaves; emphasis and the
// like leave no trace in the result.
std::string pandocInline(const json& node) {
    const std::string type = pandocType(node);
    const json& content = pandocContent(node);
    if (type == "Str") return content.is_string() ? content.get<std::string>() : std::string();
    if (type == "Space" || type == "SoftBreak") return " ";
    if (type == "LineBreak") return "\n";
    if (type == "Emph" || type == "Underline" || type == "Strong" || type == "Strikeout" || type == "Superscript" ||
        type == "Subscript" || type == "SmallCaps") {
        return pandocInlines(content);
    }
    if (type == "Quoted") {
        // Pandoc states the quotation as a node without its marks, so they are put back here; any
        // kind but SingleQuote gets double ones.
        const bool single = pandocType(pandocAt(content, 0)) == "SingleQuote";
        return (single ? "\u2018" : "\u201C") + pandocInlines(pandocAt(content, 1)) + (single ? "\u2019" : "\u201D");
    }
    // Element 0 holds the citations or attributes and element 1 the visible inlines; a link's
    // target, in element 2, is not read.
    if (type == "Cite" || type == "Span" || type == "Link") return pandocInlines(pandocAt(content, 1));
    if (type == "Code" || type == "Math") {
        const json& text = pandocAt(content, 1);
        return text.is_string() ? text.get<std::string>() : std::string();
    }
    return {};  // images, notes, raw text
}

std::string pandocInlines(const json& inlines) {
    std::string text;
    if (!inlines.is_array()) return text;
    for (const json& node : inlines) text += pandocInline(node);
    return text;
}

// The attributes are pandoc's triple of start, style and delimiter. Unknown styles fall back to
// decimal and unknown delimiters to a period: number 4 gives "(4)" with TwoParens and "4." with no
// delimiter at all.
std::string orderedMarker(std::int64_t number, const json& attributes) {
    using ListNumbers::Style;
    const std::string style = pandocType(pandocAt(attributes, 1));
    const std::string delimiter = pandocType(pandocAt(attributes, 2));
    Style format = Style::decimal;
    if (style == "LowerAlpha") format = Style::lowerLetter;
    if (style == "UpperAlpha") format = Style::upperLetter;
    if (style == "LowerRoman") format = Style::lowerRoman;
    if (style == "UpperRoman") format = Style::upperRoman;
    const std::string digits = ListNumbers::formatted(number, format);
    if (delimiter == "OneParen") return digits + ")";
    if (delimiter == "TwoParens") return "(" + digits + ")";
    return digits + ".";
}

// The walk of pandoc's blocks. Inside a list item the first paragraph takes
// the item's marker and the later ones none.
struct PandocWalk {
    StyledText& text;

    struct Item {
        bool inList = false;
        std::optional<std::string> pending{};
    };

    // Moves the pending marker into the first paragraph; later ones in the item get an empty
    // marker, not an absent one, so the reader still sees them as listed. Runs carry no point
    // size, which leaves the reader no body size to guess headings from.
    void paragraph(std::string content, std::int64_t level, Item& item) {
        StyledText::Paragraph paragraph;
        paragraph.headerLevel = level;
        if (item.inList) {
            paragraph.listMarker = item.pending.value_or("");
            item.pending.reset();
        }
        paragraph.runs.push_back({.text = std::move(content)});
        text.paragraphs.push_back(std::move(paragraph));
    }

    void blocks(const json& list, Item& item) {
        if (!list.is_array()) return;
        for (const json& node : list) block(node, item);
    }

    void items(const json& list, const std::function<std::string(std::size_t)>& marker) {
        if (!list.is_array()) return;
        for (std::size_t index = 0; index < list.size(); ++index) {
            // Each entry gets an Item of its own, so a nested list neither uses up nor inherits
            // the outer marker: an entry that opens with a list keeps its marker for its first own
            // paragraph.
            Item item{.inList = true, .pending = marker(index)};
            blocks(list[index], item);
        }
    }

    // Blocks anywhere below a node (table cells, captions, figures).
    void nested(const json& node, Item& item) {
        // Tables and figures are left out here because their content is searched by the loop below
        // in any case.
        if (node.is_object() && node.contains("t") && node.contains("c") && pandocType(node) != "Table" &&
            pandocType(node) != "Figure") {
            static const std::set<std::string> blockTypes = {"Para", "Plain", "Header", "BulletList", "OrderedList",
                                                             "BlockQuote", "Div", "LineBlock", "CodeBlock",
                                                             "DefinitionList"};
            // The search stops at a known block, since block() walks what is inside it; going on
            // would add its text twice.
            if (blockTypes.count(pandocType(node)) != 0) {
                block(node, item);
                return;
            }
        }
        if (node.is_array() || node.is_object()) {
            // Iterating an object yields its values, and strings or numbers end the descent.
            for (const json& child : node) nested(child, item);
        }
    }

    void block(const json& node, Item& item) {
        const std::string type = pandocType(node);
        const json& content = pandocContent(node);
        if (type == "Para" || type == "Plain") {
            paragraph(pandocInlines(content), 0, item);
        } else if (type == "Header") {
            // A header's content is level, attributes, inlines; a level that is not an integer
            // counts as 1.
            const json& level = pandocAt(content, 0);
            paragraph(pandocInlines(pandocAt(content, 2)), level.is_number_integer() ? level.get<std::int64_t>() : 1,
                      item);
        } else if (type == "BulletList") {
            items(content, [](std::size_t) { return std::string("\u2022"); });
        } else if (type == "OrderedList") {
            const json& attributes = pandocAt(content, 0);
            const json& start = pandocAt(attributes, 0);
            const std::int64_t first = start.is_number_integer() ? start.get<std::int64_t>() : 1;
            // The marker counts on from the list's start: with a start of 5, the entry at index 2
            // is numbered 7. Capturing by reference holds because items() calls this before it
            // returns.
            items(pandocAt(content, 1), [&](std::size_t index) {
                return orderedMarker(first + static_cast<std::int64_t>(index), attributes);
            });
        } else if (type == "BlockQuote") {
            blocks(content, item);
        } else if (type == "Div") {
            blocks(pandocAt(content, 1), item);
        } else if (type == "LineBlock") {
            if (content.is_array()) {
                for (const json& line : content) paragraph(pandocInlines(line), 0, item);
            }
        } else if (type == "CodeBlock") {
            const json& code = pandocAt(content, 1);
            if (code.is_string()) paragraph(code.get<std::string>(), 0, item);
        } else if (type == "DefinitionList") {
            if (!content.is_array()) return;
            // Each entry pairs a term's inlines with a list of definitions, themselves lists of
            // blocks. Inside a list item the first term takes the marker.
            for (const json& entry : content) {
                paragraph(pandocInlines(pandocAt(entry, 0)), 0, item);
                const json& definitions = pandocAt(entry, 1);
                if (definitions.is_array()) {
                    for (const json& definition : definitions) blocks(definition, item);
                }
            }
        } else if (type == "Table" || type == "Figure") {
            nested(content, item);
        }
    }
};

// Reads strings and inlines, or a list of them joined by commas; other kinds of value, and text
// that comes out empty, give nothing.
std::optional<std::string> metaText(const json& meta, const char* key) {
    const auto found = meta.find(key);
    if (found == meta.end()) return std::nullopt;
    const auto text = [](const json& value) -> std::string {
        const std::string type = pandocType(value);
        if (type == "MetaString") return pandocContent(value).is_string() ? pandocContent(value).get<std::string>() : "";
        if (type == "MetaInlines") return pandocInlines(pandocContent(value));
        return {};
    };
    std::string joined;
    if (pandocType(*found) == "MetaList" && pandocContent(*found).is_array()) {
        for (const json& entry : pandocContent(*found)) {
            const std::string piece = text(entry);
            // Skipping empty pieces before the separator is added keeps stray commas out: "A", ""
            // and "B" give "A, B".
            if (piece.empty()) continue;
            if (!joined.empty()) joined += ", ";
            joined += piece;
        }
    } else {
        joined = text(*found);
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

}  // namespace

StyledText fromJSON(const std::string& bytes) {
    // With exceptions off, malformed input gives a discarded value, which is no object and so
    // meets the same refusal as a document without blocks.
    const json document = json::parse(bytes, nullptr, false);
    if (!document.is_object() || !document.contains("blocks")) {
        throw AurenError::invalidInput("pandoc's output could not be read.");
    }
    StyledText text;
    if (const auto meta = document.find("meta"); meta != document.end() && meta->is_object()) {
        text.title = metaText(*meta, "title");
        text.author = metaText(*meta, "author");
    }
    PandocWalk walk{text};
    PandocWalk::Item outside;
    // Indexing a const object requires the key to exist, which the check above ensures.
    walk.blocks(document["blocks"], outside);
    return text;
}

StyledText rtf(const RichTextReader::ImportRequest& request, const SystemEnv& env) {
    struct stat info {};
    if (::stat(request.url.c_str(), &info) != 0) throw AurenError::invalidInput(systemReason(errno) + ".");
    if (!S_ISREG(info.st_mode)) throw AurenError::invalidInput("It is not a regular file.");
    const std::filesystem::path pandoc = ConverterPrograms::find(
        "pandoc", request.environment, "The program pandoc, which reads RTF documents, is not installed.");
    const ChildRun::Result result =
        ChildRun::run({.executable = pandoc,
                       .arguments = {"--sandbox", "--from=rtf", "--to=json", std::filesystem::absolute(request.url).string()},
                       .timeLimit = request.conversionLimit},
                      env);
    // The limits are asked about before the exit status, so that a run that passed one is reported
    // by that limit.
    if (result.timedOut) {
        throw AurenError::invalidInput("pandoc did not finish within " +
                                       ConverterPrograms::limitText(request.conversionLimit) + ".");
    }
    if (result.outputTooLarge) throw AurenError::invalidInput("pandoc's output is larger than 256 MiB.");
    if (result.status != 0) {
        throw AurenError::invalidInput(
            result.firstErrorLine().value_or("pandoc failed with exit status " + std::to_string(result.status) + "."));
    }
    return fromJSON(result.output);
}

StyledText rtfd(const RichTextReader::ImportRequest& request, const SystemEnv& env) {
    struct stat info {};
    if (::stat(request.url.c_str(), &info) != 0) throw AurenError::invalidInput(systemReason(errno) + ".");
    if (!S_ISDIR(info.st_mode)) throw AurenError::invalidInput("It is not an RTFD folder.");
    // The copy keeps the environment and time limit; only the path changes.
    RichTextReader::ImportRequest inner = request;
    inner.url = request.url / "TXT.rtf";
    struct stat text {};
    // lstat does not follow links, so a TXT.rtf that is a symbolic link is refused, though the
    // folder itself may be reached through one.
    if (::lstat(inner.url.c_str(), &text) != 0 || !S_ISREG(text.st_mode)) {
        throw AurenError::invalidInput("The folder holds no TXT.rtf.");
    }
    return rtf(inner, env);
}

}  // namespace auren::PandocImporter
