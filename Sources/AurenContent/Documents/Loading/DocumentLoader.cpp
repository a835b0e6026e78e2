#include "AurenContent/Documents/Loading/DocumentLoader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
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
#include "AurenCore/Text/UTF8.hpp"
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

constexpr std::size_t loaderReadChunk = 64 * 1024;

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
// opening's ReadingFileError passes as it is. The size the file has when it
// is opened is read straight into place; whatever a growing file adds goes
// through a small buffer.
std::string loaderContents(const std::string& path) {
    const UniqueFD file = ReadingFileIO::openRegularFile(path, true);
    struct stat status {};
    std::string bytes;
    if (::fstat(file.get(), &status) == 0 && status.st_size > 0) bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    std::array<char, loaderReadChunk> more;
    for (;;) {
        const bool inPlace = got < bytes.size();
        char* into = inPlace ? bytes.data() + got : more.data();
        const std::size_t room = inPlace ? bytes.size() - got : more.size();
        const ssize_t read = ::read(file.get(), into, room);
        if (read < 0) {
            if (errno == EINTR) continue;
            throw AurenError::io("Could not read " + path + ": " + systemReason(errno));
        }
        if (read == 0) break;
        if (!inPlace) {
            bytes.resize(got);
            bytes.append(more.data(), static_cast<std::size_t>(read));
        }
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

// The refusal of a file that is not text: for an extension of no kind the
// loader reads (an EPUB, a spreadsheet), the kinds it does read.
[[noreturn]] void loaderRefuseNotText(std::string_view name, std::string_view extension) {
    const bool textKind = extension.empty() || std::find(supportedExtensions.begin(), supportedExtensions.end(),
                                                         extension) != supportedExtensions.end();
    if (textKind) throw AurenError::invalidInput(std::string(name) + " is not UTF-8 text.");
    // The plain-text extensions are the "UTF-8 text" of the sentence.
    static_assert(supportedExtensions[0] == "txt" && supportedExtensions[1] == "text");
    std::string kinds;
    for (std::size_t index = 2; index < supportedExtensions.size(); ++index) {
        if (index > 2) kinds += index + 1 == supportedExtensions.size() ? " and " : ", ";
        kinds += '.';
        kinds += supportedExtensions[index];
    }
    throw AurenError::invalidInput(std::string(name) + " is not UTF-8 text, and Murmel reads no other kind of ." +
                                   std::string(extension) + " file. It reads UTF-8 text and " + kinds + " files.");
}

// The file's text: after a byte-order mark in its encoding (bad sequences
// repaired), else strictly UTF-8; line ends made line feeds.
std::string loaderText(const std::string& path, std::string_view name, std::string_view extension) {
    std::string bytes = loaderContents(path);
    if (std::optional<std::string> marked = DocumentText::decodeMarked(bytes))
        return DocumentText::withLFLineEndings(*marked);
    if (!UTF8::isValid(bytes)) loaderRefuseNotText(name, extension);
    // Most files are taken as they are, without a copy.
    if (bytes.find('\r') == std::string::npos) return bytes;
    return DocumentText::withLFLineEndings(bytes);
}

ReadableDocument loadedDocument(const std::string& path, std::string_view name, const SystemEnv& env,
                                std::stop_token stop) {
    const std::string extension = loaderExtension(name);
    for (const LoaderDispatch& entry : loaderDispatchTable) {
        if (entry.extension != extension) continue;
        switch (entry.format) {
            case LoadedFormat::markdown:
                return MarkdownReader::document(loaderText(path, name, extension));
            case LoadedFormat::html:
                return HTMLReader::document(loaderContents(path));
            case LoadedFormat::pdf:
                return PDFReader::document(path, stop);
            case LoadedFormat::richText:
                return RichTextReader::document(path, entry.type, env);
        }
    }
    return PlainTextReader::document(loaderText(path, name, extension));
}

}  // namespace

ReadableDocument load(const std::string& path, const SystemEnv& env, std::stop_token stop) {
    const std::string_view name = loaderFileName(path);
    struct stat status {};
    // Where stat fails, opening the file tells why.
    if (::stat(RawFilePath::system(path).c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode))
        throw AurenError::invalidInput(std::string(name) + " is not a document file.");
    ReadableDocument document;
    try {
        document = loadedDocument(path, name, env, std::move(stop));
    } catch (const std::bad_alloc&) {
        // What was held is let go on the way here: a sentence, not an abort.
        throw AurenError::invalidInput("There is not enough memory to read " + std::string(name) + ".");
    }
    if (document.sections.empty()) throw AurenError::invalidInput("No readable text found in " + std::string(name) + ".");
    return document;
}

}  // namespace auren::DocumentLoader
