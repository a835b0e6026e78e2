#pragma once

#include <string>
#include <unordered_set>

// The element names the HTML reader sorts tags by, in lower case, each set
// made once on first use.
namespace auren::HTMLReader {

using NameSet = std::unordered_set<std::string>;

// The vocabulary of the HTML parser the reader hands pages to (112 names).
const NameSet& knownToParser();
// Newer block elements outside that vocabulary, read as a `div` (15).
const NameSet& blockReplaced();
// Elements whose content is no page text: every element inside is a `span`.
const NameSet& opaque();
// Foreign content, where "/>" closes any element.
const NameSet& foreign();
// Elements without content.
const NameSet& voidElements();
// Elements whose content is text, not markup.
const NameSet& rawText();
// Elements the walker leaves out with everything inside them (27).
const NameSet& skipped();
// Elements that break paragraphs (32).
const NameSet& blocks();
// Elements whose content the charset prescan skips (9: `rawText` and
// "noscript").
const NameSet& prescanRawText();

}  // namespace auren::HTMLReader
