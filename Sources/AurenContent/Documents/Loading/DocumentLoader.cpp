#include "AurenContent/Documents/Loading/DocumentLoader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenContent/HTML/HTMLDocument.hpp"
#include "AurenContent/Markdown/MarkdownReader.hpp"
#include "AurenContent/PDF/PDFReader.hpp"
#include "AurenContent/Reading/PlainTextReader.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/RichText/RichTextReader.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::DocumentLoader {

namespace {

// How the loader reads a file of each extension.
enum class LoadedFormat { markdown, html, pdf, richText };

struct LoaderDispatch {
    std::string_view extension;
    LoadedFormat format;
    RichTextReader::DocumentType type = RichTextReader::DocumentType::rtf;
};

// Tried in order; anything else is plain text.
constexpr std::array<LoaderDispatch, 10> loaderDispatchTable = {{
    {"md", LoadedFormat::markdown},
    {"markdown", LoadedFormat::markdown},
    {"html", LoadedFormat::html},
    {"htm", LoadedFormat::html},
    {"pdf", LoadedFormat::pdf},
    {"rtf", LoadedFormat::richText, RichTextReader::DocumentType::rtf},
    {"rtfd", LoadedFormat::richText, RichTextReader::DocumentType::rtfd},
    {"docx", LoadedFormat::richText, RichTextReader::DocumentType::officeOpenXML},
    {"doc", LoadedFormat::richText, RichTextReader::DocumentType::docFormat},
    {"odt", LoadedFormat::richText, RichTextReader::DocumentType::openDocument},
}};

constexpr std::size_t loaderReadChunk = 1 << 20;

// The path's last component, trailing slashes aside.
std::string_view loaderFileName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// What follows the name's last dot, lower-cased; none for a name that only
// starts with one.
std::string loaderExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return Unicode::lowercased(name.substr(dot + 1));
}

// Every byte of the file, opened as a regular file (links followed); the
// opening's ReadingFileError passes as it is.
std::string loaderContents(const std::string& path) {
    const UniqueFD file = ReadingFileIO::openRegularFile(path, true);
    std::string bytes;
    struct stat status {};
    if (::fstat(file.get(), &status) == 0 && status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    for (;;) {
        if (bytes.size() - got < loaderReadChunk) bytes.resize(std::max(bytes.capacity(), got + loaderReadChunk));
        const ssize_t read = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (read < 0) {
            if (errno == EINTR) continue;
            throw AurenError::io("Could not read " + path + ": " + systemReason(errno));
        }
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

// The file's text: after a byte-order mark in its encoding (bad sequences
// repaired), else strictly UTF-8; line ends made line feeds.
std::string loaderText(const std::string& path, std::string_view name) {
    std::optional<std::string> text = DocumentText::decode(loaderContents(path));
    if (!text) throw AurenError::invalidInput(std::string(name) + " is not UTF-8 text.");
    return std::move(*text);
}

ReadableDocument loadedDocument(const std::string& path, std::string_view name, const SystemEnv& env,
                                std::stop_token stop) {
    const std::string extension = loaderExtension(name);
    for (const LoaderDispatch& entry : loaderDispatchTable) {
        if (entry.extension != extension) continue;
        switch (entry.format) {
            case LoadedFormat::markdown:
                return MarkdownReader::document(loaderText(path, name));
            case LoadedFormat::html:
                return HTMLReader::document(loaderContents(path));
            case LoadedFormat::pdf:
                return PDFReader::document(path, stop);
            case LoadedFormat::richText:
                return RichTextReader::document(path, entry.type, env);
        }
    }
    return PlainTextReader::document(loaderText(path, name));
}

}  // namespace

ReadableDocument load(const std::string& path, const SystemEnv& env, std::stop_token stop) {
    const std::string_view name = loaderFileName(path);
    struct stat status {};
    // Where stat fails, opening the file tells why.
    if (::stat(RawFilePath::system(path).c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode))
        throw AurenError::invalidInput(std::string(name) + " is not a document file.");
    ReadableDocument document = loadedDocument(path, name, env, std::move(stop));
    if (document.sections.empty()) throw AurenError::invalidInput("No readable text found in " + std::string(name) + ".");
    return document;
}

}  // namespace auren::DocumentLoader
