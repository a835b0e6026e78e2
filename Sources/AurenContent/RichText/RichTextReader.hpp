#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenContent/RichText/StyledText.hpp"
#include "AurenContent/RichText/TextBudget.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren::RichTextReader {

// The word-processor formats read aloud, by the file's extension: rtf, rtfd
// (a folder holding TXT.rtf), docx, doc and odt.
enum class DocumentType { rtf, rtfd, officeOpenXML, docFormat, openDocument };

// One import and what bounds it.
struct ImportRequest {
    std::filesystem::path url;
    DocumentType type = DocumentType::rtf;
    // Where the converters are found (PATH) and the private temporary folder
    // is made (XDG_CACHE_HOME, HOME).
    Environment environment = processEnvironment();
    // How long one converter (pandoc, soffice) may run before it is ended.
    std::chrono::milliseconds conversionLimit{60'000};
    // The most one entry of a DOCX or ODT archive may hold uncompressed.
    std::uint64_t entryLimit = std::uint64_t{256} << 20;
    // The most text (bytes of UTF-8) and paragraphs with text a DOCX or ODT
    // document may hold.
    std::uint64_t textLimit = TextBudget::Limits{}.text;
    std::uint64_t paragraphLimit = TextBudget::Limits{}.paragraphs;

    // The bounds the DOCX and ODT importers read under.
    TextBudget::Limits limits() const {
        return TextBudget::Limits{.entry = entryLimit, .text = textLimit, .paragraphs = paragraphLimit};
    }
};

// The most one archive entry holds by default, in MiB, as messages say it.
inline constexpr std::uint64_t defaultEntryLimitMiB = 256;

// A document file read aloud: imported as styled text by the type's importer,
// titled and signed by its properties, then made a document (below). Throws
// AurenError::invalidInput "Could not read <name>: <reason>" naming the file
// by its last path component when the file cannot be imported.
ReadableDocument document(const ImportRequest& request, const SystemEnv& env);
ReadableDocument document(const std::filesystem::path& url, DocumentType type, const SystemEnv& env);

// Styled text made a document: headings from the header levels, else guessed
// from the font sizes and weights against the body size (the size most text
// is set in); list items with their markers; the title given (when not
// blank), else the first section's heading when it is of level 1. Never
// fails.
ReadableDocument document(const StyledText& text, const std::optional<std::string>& title,
                          const std::optional<std::string>& author);

}  // namespace auren::RichTextReader
