#include "AurenCore/JSON/JSONWriter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/JSONByteWords.hpp"
#include "AurenCore/JSON/JSONEncodingError.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren {

namespace {

// nlohmann's indentation step for pretty output.
constexpr std::size_t jsonWriterIndentStep = 2;

bool jsonWriterNeedsEscape(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

// Writes the indentation of `depth` levels at `at` in steps of 16 spaces,
// which may run past it by up to 15 bytes (the room asked for covers
// them); returns the end of the indentation.
constexpr std::size_t jsonWriterIndentSlack = 16;

char* jsonWriterIndent(char* at, std::size_t depth) noexcept {
    static constexpr char spaces[jsonWriterIndentSlack] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                           ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const std::size_t indent = depth * jsonWriterIndentStep;
    for (std::size_t done = 0; done < indent; done += sizeof spaces) std::memcpy(at + done, spaces, sizeof spaces);
    return at + indent;
}

// Whether `text` is ASCII that is written as it is: then it is UTF-8 and
// needs no escape. Eight bytes at a time: a byte below 0x20, a quote, a
// backslash or one with its high bit set flags the word.
bool jsonWriterPlainASCII(std::string_view text) noexcept {
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; p += 8, left -= 8) {
        if (JSONByteWords::stringStopBytes(JSONByteWords::word(p)) != 0) return false;
    }
    for (; left > 0; ++p, --left) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return false;
    }
    return true;
}

// Copies a short text to `at`: two overlapping fixed-size copies instead of
// a call for texts up to 16 bytes. Returns the end of the copy.
char* jsonWriterCopy(char* at, std::string_view text) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n >= 8 && n <= 16) {
        std::memcpy(at, p, 8);
        std::memcpy(at + n - 8, p + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(at, p, 4);
        std::memcpy(at + n - 4, p + n - 4, 4);
    } else if (n > 16) {
        std::memcpy(at, p, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) at[i] = p[i];
    }
    return at + n;
}

// Whether `a` sorts before `b` byte by byte, as the tree orders its keys;
// compared in place, since keys are short and usually differ in their first byte.
bool jsonWriterKeyBefore(std::string_view a, std::string_view b) noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

}  // namespace

JSONWriter::JSONWriter(bool pretty) : pretty_(pretty) { levels_.reserve(16); }

JSONWriter JSONWriter::insideArray(bool pretty, std::size_t depth, bool afterElement) {
    JSONWriter writer(pretty);
    if (depth == 0) return writer;
    // The levels around the array are members' objects, each with a member
    // written: a value written there without its key is refused.
    writer.levels_.assign(depth - 1, Level{true, false});
    writer.levels_.push_back(Level{false, !afterElement});
    writer.baseDepth_ = depth;
    return writer;
}

void JSONWriter::leaveListEmpty(std::string_view name) { emptyMember_ = name; }

void JSONWriter::grow(std::size_t bytes) {
    out_.resize(std::max({out_.size() * 2, used_ + bytes, std::size_t{256}}));
}

void JSONWriter::put(char c) {
    *room(1) = c;
    ++used_;
}

void JSONWriter::put(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
}

void JSONWriter::newLine(std::size_t depth) {
    char* const start = room(1 + depth * jsonWriterIndentStep + jsonWriterIndentSlack);
    start[0] = '\n';
    used_ += static_cast<std::size_t>(jsonWriterIndent(start + 1, depth) - start);
}

void JSONWriter::beforeValue() {
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.object) {
        if (!level.hasKey) throw std::logic_error("JSONWriter: a member value without its key");
        level.hasKey = false;
        return;
    }
    if (!level.empty) put(',');
    level.empty = false;
    if (pretty_) newLine(levels_.size());
}

void JSONWriter::beginObject() {
    beforeValue();
    put('{');
    levels_.push_back(Level{true});
}

void JSONWriter::beginArray() {
    const bool leftEmpty = !emptyMember_.empty() && levels_.size() == 1 && levels_.back().hasKey &&
                           levels_.back().lastKey == emptyMember_;
    beforeValue();
    if (leftEmpty) emptyListAt_ = used_;
    put('[');
    levels_.push_back(Level{false, true, false, {}, leftEmpty});
}

void JSONWriter::endObject() {
    if (levels_.empty() || !levels_.back().object || levels_.back().hasKey)
        throw std::logic_error("JSONWriter: no object to close");
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (pretty_ && !empty) newLine(levels_.size());
    put('}');
}

