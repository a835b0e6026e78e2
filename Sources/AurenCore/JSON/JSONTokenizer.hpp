#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONByteWords.hpp"

namespace auren {

// What a handler of the tokenizer's events offers: one function an event,
// each returning false to stop reading. A string's or key's view lasts until
// the next event.
template <class H>
concept JSONTokenHandler = requires(H& handler, bool flag, std::int64_t integer, std::uint64_t unsignedInteger,
                                    double number, std::string_view text) {
    { handler.null() } -> std::same_as<bool>;
    { handler.boolean(flag) } -> std::same_as<bool>;
    { handler.integer(integer) } -> std::same_as<bool>;
    { handler.unsignedInteger(unsignedInteger) } -> std::same_as<bool>;
    { handler.number(number) } -> std::same_as<bool>;
    { handler.string(text) } -> std::same_as<bool>;
    { handler.key(text) } -> std::same_as<bool>;
    { handler.startObject() } -> std::same_as<bool>;
    { handler.endObject() } -> std::same_as<bool>;
    { handler.startArray() } -> std::same_as<bool>;
    { handler.endArray() } -> std::same_as<bool>;
};

// Reads JSON text into the events nlohmann's parser gives a SAX handler for
// the same text (sax_parse, strict, no comments): the same events in the same
// order with the same values, a number as an unsigned integer when it is a
// whole number of 64 bits without sign, fraction or exponent, as a signed one
// when it is such a number with a minus sign, else as the nearest double; a
// string with its escapes undone. What the parser refuses it declines. So does
// it some text the parser reads, which the caller then hands to the parser:
// a number beyond a double's range (the parser reads a tiny one as zero), a
// NUL byte after the value (where the parser stops reading), nesting deeper
// than AurenJSON::maximumDepth.
//
// The text is read in place: a string without escapes is a view of it.
class JSONTokenizer : private JSONByteWords {
public:
    enum class Outcome {
        read,      // every event handed on, and the text ends after the value
        stopped,   // the handler returned false
        declined,  // text this reader does not take; events before it may have been handed on
    };

    template <JSONTokenHandler Handler>
    static Outcome read(std::string_view text, Handler& handler) {
        Reading<Handler> reading(text, handler);
        return reading.run();
    }

private:
    // Bytes that end a plain run of a string: the quote, the backslash, a
    // control character and every byte of a character beyond ASCII.
    static constexpr std::array<bool, 256> stringStops = [] {
        std::array<bool, 256> stops{};
        for (std::size_t c = 0; c < 0x20; ++c) stops[c] = true;
        for (std::size_t c = 0x80; c < 256; ++c) stops[c] = true;
        stops['"'] = true;
        stops['\\'] = true;
        return stops;
    }();

