#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONTokenizer.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

// The tokenizer must hand on exactly the events nlohmann's parser gives for
// every text it reads, and read nothing the parser refuses.
namespace auren {
namespace JSONTokenizerTests {

using nlohmann::json;

// One line an event; strings with their length, doubles by their bits, so
// that two logs are equal only when every value is.
std::string tokenLogText(std::string_view kind, std::string_view text) {
    return std::string(kind) + std::to_string(text.size()) + ":" + std::string(text) + "\n";
}

std::string tokenLogNumber(double value) {
    char bits[32];
    std::snprintf(bits, sizeof bits, "d%016llx\n", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return bits;
}

// The tokenizer's events, stopping after `limit` of them.
struct TokenLog {
    std::string log;
    std::size_t events = 0;
    std::size_t limit = static_cast<std::size_t>(-1);

    bool add(std::string line) {
        log += line;
        return ++events < limit;
    }
    bool null() { return add("n\n"); }
    bool boolean(bool value) { return add(value ? "t\n" : "f\n"); }
    bool integer(std::int64_t value) { return add("i" + std::to_string(value) + "\n"); }
    bool unsignedInteger(std::uint64_t value) { return add("u" + std::to_string(value) + "\n"); }
    bool number(double value) { return add(tokenLogNumber(value)); }
    bool string(std::string_view value) { return add(tokenLogText("s", value)); }
    bool key(std::string_view value) { return add(tokenLogText("k", value)); }
    bool startObject() { return add("{\n"); }
    bool endObject() { return add("}\n"); }
    bool startArray() { return add("[\n"); }
    bool endArray() { return add("]\n"); }
};

// The parser's events in the same form.
struct ParserLog {
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    TokenLog events;
    bool tiny = false;  // a number that is not zero read as zero or a subnormal

    bool null() { return events.null(); }
    bool boolean(bool value) { return events.boolean(value); }
    bool number_integer(number_integer_t value) { return events.integer(value); }
    bool number_unsigned(number_unsigned_t value) { return events.unsignedInteger(value); }
    bool number_float(number_float_t value, const string_t& token) {
        const std::string mantissa = token.substr(0, token.find_first_of("eE"));
        if (std::fabs(value) < std::numeric_limits<double>::min() && mantissa.find_first_of("123456789") != std::string::npos)
            tiny = true;
        return events.number(value);
    }
    bool string(string_t& value) { return events.string(value); }
    bool binary(binary_t&) { return events.add("b\n"); }
    bool start_object(std::size_t) { return events.startObject(); }
    bool key(string_t& value) { return events.key(value); }
    bool end_object() { return events.endObject(); }
    bool start_array(std::size_t) { return events.startArray(); }
    bool end_array() { return events.endArray(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

struct BothReadings {
    JSONTokenizer::Outcome outcome;
    std::string tokens;
    bool parsed;
    std::string parser;
    bool parsedTiny;
};

BothReadings readBoth(std::string_view text) {
    TokenLog tokens;
    const JSONTokenizer::Outcome outcome = JSONTokenizer::read(text, tokens);
    ParserLog parser;
    bool parsed = false;
    try {
        parsed = json::sax_parse(text.begin(), text.end(), &parser);
    } catch (const json::exception&) {
        parsed = false;
    }
    return {outcome, tokens.log, parsed, parser.events.log, parser.tiny};
}

std::string tokenizerPrintable(std::string_view text) {
    std::string shown;
    for (const char c : text.substr(0, 300)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

// The rule every text obeys: read only what the parser reads, to the same events.
void expectNoDifference(const BothReadings& both, std::string_view text) {
    if (both.outcome == JSONTokenizer::Outcome::read) {
        EXPECT_TRUE(both.parsed) << "read what the parser refuses: " << tokenizerPrintable(text);
        EXPECT_EQ(both.tokens, both.parser) << tokenizerPrintable(text);
    }
    EXPECT_NE(both.outcome, JSONTokenizer::Outcome::stopped) << tokenizerPrintable(text);
}

std::string tokenizerNested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JSONTokenizer, ReadsWhatTheParserReadsToTheSameEvents) {
    const std::vector<std::string> texts = {
        // every kind of value, at the top and nested
        "{}", "[]", "null", "true", "false", "\"\"", "0", " \t\r\n{ \"a\" : [ 1 , { } , [ ] ] } \n",
        "{\"a\":{\"b\":{\"c\":[null,true,false,\"x\"]}},\"d\":[[],[{}]]}",
        "\xEF\xBB\xBF{\"after\":\"a byte-order mark\"}",
        // numbers: unsigned, signed, beyond 64 bits, fractions and exponents
        "[0,-0,1,-1,7,-7,1234567890,9223372036854775807,9223372036854775808,-9223372036854775808]",
        "[18446744073709551615,18446744073709551616,-9223372036854775809,100000000000000000000000000000]",
        "[0.0,-0.0,1.5,-1.5,0.1,0.2,0.30000000000000004,1e5,1E5,1e+5,1e-5,1.5E-3,-2.5e+10,0e0,-0E-0]",
        "[1.7976931348623157e308,2.2250738585072014e-308,2.2250738585072011e-308,4.9e-324,1e-320,5e-324]",
        "[3.14159265358979323846264338327950288419716939937510582097494459230781640628620899862803482534211]",
        "[0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001]",
        "[9007199254740993,9007199254740993.0,1.00000000000000011102230246251565404236316680908203125]",
        "[123456789012345678901234567890e-10,1.2345678901234567e+100,72057594037927945.0,0.5e1]",
        // strings: escapes, code points written out and as escapes, pairs
        "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"\\u0000\",\"a\\u0000b\",\"\\u00e9\\u00C9\",\"\\u20AC\\uFFFF\\uFFFE\"]",
        "[\"\\uD83D\\uDC4D\",\"\\ud834\\udd1e\",\"\\uDBFF\\uDFFF\",\"x\\uD800\\uDC00y\",\"\\u0041\\u007f\\u0080\"]",
        "[\"caf\xC3\xA9\",\"\xE2\x82\xAC\",\"\xF0\x9F\x91\x8D\",\"\xF4\x8F\xBF\xBF\",\"\xEF\xBF\xBF\",\"\xED\x9F\xBF\"]",
        "[\"\xC2\x80\",\"\xDF\xBF\",\"\xE0\xA0\x80\",\"\xEE\x80\x80\",\"\xF0\x90\x80\x80\",\"\xF3\xBF\xBF\xBF\"]",
        "{\"k\\u00e9y\":\"with \\\"escapes\\\" and caf\xC3\xA9\",\"\\\\\":\"\\n\",\"\":\"\"}",
        "{\"a\":1,\"a\":2}",  // a key twice is the reader's business, not the tokenizer's
        "\"a string \x7F with delete\"",
        tokenizerNested(AurenJSON::maximumDepth),
        "{\"deep\":" + std::string(AurenJSON::maximumDepth - 1, '[') + std::string(AurenJSON::maximumDepth - 1, ']') +
            "}",
    };
    for (const auto& text : texts) {
        const BothReadings both = readBoth(text);
        EXPECT_EQ(both.outcome, JSONTokenizer::Outcome::read) << tokenizerPrintable(text);
        expectNoDifference(both, text);
    }
}

// Doubles written the ways writers write them: shortest digits, 17 digits,
// fixed with many places, with exponents; whole numbers near the limits of
// 53 and 64 bits; random bits and random decimals.
TEST(JSONTokenizer, ReadsNumbersToTheParsersValues) {
    std::mt19937_64 random(590);
    std::vector<std::string> numbers = {"9007199254740992", "9007199254740993", "9007199254740992.0",
                                        "9007199254740993.0", "9007199254740992e1", "1e22", "1e23", "1e-22",
                                        "1e-23", "9007199254740991e22", "9007199254740991e-22", "123e-22",
                                        "0.1e-21", "0.000000000000000000001", "1000000000000000000000.0",
                                        "4503599627370497.5", "2.5e-324", "2.4703282292062328e-324",
                                        "1.7976931348623158e308", "1.7976931348623157e308", "-0.0e5", "-0e-5",
                                        "9223372036854775807", "-9223372036854775807", "-9223372036854775808",
                                        "-9223372036854775809", "18446744073709551615", "18446744073709551616",
                                        "99999999999999999999", "0.99999999999999999999", "1234567890123456789",
                                        "12345678901234567890", "123456789012345678901", "00000"};
    numbers.pop_back();  // not JSON
    char text[64];
    for (int i = 0; i < 4000; ++i) {
        const double bits = std::bit_cast<double>(random());
        if (std::isfinite(bits)) {
            if (std::fabs(bits) < 1e22) {
                std::snprintf(text, sizeof text, "%.25f", bits);
                numbers.push_back(text);
            }
            std::snprintf(text, sizeof text, "%.17g", bits);
            numbers.push_back(text);
            std::snprintf(text, sizeof text, "%.6e", bits);
            numbers.push_back(text);
        }
        const double decimal = static_cast<double>(random() % 10'000'000) / std::pow(10.0, static_cast<double>(random() % 12));
        const auto [end, error] = std::to_chars(text, text + sizeof text, decimal);
        numbers.emplace_back(text, end);
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 24), decimal);
        numbers.push_back(text);
        std::snprintf(text, sizeof text, "%.15g", decimal * 3.7);
        numbers.push_back(text);
        numbers.push_back(std::to_string(static_cast<std::int64_t>(random())));
        numbers.push_back(std::to_string(random()));
    }
    std::string array = "[";
    for (const auto& number : numbers) {
        // The forms of C's formatting that are not JSON: "inf", "1.e5", "+1".
        if (number.find_first_of("in+") != std::string::npos) continue;
        array += number + ",";
        const BothReadings one = readBoth(number);
        ASSERT_EQ(one.outcome, JSONTokenizer::Outcome::read) << number;
        EXPECT_EQ(one.tokens, one.parser) << number;
    }
    array.back() = ']';
    const BothReadings all = readBoth(array);
    EXPECT_EQ(all.outcome, JSONTokenizer::Outcome::read);
    EXPECT_EQ(all.tokens, all.parser);
}

// Decimals of 16 to 19 digits scaled by at most 10^27, which are read
// without std::from_chars: random ones, the times writers write (sums of
// steps), and numbers exactly halfway between two doubles or one digit
// either side of that, where a value rounded twice goes wrong.
TEST(JSONTokenizer, ReadsLongDecimalsToTheParsersValues) {
    std::mt19937_64 random(20261219);
    std::vector<std::string> numbers = {"9007199254740993.0", "9007199254740995e0", "90071992547409925e-1",
                                        "1.00000000000000011102230246251565e0", "0.30000000000000004",
                                        "9999999999999999999e27", "1000000000000000000e-27", "1e-27", "1e27",
                                        "1234567890123456789e-27", "0.0000000000000000000000000001",
                                        "18014398509481985.0", "18014398509481983.0", "1.7976931348623157e27",
                                        // within half a 64-bit step of a point halfway between two
                                        // doubles, on the side away from the even one
                                        "6265749391392088672e7", "6364314681704045711e-16", "9517243419786437591e2",
                                        "3764862546695464878e2", "5139764760356645996e-6", "9607898349202864258e-6",
                                        "6147340311210159339e-23", "6147340311210157984e-23", "7412967846104678345e-7",
                                        "7125722934552122884e3", "7743754543731313085e-23", "6330613076396490097e-8"};
    char text[64];
    double at = 0;
    for (int i = 0; i < 3000; ++i) {
        at += 0.37;
        std::snprintf(text, sizeof text, "%.17g", at);
        numbers.push_back(text);
        // Halfway between the two doubles around an odd integer of 2^53 to
        // 2^54 (their step is 2), and beside it, written with a fraction.
        const std::uint64_t odd = (std::uint64_t{1} << 53) + 2 * (random() % (std::uint64_t{1} << 52)) + 1;
        for (const std::uint64_t near : {odd, odd - 1, odd + 1}) {
            numbers.push_back(std::to_string(near) + ".0");
            numbers.push_back(std::to_string(near) + "5e-1");
            numbers.push_back(std::to_string(near / 1000) + "." + std::to_string(1000 + near % 1000).substr(1));
        }
        // Random digits: 16 to 19 of them, the point anywhere, an exponent or not.
        const int digits = 16 + static_cast<int>(random() % 4);
        std::string mantissa = std::to_string(1 + random() % 9);
        while (static_cast<int>(mantissa.size()) < digits) mantissa += static_cast<char>('0' + random() % 10);
        const std::size_t point = random() % mantissa.size();
        std::string number = mantissa.substr(0, point + 1) + "." + mantissa.substr(point + 1);
        if (number.back() == '.') number += "0";
        if (random() % 2 == 0) number += "e" + std::to_string(static_cast<int>(random() % 41) - 20);
        numbers.push_back(number);
        numbers.push_back("-" + number);
    }
    for (const auto& number : numbers) {
        const BothReadings one = readBoth(number);
        ASSERT_EQ(one.outcome, JSONTokenizer::Outcome::read) << number;
        ASSERT_EQ(one.tokens, one.parser) << number;
    }
}

TEST(JSONTokenizer, DeclinesWhatTheParserRefuses) {
    const std::vector<std::string> texts = {
        // structure
        "", " ", "\n\t", "{", "[", "}", "]", "{]", "[}", "[1,]", "[,1]", "[1,,2]", "[1 2]", "{\"a\":1,}", "{,}",
        "{\"a\"}", "{\"a\" 1}", "{\"a\":}", "{1:2}", "{null:1}", "{\"a\":1 \"b\":2}", "{\"a\";1}", "[1]]", "[[1]",
        "[1] 2", "[1]x", "{} {}", "1 2", ":", ",", "{\"a\"::1}",
        // literals
        "tru", "nul", "fals", "True", "NULL", "nan", "NaN", "Infinity", "-Infinity", "truex", "nulll", "[t]",
        // numbers
        "01", "-01", "00", "-", "--1", "+1", "1.", ".5", "-.5", "1.e5", "1e", "1e+", "1e-", "1E+-1", "0x10", "1_0",
        "1e999", "-1e999", "1e309", "123456789e400", "[1.5.5]", "0.5e", "-e5", "1ee5",
        // strings
        "\"abc", "\"", "\"\\", "\"\\\"", "\"a\x01\"", "\"a\nb\"", "\"a\tb\"", "\"\x1F\"", "\"\\x\"", "\"\\a\"",
        "\"\\U0041\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\u\"", "\"\\uD800\"", "\"\\uD800x\"", "\"\\uD800\\u0041\"",
        "\"\\uD800\\uD800\"", "\"\\uDC00\"", "\"\\uDFFF\\uD800\"", "\"\\uD800\\\"", "\"\\uD800\\u\"", "'single'",
        // UTF-8 the parser refuses: overlong, surrogates, beyond U+10FFFF, cut short, stray bytes
        "\"\xC0\x80\"", "\"\xC1\xBF\"", "\"\xE0\x80\x80\"", "\"\xE0\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xED\xBF\xBF\"",
        "\"\xF0\x80\x80\x80\"", "\"\xF0\x8F\xBF\xBF\"", "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xFF\"",
        "\"\x80\"", "\"\xBF\"", "\"\xC3\x28\"", "\"\xC3\"", "\"\xE2\x82\"", "\"\xF0\x9F\x91\"", "\"\xE2\x28\xA1\"",
        "\"\xF0\x9F\x28\x8D\"", "\"\\u00e9\xC3\"", "[\"\xC3\",1]", "\xC3\xA9",
        // a byte-order mark that is not one, or two of them
        "\xEF\xBB{}", "\xEF{}", "\xEF\xBB\xBF\xEF\xBB\xBF{}", " \xEF\xBB\xBF{}", "\xEF\xBB\xBF",
        // a NUL where a value belongs
        std::string("\0", 1), std::string("[\0]", 3), std::string("{\"a\":\0}", 7), std::string("\"a\0\"", 4),
    };
    for (const auto& text : texts) {
        const BothReadings both = readBoth(text);
        EXPECT_FALSE(both.parsed) << "the parser reads " << tokenizerPrintable(text);
        EXPECT_EQ(both.outcome, JSONTokenizer::Outcome::declined) << tokenizerPrintable(text);
    }
}

TEST(JSONTokenizer, LeavesToTheParserWhatItDoesNotTake) {
    // The parser reads these; the tokenizer declines them and its caller
    // asks the parser.
    const std::vector<std::string> texts = {
        "1e-400", "[-2.5e-999]", "[0.0000001e-330]",            // read as zero by the parser
        std::string("{}\0", 3), std::string("[1]\0 garbage", 12),  // the parser stops at a NUL byte
        tokenizerNested(AurenJSON::maximumDepth + 1),             // deeper than any record nests
    };
    for (const auto& text : texts) {
        const BothReadings both = readBoth(text);
        EXPECT_TRUE(both.parsed) << tokenizerPrintable(text);
        EXPECT_EQ(both.outcome, JSONTokenizer::Outcome::declined) << tokenizerPrintable(text);
    }
}

TEST(JSONTokenizer, StopsWhereTheHandlerSays) {
    const std::string text = "{\"a\":[1,-2,3.5,\"x\\n\",true,null,{}],\"b\":{\"c\":false}}";
    ParserLog whole;
    ASSERT_TRUE(json::sax_parse(text, &whole));
    for (std::size_t limit = 1; limit < whole.events.events; ++limit) {
        TokenLog tokens;
        tokens.limit = limit;
        ParserLog parser;
        parser.events.limit = limit;
        EXPECT_EQ(JSONTokenizer::read(text, tokens), JSONTokenizer::Outcome::stopped) << limit;
        EXPECT_FALSE(json::sax_parse(text, &parser)) << limit;
        EXPECT_EQ(tokens.log, parser.events.log) << limit;
    }
}

// Texts with random damage: replaced, inserted and removed bytes, cuts and
// repeated pieces, from bytes that matter to JSON and UTF-8.
std::string tokenizerDamaged(std::string text, std::mt19937& random) {
    static const std::string bytes = std::string("{}[]\":,\\/u0123456789-+.eEbfnrtal \n\t\rxD8DCF") +
                                     std::string("\x00\x01\x1F\x7F\x80\xBF\xC0\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5\xFF", 16);
    const auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size)(random); };
    const std::size_t changes = 1 + pick(2);
    for (std::size_t n = 0; n < changes; ++n) {
        const std::size_t at = pick(text.size());
        const char byte = bytes[pick(bytes.size() - 1)];
        switch (pick(5)) {
            case 0:
            case 1:
                if (at < text.size()) text[at] = byte;
                break;
            case 2: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
            case 3:
                if (at < text.size()) text.erase(at, 1 + pick(3));
                break;
            case 4: text.resize(at); break;
            default: {
                const std::size_t from = pick(text.size());
                text.insert(at, text.substr(from, pick(12)));
                break;
            }
        }
    }
    return text;
}

TEST(JSONTokenizer, RandomlyDamagedTextsReadAsTheParserReadsThem) {
    Transcript transcript;
    transcript.id = "R1";
    transcript.createdAt = dateFromUnixSeconds(1'700'000'000);
    transcript.source = "/home/user/a \"b\"/meeting.wav";
    transcript.locale = "en-US";
    TranscriptSegment segment{.id = "s1", .start = 0.5, .end = 1.75, .text = "Caf\xC3\xA9 na\xC3\xAFve \xF0\x9F\x91\x8D"};
    segment.words = {TimedWord{"Caf\xC3\xA9", 0.5, 0.75, 0, 4, 0.93}, TimedWord{"na\xC3\xAFve", 1, 1.25, 5, 5, {}}};
    transcript.segments.push_back(segment);
    const std::vector<std::string> seeds = {
        AurenJSON::encode(transcript, true),
        AurenJSON::encode(transcript, false),
        json::parse(AurenJSON::encode(transcript, false)).dump(-1, ' ', true),  // every character beyond ASCII escaped
        "[0,-0,1.5e-3,-12345678901234567890,18446744073709551616,\"\\uD83D\\uDC4D\\u00e9\\n\",true,false,null,{}]",
    };
    std::mt19937 random(20250615);
    std::size_t read = 0;
    for (int round = 0; round < 10'000; ++round) {
        const std::string& seed = seeds[static_cast<std::size_t>(round) % seeds.size()];
        const std::string text = tokenizerDamaged(seed, random);
        const BothReadings both = readBoth(text);
        expectNoDifference(both, text);
        if (both.outcome == JSONTokenizer::Outcome::read) {
            ++read;
        } else if (both.parsed) {
            // Left to the parser: a NUL byte after the value, a number too
            // small for a double.
            EXPECT_TRUE(text.find('\0') != std::string::npos || both.parsedTiny)
                << "declined what the parser reads: " << tokenizerPrintable(text);
        }
    }
    EXPECT_GT(read, 500U) << "most damage that keeps the text JSON is read";
}

}  // namespace JSONTokenizerTests
}  // namespace auren