void JSONWriter::endArray() {
    if (levels_.empty() || levels_.back().object) throw std::logic_error("JSONWriter: no array to close");
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (pretty_ && !empty) newLine(levels_.size());
    put(']');
}

void JSONWriter::key(std::string_view name) {
    if (levels_.empty() || !levels_.back().object || levels_.back().hasKey)
        throw std::logic_error("JSONWriter: a key outside an object");
    Level& level = levels_.back();
    if (!level.empty && !jsonWriterKeyBefore(level.lastKey, name))
        throw std::logic_error("JSONWriter: key \"" + std::string(name) + "\" is out of order");
    const bool plain = jsonWriterPlainASCII(name);
    if (!plain && !UTF8::isValid(name)) throw JSONEncodingError("Unable to encode a key that is not UTF-8.");
    const bool first = level.empty;
    level.empty = false;
    level.hasKey = true;
    level.lastKey = name;
    if (plain) {
        // The usual key, written in one go: the comma, the line and its
        // indentation, the quoted name and what follows it.
        const std::size_t indent = pretty_ ? levels_.size() * jsonWriterIndentStep + jsonWriterIndentSlack : 0;
        char* const start = room(2 + indent + name.size() + 3);
        char* at = start;
        if (!first) *at++ = ',';
        if (pretty_) {
            *at++ = '\n';
            at = jsonWriterIndent(at, levels_.size());
        }
        *at++ = '"';
        at = jsonWriterCopy(at, name);
        *at++ = '"';
        *at++ = ':';
        if (pretty_) *at++ = ' ';
        used_ += static_cast<std::size_t>(at - start);
        return;
    }
    if (!first) put(',');
    if (pretty_) newLine(levels_.size());
    put('"');
    escaped(name);
    put(pretty_ ? std::string_view("\": ") : std::string_view("\":"));
}

void JSONWriter::escaped(std::string_view text) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (!jsonWriterNeedsEscape(c)) continue;
        put(std::string_view(data + plainFrom, i - plainFrom));
        plainFrom = i + 1;
        switch (c) {
            case '"': put("\\\""); break;
            case '\\': put("\\\\"); break;
            case '\b': put("\\b"); break;
            case '\t': put("\\t"); break;
            case '\n': put("\\n"); break;
            case '\f': put("\\f"); break;
            case '\r': put("\\r"); break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                put(std::string_view(code, sizeof code));
                break;
            }
        }
    }
    put(std::string_view(data + plainFrom, size - plainFrom));
}

void JSONWriter::string(std::string_view text) {
    const bool plain = jsonWriterPlainASCII(text);
    if (!plain && !UTF8::isValid(text)) throw JSONEncodingError("Unable to encode text that is not UTF-8.");
    beforeValue();
    if (plain) {
        char* const start = room(text.size() + 2);
        char* const end = jsonWriterCopy(start + 1, text);
        start[0] = '"';
        *end = '"';
        used_ += text.size() + 2;
        return;
    }
    put('"');
    escaped(text);
    put('"');
}

void JSONWriter::number(double value) {
    if (!std::isfinite(value)) throw JSONEncodingError("Unable to encode a number that is not finite.");
    beforeValue();
    // nlohmann's own shortest round-trip form, so that the text is the one
    // its dump writes for the same number.
    constexpr std::size_t longest = 64;
    char* at = room(longest);
    const char* end = nlohmann::detail::to_chars(at, at + longest, value);
    used_ += static_cast<std::size_t>(end - at);
}

void JSONWriter::integer(std::int64_t value) {
    beforeValue();
    constexpr std::size_t longest = 24;
    char* at = room(longest);
    used_ += static_cast<std::size_t>(std::to_chars(at, at + longest, value).ptr - at);
}

void JSONWriter::unsignedInteger(std::uint64_t value) {
    beforeValue();
    constexpr std::size_t longest = 24;
    char* at = room(longest);
    used_ += static_cast<std::size_t>(std::to_chars(at, at + longest, value).ptr - at);
}

void JSONWriter::boolean(bool value) {
    beforeValue();
    put(value ? std::string_view("true") : std::string_view("false"));
}

void JSONWriter::reserve(std::size_t bytes) {
    if (!emptyMember_.empty()) return;
    if (out_.size() - used_ < bytes) out_.resize(used_ + bytes);
}

std::string JSONWriter::take() {
    if (levels_.size() > baseDepth_) throw std::logic_error("JSONWriter: an object or array left open");
    out_.resize(used_);
    std::string result = std::move(out_);
    out_.clear();
    used_ = 0;
    return result;
}

}  // namespace auren
