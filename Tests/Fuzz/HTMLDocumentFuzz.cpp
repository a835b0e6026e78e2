// Random pages through the whole HTML reader: the decoding, the markup
// preparation, the parser and the walk, nested however deep. None may crash,
// exhaust the stack or loop without end, and every paragraph it reads is
// UTF-8 with no line break in it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "AurenContent/HTML/HTMLDocument.hpp"
#include "AurenCore/Text/UTF8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace auren;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ReadableDocument document = HTMLReader::document(bytes);
    for (const ReadableDocument::Section& section : document.sections) {
        for (const std::string& paragraph : section.paragraphs) {
            if (!UTF8::isValid(paragraph) || paragraph.find('\n') != std::string::npos) __builtin_trap();
        }
    }
    return 0;
}
