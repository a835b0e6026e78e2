// Random parts through the DOCX and ODT readers: each input is the
// word/document.xml of a DOCX file and the content.xml of an ODT file, read
// as they are unpacked, nested however deep. None may crash, exhaust the
// stack or throw anything but a refusal; every paragraph read is UTF-8 with
// no line break in it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "AurenContent/RichText/RichTextReader.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "Support/OfficeZip.hpp"

namespace {

// A folder of this process's own for the archives, gone at exit.
const std::filesystem::path& fuzzFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() /
                                     ("office-document-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(fuzzFolder(), ignored);
        });
        return made;
    }();
    return folder;
}

void readThrough(const std::filesystem::path& url, auren::RichTextReader::DocumentType type) {
    using namespace auren;
    // Bounds small enough that a run stays quick, large enough to be passed.
    const RichTextReader::ImportRequest request{
        .url = url, .type = type, .entryLimit = 1 << 20, .textLimit = 256 << 10, .paragraphLimit = 4'096};
    ReadableDocument document;
    try {
        document = RichTextReader::document(request, SystemEnv::host());
    } catch (const AurenError&) {
        return;  // refused with a sentence
    }
    for (const ReadableDocument::Section& section : document.sections) {
        for (const std::string& paragraph : section.paragraphs) {
            if (!UTF8::isValid(paragraph) || paragraph.find('\n') != std::string::npos) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using auren::RichTextReader::DocumentType;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path docx = fuzzFolder() / "input.docx";
    auren::testsupport::writeZip(docx, {{"word/document.xml", bytes}});
    readThrough(docx, DocumentType::officeOpenXML);
    const std::filesystem::path odt = fuzzFolder() / "input.odt";
    auren::testsupport::writeZip(odt, {{"content.xml", bytes}});
    readThrough(odt, DocumentType::openDocument);
    return 0;
}
