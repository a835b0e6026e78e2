#pragma once

#include <array>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

// The one way a document file becomes a document read aloud: its reader
// chosen by the file's extension.
namespace auren::DocumentLoader {

// The extensions of the files a reading can be made of, lower-case, in the
// order the file chooser offers them (the plain-text ones first).
inline constexpr std::array<std::string_view, 12> supportedExtensions = {
    "txt", "text", "md", "markdown", "html", "htm", "pdf", "rtf", "rtfd", "docx", "doc", "odt",
};

// The document in the file at `path` (links followed), read by the reader
// its extension names, whatever its case: md and markdown as Markdown, html
// and htm as HTML, pdf as a PDF book, rtf, rtfd (a folder), docx, doc and odt
// as word-processor documents, and every other file (txt, text, none) as
// plain text. Markdown and plain text must carry a byte-order mark or be
// UTF-8. Throws AurenError::invalidInput "<name> is not a document file."
// for a pipe, socket or device (never opened), "<name> is not UTF-8 text."
// (for a file whose extension is none of supportedExtensions, such as an
// EPUB, the sentence goes on to list the kinds of document read),
// "No readable text found in <name>." for a document without sections;
// ReadingFileError when a Markdown, HTML or plain-text file cannot be opened
// as a regular file; the PDF and rich-text readers' errors as they throw
// them. <name> is the path's last component. `stop` ends a PDF's reading.
ReadableDocument load(const std::string& path, const SystemEnv& env, std::stop_token stop = {});

}  // namespace auren::DocumentLoader
