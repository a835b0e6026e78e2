/*
 * Supplies the fixed vocabularies that the markup rewriter and the tree walker test element names
 * against. Each function returns a reference to a function-local static, so the set is built on
 * the first call, under the language's guarantee for concurrent first calls, and the reference
 * stays good until the program's static objects are destroyed. Matching is exact, so callers must
 * lower-case a name first. The sets overlap on purpose of lookup: one element can be replaced,
 * opaque and skipped at once, as `template` is.
 */
#include "AurenContent/HTML/HTMLNames.hpp"

namespace auren::HTMLReader {

const NameSet& knownToParser() {
    static const NameSet names{
        "a",       "abbr",     "acronym",  "address", "applet",   "area",     "b",        "base",     "basefont",
        "bdo",     "big",      "blockquote", "body",  "br",       "button",   "caption",  "center",   "cite",
        "code",    "col",      "colgroup", "dd",      "del",      "dfn",      "dir",      "div",      "dl",
        "dt",      "em",       "fieldset", "font",    "form",     "frame",    "frameset", "h1",       "h2",
        "h3",      "h4",       "h5",       "h6",      "head",     "hr",       "html",     "i",        "iframe",
        "img",     "input",    "ins",      "isindex", "kbd",      "label",    "legend",   "li",       "link",
        "map",     "menu",     "meta",     "noframes", "noscript", "object",  "ol",       "optgroup", "option",
        "p",       "param",    "pre",      "q",       "s",        "samp",     "script",   "select",   "small",
        "span",    "strike",   "strong",   "style",   "sub",      "sup",      "table",    "tbody",    "td",
        "textarea", "tfoot",   "th",       "thead",   "title",    "tr",       "tt",       "u",        "ul",
        "var",     "embed",    "nobr",     "wbr",     "marquee",  "blink",    "xmp",      "listing",  "plaintext",
        "layer",   "ilayer",   "spacer",   "bgsound", "keygen",   "rb",       "rbc",      "rp",       "rt",
        "rtc",     "ruby",     "multicol", "nolayer",
    };
    return names;
}

const NameSet& blockReplaced() {
    // `template` stands here and in `opaque`: outside other opaque elements it becomes a `div`,
    // and its inner elements become `span`s.
    static const NameSet names{"article", "aside",  "details", "dialog",  "figcaption", "figure",  "footer",  "header",
                               "hgroup",  "main",   "nav",     "search",  "section",    "summary", "template"};
    return names;
}

const NameSet& opaque() {
    static const NameSet names{"template", "svg", "math"};
    return names;
}

const NameSet& foreign() {
    static const NameSet names{"svg", "math"};
    return names;
}

const NameSet& voidElements() {
    // `source` and `track` are missing from `knownToParser`, so the rewriter has to write their
    // closing tag itself once they have become `span`s.
    static const NameSet names{"area", "base", "br",   "col",    "embed", "hr",  "img",
                               "input", "link", "meta", "source", "track", "wbr"};
    return names;
}

const NameSet& rawText() {
    static const NameSet names{"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"};
    return names;
}

const NameSet& skipped() {
    // `nav`, `video`, `canvas` and others here are unknown to the parser and reach the walker as a
    // `div` or `span`, so they are found only through the kept name, not the tag.
    static const NameSet names{"script", "style",  "noscript", "template", "nav",     "footer",  "aside",
                               "form",   "button", "svg",      "math",     "iframe",  "select",  "textarea",
                               "pre",    "xmp",    "listing",  "plaintext", "img",    "picture", "video",
                               "audio",  "canvas", "head",     "object",   "embed",   "datalist"};
    return names;
}

const NameSet& blocks() {
    // Headings, `td`, `th` and `menu` are absent because the walker tests for them separately; a
    // name added here also changes the spacing in `Walker::text`.
    static const NameSet names{"p",      "div",        "section", "article", "main",  "header",     "li",
                               "ul",     "ol",         "dl",      "dt",      "dd",    "blockquote", "figure",
                               "figcaption", "address", "table",  "thead",   "tbody", "tfoot",      "tr",
                               "caption", "hr",        "br",      "body",    "html",  "center",     "details",
                               "summary", "hgroup",    "search",  "dialog"};
    return names;
}

const NameSet& prescanRawText() {
    static const NameSet names{"script", "style",  "textarea", "title",   "noscript",
                               "xmp",    "iframe", "noembed",  "noframes"};
    return names;
}

}  // namespace auren::HTMLReader