    // White space by one test of a bit: space, line feed, carriage return, tab.
    static constexpr std::uint64_t spaceBits =
        (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\r') | (std::uint64_t{1} << '\t');
    static bool isSpace(char c) noexcept {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' && ((spaceBits >> byte) & 1U) != 0;
    }
    static bool isDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

    static std::size_t firstFlagged(std::uint64_t flags) noexcept {
        return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
    }

    // The value of eight digits, the first of them the lowest byte.
    static std::uint64_t eightDigitsValue(std::uint64_t bytes) noexcept {
        bytes = ((bytes & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
        bytes = ((bytes & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
        return ((bytes & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
    }

    // The flag (high bit) of each byte of the eight that is not a digit;
    // bytes above the first flagged one may be flagged wrongly.
    static std::uint64_t nonDigitBytes(std::uint64_t bytes) noexcept {
        const std::uint64_t offset = bytes ^ (eachByte * '0');  // a digit's byte becomes its value
        return ((offset + eachByte * 0x76) | offset) & highBits;
    }

    static constexpr std::uint64_t powersOfTen[] = {1,     10,     100,     1'000,     10'000,
                                                    100'000, 1'000'000, 10'000'000, 100'000'000};

    // Reads the digits from `p` on, moving `p` past them, into `value`
    // (times ten for each digit, plus the digit; beyond 64 bits it wraps,
    // which the caller tells by the number of digits). Eight bytes at a
    // time while there are eight to look at: the digits among them are
    // those below the first that is not one, shifted to the top of the word
    // so that the bytes below them count as leading zeros.
    static void readDigits(const char*& p, const char* end, std::uint64_t& value) noexcept {
        if constexpr (wordsAtATime) {
            while (end - p >= 8) {
                const std::uint64_t bytes = word(p);
                const std::uint64_t flags = nonDigitBytes(bytes);
                const std::size_t digits = flags == 0 ? 8 : firstFlagged(flags);
                if (digits == 0) return;
                value = value * powersOfTen[digits] + eightDigitsValue(bytes << (8 * (8 - digits)));
                p += digits;
                if (digits < 8) return;
            }
        }
        for (; p != end && isDigit(*p); ++p) value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    }

    // The first byte from `p` on that is not white space.
    static const char* afterSpace(const char* p, const char* end) noexcept {
        while (p != end && isSpace(*p)) {
            ++p;
            if constexpr (wordsAtATime) {
                // Indentation, eight spaces at a time.
                while (end - p >= 8) {
                    const std::uint64_t other = word(p) ^ (eachByte * ' ');
                    if (other != 0) {
                        p += static_cast<std::size_t>(std::countr_zero(other)) / 8;  // the first byte that differs
                        break;
                    }
                    p += 8;
                }
            }
        }
        return p;
    }

    // The first byte from `p` on that ends a plain run of a string.
    static const char* afterPlain(const char* p, const char* end) noexcept {
        if constexpr (wordsAtATime) {
            while (end - p >= 8) {
                const std::uint64_t stops = stringStopBytes(word(p));
                if (stops != 0) return p + firstFlagged(stops);
                p += 8;
            }
        }
        while (p != end && !stringStops[static_cast<unsigned char>(*p)]) ++p;
        return p;
    }

    // The length of the well-formed UTF-8 character at `p`, whose first byte
    // is above 0x7F, or 0: the parser's own check (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    static std::size_t characterLength(const char* p, const char* end) noexcept {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
        const unsigned char lead = byte(0);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (static_cast<std::size_t>(end - p) < length) return 0;
        if (byte(1) < low || byte(1) > high) return 0;
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
        }
        return length;
    }

    // The value of four hexadecimal digits at `p`, or -1.
    static int hexQuad(const char* p, const char* end) noexcept {
        if (end - p < 4) return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = p[i];
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return -1;
            }
            value = value * 16 + digit;
        }
        return value;
    }

    static void appendCodePoint(std::string& text, std::uint32_t codePoint) {
        if (codePoint < 0x80) {
            text.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            text.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }

    // `mantissa` times 10^scale (|scale| <= 27) as the nearest double, where
    // long double has a 64-bit significand (x87): the integer and the power
    // of ten are exact in it (5^27 < 2^64), so the product or quotient is
    // rounded once, to 64 bits. Rounding that to 53 bits gives the double
    // nearest the exact value, unless the 64-bit value lies exactly halfway
    // between two doubles (its 11 lowest bits 10000000000), where the exact
    // value may lie on either side: false then, and on other machines.
    static bool extendedQuotient(std::uint64_t mantissa, int scale, double& value) noexcept {
        if constexpr (std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::radix == 2 &&
                      wordsAtATime) {
            static constexpr std::array<long double, 28> powers = [] {
                std::array<long double, 28> table{};
                long double power = 1;
                for (auto& entry : table) {
                    entry = power;
                    power *= 10;
                }
                return table;
            }();
            long double exact = static_cast<long double>(mantissa);
            exact = scale >= 0 ? exact * powers[static_cast<std::size_t>(scale)]
                               : exact / powers[static_cast<std::size_t>(-scale)];
            std::uint64_t significand = 0;
            std::memcpy(&significand, &exact, sizeof significand);  // the 64 bits below sign and exponent
            if ((significand & 0x7FF) == 0x400) return false;
            value = static_cast<double>(exact);
            return true;
        } else {
            (void)mantissa;
            (void)scale;
            (void)value;
            return false;
        }
    }

    template <class Handler>
    class Reading {
    public:
        Reading(std::string_view text, Handler& handler)
            : p_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

        Outcome run() {
            if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;  // a byte-order mark
            while (true) {
                const Step value = readValue();
                if (value == Step::opened) continue;
                if (value == Step::stopped) return Outcome::stopped;
                if (value == Step::declined) return Outcome::declined;
                // What follows a value: closing brackets, then a comma and
                // the next value, or the end of the text.
                while (true) {
                    skipSpace();
                    if (depth_ == 0) return p_ == end_ ? Outcome::read : Outcome::declined;
                    if (p_ == end_) return Outcome::declined;
                    const bool inArray = isArray();
                    if (*p_ == ',') {
                        ++p_;
                        if (!inArray) {
                            const Outcome key = readKey();
                            if (key != Outcome::read) return key;
                        }
                        break;
                    }
                    if (*p_ != (inArray ? ']' : '}')) return Outcome::declined;
                    ++p_;
                    --depth_;
                    if (!(inArray ? handler_.endArray() : handler_.endObject())) return Outcome::stopped;
                }
            }
        }

    private:
        // What reading one value came to: a whole value, an object or array
        // opened (its first key read), or the end of the reading.
        enum class Step { value, opened, stopped, declined };

        static Step handed(bool handled) { return handled ? Step::value : Step::stopped; }

        void skipSpace() { p_ = afterSpace(p_, end_); }
        void skipPlain() { p_ = afterPlain(p_, end_); }

        bool isArray() const {
            const std::size_t level = depth_ - 1;
            return ((arrays_[level / 64] >> (level % 64)) & 1U) != 0;
        }

        bool enter(bool array) {
            if (depth_ >= AurenJSON::maximumDepth) return false;
            const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
            if (array) {
                arrays_[depth_ / 64] |= bit;
            } else {
                arrays_[depth_ / 64] &= ~bit;
            }
            ++depth_;
            return true;
        }

        // One value; an object or array is opened, or read whole when empty.
        Step readValue() {
            skipSpace();
            if (p_ == end_) return Step::declined;
            switch (*p_) {
                case '{': return open(false);
                case '[': return open(true);
                case '"': {
                    ++p_;
                    std::string_view text;
                    if (!readString(text)) return Step::declined;
                    return handed(handler_.string(text));
                }
                case 't':
                    if (!literal("true", 4)) return Step::declined;
                    return handed(handler_.boolean(true));
                case 'f':
                    if (!literal("false", 5)) return Step::declined;
                    return handed(handler_.boolean(false));
                case 'n':
                    if (!literal("null", 4)) return Step::declined;
                    return handed(handler_.null());
                default:
                    if (*p_ == '-' || isDigit(*p_)) return readNumber();
                    return Step::declined;
            }
        }

        // An object (with its first key) or an array opened, or read whole
        // when it is empty.
        Step open(bool array) {
            if (!enter(array)) return Step::declined;
            ++p_;
            if (!(array ? handler_.startArray() : handler_.startObject())) return Step::stopped;
            skipSpace();
            if (p_ != end_ && *p_ == (array ? ']' : '}')) {
                ++p_;
                --depth_;
                return handed(array ? handler_.endArray() : handler_.endObject());
            }
            if (array) return Step::opened;
            switch (readKey()) {
                case Outcome::read: return Step::opened;
                case Outcome::stopped: return Step::stopped;
                case Outcome::declined: return Step::declined;
            }
            return Step::declined;
        }

        bool literal(const char* word, std::size_t length) {
            if (static_cast<std::size_t>(end_ - p_) < length || std::memcmp(p_, word, length) != 0) return false;
            p_ += length;
            return true;
        }

        // A key and the colon after it.
        Outcome readKey() {
            skipSpace();
            if (p_ == end_ || *p_ != '"') return Outcome::declined;
            ++p_;
            std::string_view text;
            if (!readString(text)) return Outcome::declined;
            if (!handler_.key(text)) return Outcome::stopped;
            skipSpace();
            if (p_ == end_ || *p_ != ':') return Outcome::declined;
            ++p_;
            return Outcome::read;
        }

        // The rest of a string after its opening quote.
        bool readString(std::string_view& text) {
            const char* start = p_;
            while (true) {
                skipPlain();
                if (p_ == end_) return false;
                if (*p_ == '"') {
                    text = std::string_view(start, static_cast<std::size_t>(p_ - start));
                    ++p_;
                    return true;
                }
                if (*p_ == '\\') break;
                if (static_cast<unsigned char>(*p_) < 0x80) return false;  // a control character
                const std::size_t length = characterLength(p_, end_);
                if (length == 0) return false;
                p_ += length;
            }
            scratch_.assign(start, p_);
            while (true) {
                const char* run = p_;
                skipPlain();
                scratch_.append(run, p_);
                if (p_ == end_) return false;
                const char c = *p_;
                if (c == '"') {
                    ++p_;
                    text = scratch_;
                    return true;
                }
                if (c == '\\') {
                    if (!readEscape()) return false;
                    continue;
                }
                if (static_cast<unsigned char>(c) < 0x80) return false;
                const std::size_t length = characterLength(p_, end_);
                if (length == 0) return false;
                scratch_.append(p_, length);
                p_ += length;
            }
        }

        // One escape, its backslash at `p_`, undone into the scratch text.
        bool readEscape() {
            ++p_;
            if (p_ == end_) return false;
            const char c = *p_++;
            switch (c) {
                case '"': scratch_.push_back('"'); return true;
                case '\\': scratch_.push_back('\\'); return true;
                case '/': scratch_.push_back('/'); return true;
                case 'b': scratch_.push_back('\b'); return true;
                case 'f': scratch_.push_back('\f'); return true;
                case 'n': scratch_.push_back('\n'); return true;
                case 'r': scratch_.push_back('\r'); return true;
                case 't': scratch_.push_back('\t'); return true;
                case 'u': break;
                default: return false;
            }
            const int first = hexQuad(p_, end_);
            if (first < 0) return false;
            p_ += 4;
            auto codePoint = static_cast<std::uint32_t>(first);
            if (first >= 0xDC00 && first <= 0xDFFF) return false;  // a low surrogate first
            if (first >= 0xD800 && first <= 0xDBFF) {
                if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                const int second = hexQuad(p_ + 2, end_);
                if (second < 0xDC00 || second > 0xDFFF) return false;
                p_ += 6;
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
            }
            appendCodePoint(scratch_, codePoint);
            return true;
        }

        // A number: its grammar checked, then read as the parser reads it.
        // One of up to 19 significant digits is gathered into an integer;
        // that integer, when below 2^53, times or divided by a power of ten
        // up to 10^22 is the one correctly rounded product or quotient of
        // two exact doubles (Clinger's fast path); any such integer times or
        // divided by a power of ten up to 10^27 is read through long double
        // where that is exact enough (extendedQuotient). Any other number
        // goes to std::from_chars, correctly rounded as strtod is.
        Step readNumber() {
            const char* p = p_;
            const char* const start = p;
            const bool negative = *p == '-';
            if (negative) ++p;
            const char* const integer = p;
            if (p == end_ || !isDigit(*p)) return Step::declined;
            // Every digit, as one integer; it has wrapped when there are
            // more than 19 that matter, which are then not used.
            std::uint64_t mantissa = 0;
            if (*p == '0') {
                ++p;
            } else {
                readDigits(p, end_, mantissa);
            }
            const char* const integerEnd = p;
            const char* fraction = p;
            const char* fractionEnd = p;
            bool whole = true;
            if (p != end_ && *p == '.') {
                whole = false;
                fraction = ++p;
                if (p == end_ || !isDigit(*p)) return Step::declined;
                readDigits(p, end_, mantissa);
                fractionEnd = p;
            }
            int exponent = 0;
            bool exponentFits = true;
            if (p != end_ && (*p == 'e' || *p == 'E')) {
                whole = false;
                ++p;
                bool negativeExponent = false;
                if (p != end_ && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
                if (p == end_ || !isDigit(*p)) return Step::declined;
                while (p != end_ && isDigit(*p)) {
                    if (exponent < 100'000) {
                        exponent = exponent * 10 + (*p - '0');
                    } else {
                        exponentFits = false;
                    }
                    ++p;
                }
                if (negativeExponent) exponent = -exponent;
            }
            p_ = p;

            // How many of the digits matter: those after the leading zeros.
            const auto integerDigits = integerEnd - integer;
            const auto fractionDigits = fractionEnd - fraction;
            auto significant = integerDigits + fractionDigits;
            if (significant > 19) {
                const char* first = integer;
                while (first != integerEnd && *first == '0') ++first;
                if (first == integerEnd) {
                    first = fraction;
                    while (first != fractionEnd && *first == '0') ++first;
                    significant = fractionEnd - first;
                } else {
                    significant = (integerEnd - first) + fractionDigits;
                }
            }
            const bool gathered = significant <= 19;  // then the digits before those are zeros

            if (whole) {
                if (gathered) {
                    if (!negative) return handed(handler_.unsignedInteger(mantissa));
                    constexpr std::uint64_t lowest = std::uint64_t{1} << 63;  // the magnitude of INT64_MIN
                    if (mantissa < lowest) return handed(handler_.integer(-static_cast<std::int64_t>(mantissa)));
                    if (mantissa == lowest) return handed(handler_.integer(std::numeric_limits<std::int64_t>::min()));
                } else if (!negative) {
                    std::uint64_t value = 0;  // 20 digits may still fit
                    const auto [last, error] = std::from_chars(start, p, value);
                    if (error == std::errc{} && last == p) return handed(handler_.unsignedInteger(value));
                }
                // Beyond 64 bits the parser reads a whole number as a double.
            }
            constexpr std::uint64_t exactLimit = std::uint64_t{1} << 53;
            const long scale = static_cast<long>(exponent) - static_cast<long>(fractionDigits);
            if (gathered && exponentFits && mantissa <= exactLimit && scale >= -22 && scale <= 22) {
                static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
                double value = static_cast<double>(mantissa);
                value = scale >= 0 ? value * powers[scale] : value / powers[-scale];
                return handed(handler_.number(negative ? -value : value));
            }
            if (gathered && exponentFits && scale >= -27 && scale <= 27) {
                double value = 0;
                if (extendedQuotient(mantissa, static_cast<int>(scale), value))
                    return handed(handler_.number(negative ? -value : value));
            }
            double value = 0;
            const auto [last, error] = std::from_chars(start, p, value, std::chars_format::general);
            if (error != std::errc{} || last != p) return Step::declined;
            return handed(handler_.number(value));
        }

        const char* p_;
        const char* end_;
        Handler& handler_;
        std::string scratch_;
        std::size_t depth_ = 0;
        std::array<std::uint64_t, (AurenJSON::maximumDepth + 63) / 64> arrays_{};  // one bit a level: an array
    };
};

}  // namespace auren
