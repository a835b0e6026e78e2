#pragma once

#include <string_view>

#include "AurenContent/Reading/ReadableDocument.hpp"

namespace auren::HTMLReader {

// An HTML file's bytes as a document read aloud: decoded (mark, declared
// charset, UTF-8, windows-1252), its markup prepared, parsed by libxml2's
// forgiving parser (again inside <html><body> when that fails), walked (only
// its main content when it marks one with `main` or the role "main", so that
// a saved page's banners and site header are not read), and titled by its
// first top-level heading, else its `title`. Never fails: a page the parser
// refuses twice gives a document without sections.
ReadableDocument document(std::string_view bytes);

}  // namespace auren::HTMLReader
