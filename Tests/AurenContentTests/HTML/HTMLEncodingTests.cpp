/*
 * How a page's bytes become text is checked in three stages: finding a declared charset in the
 * markup, pulling a label out of a content value, and decoding the whole page. The helper declared
 * turns the prescan's answer into a comparable name, and bytes builds input that a string literal
 * cannot carry. The decoding cases then show how a byte order mark, a declaration, UTF-8 and
 * windows-1252 take precedence over each other.
 */
#include "AurenContent/HTML/HTMLEncoding.hpp"

#include <gtest/gtest.h>

#include "AurenContent/HTML/CharsetPrescan.hpp"

namespace auren {
namespace HTMLEncodingTests {

using namespace HTMLReader;

// Needed for UTF-16 input: a std::string made from a plain literal would end at the first zero
// byte.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) text += static_cast<char>(value);
    return text;
}

// For encodings other than the two built-in kinds this returns the converter's name, not the label
// in the page, so expectations must be converter names too.
std::optional<std::string> declared(const std::string& page) {
    const std::optional<HTMLEncoding> found = CharsetPrescan(page).encoding();
    if (!found) return std::nullopt;
    switch (found->kind) {
        case HTMLEncoding::Kind::utf8: return "utf-8";
        case HTMLEncoding::Kind::windows1252: return "windows-1252";
        case HTMLEncoding::Kind::converter: return found->converter;
    }
    return std::nullopt;
}

TEST(HTMLEncoding, ThePrescanFindsTheDeclaredCharsetAsTheStandardReadsIt) {
    // Taken from encoding() rather than written out, so the cases do not depend on how the
    // converter behind a label is called.
    const std::optional<std::string> shiftJIS = encoding("Shift_JIS")->converter;
    const std::optional<std::string> koi8 = encoding("koi8-r")->converter;
    // 1100 bytes push the meta past the first 1024, the stretch in which the HTML standard looks
    // for a declaration.
    const std::string filler(1100, 'x');
    // A utf-16 label means utf-8, because a meta that can be read byte by byte cannot be in
    // UTF-16. A charset inside content counts only beside http-equiv content-type, in either
    // order. The charset attribute beats content, and the first of two equal attributes wins.
    // Script text, comments and everything after plaintext are passed over.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"<meta charset=\"iso-8859-1\">", "windows-1252"},
        {"<META CHARSET=US-ASCII>", "windows-1252"},
        {"<meta charset=utf-16>", "utf-8"},
        {"<meta charset='UTF-16BE'>", "utf-8"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">", shiftJIS},
        {"<meta content=\"text/html; charset=Shift_JIS\" http-equiv=\"content-type\">", shiftJIS},
        {"<meta content=\"text/html; charset=Shift_JIS\">", std::nullopt},
        {"<meta content=\"text/html; charset = 'koi8-r' \" http-equiv=content-type>", koi8},
        {"<meta charset=\"utf-8\" charset=\"koi8-r\">", "utf-8"},
        {"<meta charset=koi8-r content=\"charset=utf-8\" http-equiv=content-type>", koi8},
        {"<script><meta charset=koi8-r></script>", std::nullopt},
        {"<script>x</SCRIPT ><meta charset=koi8-r>", koi8},
        {"<!-- <meta charset=koi8-r> --><p>", std::nullopt},
        {"<!--><meta charset=koi8-r>", koi8},  // a comment of five bytes
        {"<!-- never closed <meta charset=koi8-r>", std::nullopt},
        {"<plaintext><meta charset=koi8-r>", std::nullopt},
        {"<title>a</title><meta charset=koi8-r>", koi8},
        {"<!DOCTYPE html><?x?></p><meta charset=koi8-r>", koi8},
        {"<p class=\"a>b\"><meta charset=koi8-r>", koi8},
        {"<meta charset=no-such-charset>", std::nullopt},
        {filler + "<meta charset=koi8-r>", std::nullopt},
        {"<meta charset=", std::nullopt},
    };
    for (const auto& [page, expected] : cases) EXPECT_EQ(declared(page), expected) << page;
}

TEST(HTMLEncoding, ALabelInsideAContentValueIsFoundAfterCharsetAndAnEqualsSign) {
    // In the third row "charsetx" has no equals sign after the word, so the search goes on, and
    // the unquoted value ends at the semicolon: "a". A quote that never closes yields no label.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"text/html; charset=utf-8", "utf-8"},
        {"charset =\t\"koi8-r\"", "koi8-r"},
        {"charsetx; charset=a;b", "a"},
        {"charset='unclosed", std::nullopt},
        {"charset=", std::nullopt},
        {"text/html", std::nullopt},
    };
    for (const auto& [content, expected] : cases) EXPECT_EQ(CharsetPrescan::charset(content), expected) << content;
}

TEST(HTMLEncoding, TheMarkThenTheDeclarationThenUTF8ThenWindows1252DecideTheText) {
    // A declared utf-8 is final: the stray 0xFF becomes U+FFFD and the page is not retried as
    // windows-1252. Under an unknown label, valid UTF-8 such as C3 A9 is kept, while 81 E9 is not
    // valid and is read byte by byte as windows-1252.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF<meta charset=iso-8859-1>\xC3\xA9", "<meta charset=iso-8859-1>\xC3\xA9"},
        {bytes({0xFF, 0xFE, 0x3C, 0x00, 0x70, 0x00, 0x3E, 0x00}), "<p>"},
        {"<meta charset=iso-8859-1>\x93q\x94", "<meta charset=iso-8859-1>\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"<meta charset=utf-16>\xC3\xA9", "<meta charset=utf-16>\xC3\xA9"},
        {"<meta charset=utf-8>a\xFF", "<meta charset=utf-8>a\xEF\xBF\xBD"},
        {"<meta charset=no-such>\xC3\xA9", "<meta charset=no-such>\xC3\xA9"},
        {"<meta charset=no-such>\x81\xE9", "<meta charset=no-such>\xC2\x81\xC3\xA9"},
        {"<meta charset=koi8-r>\xE1", "<meta charset=koi8-r>\xD0\x90"},
        {"<meta charset=shift_jis>\x82\xA0", "<meta charset=shift_jis>\xE3\x81\x82"},
    };
    for (const auto& [page, text] : cases) EXPECT_EQ(decodeKeepingMark(page), text) << page;
    // 0x80 is the euro sign and 0x9F is U+0178. 0x8D has no character assigned and passes through
    // as U+008D instead of being lost.
    EXPECT_EQ(windows1252("\x80\x8D\x9F\xFF"), "\xE2\x82\xAC\xC2\x8D\xC5\xB8\xC3\xBF");
}

}  // namespace HTMLEncodingTests
}  // namespace auren
