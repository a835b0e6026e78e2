#include "AurenCore/JSON/JSONWriter.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/JSONEncodingError.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren {

namespace {

// nlohmann's indentation step for pretty output.
constexpr std::size_t jsonWriterIndentStep = 2;

bool jsonWriterNeedsEscape(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

JSONWriter::JSONWriter(bool pretty) : pretty_(pretty) { levels_.reserve(16); }

void JSONWriter::newLine(std::size_t depth) {
    out_.push_back('\n');
    out_.append(depth * jsonWriterIndentStep, ' ');
}

void JSONWriter::beforeValue() {
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.object) {
        if (!level.hasKey) throw std::logic_error("JSONWriter: a member value without its key");
        level.hasKey = false;
        return;
    }
    if (!level.empty) out_.push_back(',');
    level.empty = false;
    if (pretty_) newLine(levels_.size());
}

void JSONWriter::beginObject() {
    beforeValue();
    out_.push_back('{');
    levels_.push_back(Level{true});
}

void JSONWriter::beginArray() {
    beforeValue();
    out_.push_back('[');
    levels_.push_back(Level{false});
}

void JSONWriter::endObject() {
    if (levels_.empty() || !levels_.back().object || levels_.back().hasKey)
        throw std::logic_error("JSONWriter: no object to close");
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (pretty_ && !empty) newLine(levels_.size());
    out_.push_back('}');
}

void JSONWriter::endArray() {
    if (levels_.empty() || levels_.back().object) throw std::logic_error("JSONWriter: no array to close");
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (pretty_ && !empty) newLine(levels_.size());
    out_.push_back(']');
}

void JSONWriter::key(std::string_view name) {
    if (levels_.empty() || !levels_.back().object || levels_.back().hasKey)
        throw std::logic_error("JSONWriter: a key outside an object");
    Level& level = levels_.back();
    if (!level.empty && !(level.lastKey < name))
        throw std::logic_error("JSONWriter: key \"" + std::string(name) + "\" is out of order");
    if (!UTF8::isValid(name)) throw JSONEncodingError("Unable to encode a key that is not UTF-8.");
    if (!level.empty) out_.push_back(',');
    level.empty = false;
    level.hasKey = true;
    level.lastKey = name;
    if (pretty_) newLine(levels_.size());
    out_.push_back('"');
    escaped(name);
    out_.append(pretty_ ? "\": " : "\":");
}

void JSONWriter::escaped(std::string_view text) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (!jsonWriterNeedsEscape(c)) continue;
        out_.append(data + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
            case '"': out_.append("\\\""); break;
            case '\\': out_.append("\\\\"); break;
            case '\b': out_.append("\\b"); break;
            case '\t': out_.append("\\t"); break;
            case '\n': out_.append("\\n"); break;
            case '\f': out_.append("\\f"); break;
            case '\r': out_.append("\\r"); break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out_.append(code, sizeof code);
                break;
            }
        }
    }
    out_.append(data + plainFrom, size - plainFrom);
}

void JSONWriter::string(std::string_view text) {
    if (!UTF8::isValid(text)) throw JSONEncodingError("Unable to encode text that is not UTF-8.");
    beforeValue();
    out_.push_back('"');
    escaped(text);
    out_.push_back('"');
}

void JSONWriter::number(double value) {
    if (!std::isfinite(value)) throw JSONEncodingError("Unable to encode a number that is not finite.");
    beforeValue();
    // nlohmann's own shortest round-trip form, so that the text is the one
    // its dump writes for the same number.
    std::array<char, 64> buffer{};
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

void JSONWriter::integer(std::int64_t value) {
    beforeValue();
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

void JSONWriter::unsignedInteger(std::uint64_t value) {
    beforeValue();
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

void JSONWriter::boolean(bool value) {
    beforeValue();
    out_.append(value ? "true" : "false");
}

void JSONWriter::reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

std::string JSONWriter::take() {
    if (!levels_.empty()) throw std::logic_error("JSONWriter: an object or array left open");
    std::string result = std::move(out_);
    out_.clear();
    return result;
}

}  // namespace auren
