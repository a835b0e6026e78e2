// Random pages through the markup preparation, the tag scanner, the inline
// style reader and the text decoders: none may read outside its bytes, loop
// without end or crash, and what the preparation gives back is UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenContent/HTML/HTMLPreparation.hpp"
#include "AurenContent/HTML/InlineStyle.hpp"
#include "AurenContent/HTML/TagScanner.hpp"
#include "AurenCore/Text/UTF8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace auren;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!UTF8::isValid(HTMLReader::prepared(bytes, "data-name"))) __builtin_trap();
    for (std::size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
        HTMLReader::TagScanner scanner(bytes, at);
        if (!scanner.tagName()) continue;
        std::size_t attributes = 0;
        while (scanner.attribute()) {
            if (++attributes > size) __builtin_trap();
        }
        if (scanner.cursor() < bytes.size() && bytes[scanner.cursor()] != '>') __builtin_trap();
        (void)scanner.endTag("script", at);
    }
    (void)HTMLReader::InlineStyle(bytes).hidesElement();
    (void)HTMLReader::InlineStyle::isDisplayValue(bytes);
    (void)DocumentText::decode(bytes);
    (void)DocumentText::decodeStrictly(bytes);
    return 0;
}
