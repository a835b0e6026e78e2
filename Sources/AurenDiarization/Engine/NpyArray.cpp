/*
 * Turns the bytes of one `.npy` array into a SourceTensor, refusing whatever does not fit exactly.
 * `parse` finds the header's extent from the version and length fields, and NpyHeaderParser reads
 * that stretch as a small subset of Python literals. The type, order and shape found there are
 * checked before the data length is compared with them. Only then are the elements appended one by
 * one.
 */
#include "AurenDiarization/Engine/NpyArray.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/SourceElements.hpp"

namespace auren::NpyArray {

namespace {

// One value of the header literal.
struct NpyHeaderValue {
    // `value` fills exactly one of the three fields, so an empty `flag` or `tuple` tells that the
    // literal was of another kind.
    std::string text;
    std::optional<bool> flag;
    std::optional<std::vector<std::int64_t>> tuple;
};

// A recursive-descent parser over one position that only moves forward. Every mismatch ends in
// `fail`, which throws, so no method returns a partial result.
class NpyHeaderParser {
public:
    // The text is kept as a view, so the file's bytes must outlive the parser.
    NpyHeaderParser(std::string_view text, const std::string& fileName) : text_(text), file_(fileName) {}

    std::map<std::string, NpyHeaderValue> dictionary() {
        std::map<std::string, NpyHeaderValue> entries;
        expect('{');
        while (true) {
            skipSpace();
            if (peek() == '}') break;
            auto key = quoted();
            expect(':');
            // A key given twice is refused rather than letting one of the values win silently.
            if (!entries.emplace(std::move(key), value()).second) fail();
            skipSpace();
            if (peek() == ',') {
                ++position_;
                // Back at the top of the loop a closing brace is accepted, which allows the comma
                // Python writes after the last entry.
                continue;
            }
            if (peek() != '}') fail();
        }
        ++position_;
        skipSpace();
        if (position_ != text_.size()) fail();
        return entries;
    }

private:
    [[noreturn]] void fail() const {
        throw AurenError::invalidInput("The model file " + file_ + " has a damaged array header.");
    }
    // Past the end this gives a zero character, which matches nothing the parser looks for, so
    // loops stop and expectations fail without bounds checks of their own.
    char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
    void skipSpace() {
        while (peek() == ' ' || peek() == '\n') ++position_;
    }
    void expect(char wanted) {
        skipSpace();
        if (peek() != wanted) fail();
        ++position_;
    }
    std::string quoted() {
        skipSpace();
        const char quote = peek();
        if (quote != '\'' && quote != '"') fail();
        // The string ends at the next quote of the same kind; backslash escapes are not
        // interpreted.
        const auto end = text_.find(quote, position_ + 1);
        if (end == std::string_view::npos) fail();
        std::string word(text_.substr(position_ + 1, end - position_ - 1));
        position_ = end + 1;
        return word;
    }
    bool word(std::string_view wanted) {
        if (text_.substr(position_, wanted.size()) != wanted) return false;
        position_ += wanted.size();
        return true;
    }
    std::int64_t integer() {
        skipSpace();
        std::int64_t value = 0;
        const auto start = position_;
        while (peek() >= '0' && peek() <= '9') {
            // Tested before each further digit, so a long run of digits cannot grow the value
            // without bound. The result itself can still pass the limit by its last digit.
            if (value > SourceElements::maximumCount) fail();
            value = value * 10 + (peek() - '0');
            ++position_;
        }
        // No digit at all is refused, which also rules out negative extents, as a minus sign is
        // not a digit.
        if (position_ == start) fail();
        // Python 2 wrote long integers with this suffix.
        if (peek() == 'L') ++position_;
        return value;
    }
    NpyHeaderValue value() {
        skipSpace();
        NpyHeaderValue result;
        if (peek() == '\'' || peek() == '"') {
            result.text = quoted();
        } else if (word("True")) {
            result.flag = true;
        } else if (word("False")) {
            result.flag = false;
        } else if (peek() == '(') {
            ++position_;
            std::vector<std::int64_t> extents;
            while (true) {
                skipSpace();
                if (peek() == ')') break;
                // Checked before the next extent is parsed, so the vector never holds more than
                // `maximumRank` values.
                if (extents.size() >= SourceElements::maximumRank) fail();
                extents.push_back(integer());
                skipSpace();
                // For `(3,)` the comma is passed after 3 and the next round meets the closing
                // bracket, giving one extent. `()` ends in the first round with none, the shape of
                // a scalar.
                if (peek() == ',') ++position_;
                else if (peek() != ')') fail();
            }
            ++position_;
            result.tuple = std::move(extents);
        } else {
            fail();
        }
        return result;
    }

    std::string_view text_;
    std::size_t position_ = 0;
    std::string file_;
};

std::optional<SourceTensor::Element> npyElement(const std::string& descr) {
    using E = SourceTensor::Element;
    static const std::pair<const char*, E> known[] = {
        {"<f2", E::float16}, {"<f4", E::float32}, {"<f8", E::float64}, {"|i1", E::int8},  {"|u1", E::uint8},
        {"<i2", E::int16},   {"<i4", E::int32},   {"<i8", E::int64},   {"|b1", E::boolean},
    };
    for (const auto& [name, element] : known) {
        if (descr == name) return element;
    }
    // A big-endian type such as `>f4` ends here too, as the table has only little-endian and
    // single-byte types.
    return std::nullopt;
}

}  // namespace

SourceTensor parse(std::string_view bytes, const std::string& fileName) {
    const auto refuse = [&](const std::string& what) {
        return AurenError::invalidInput("The model file " + fileName + " " + what + ".");
    };
    // Ten bytes are the magic (6), the version (2) and the two-byte header length of version 1, so
    // the reads below stay inside.
    if (bytes.size() < 10 || bytes.substr(0, 6) != "\x93NUMPY") throw refuse("is not a NumPy array");
    const auto major = static_cast<unsigned char>(bytes[6]);
    std::size_t headerLength = 0;
    std::size_t headerStart = 0;
    if (major == 1) {
        headerLength = static_cast<unsigned char>(bytes[8]) | (static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8);
        headerStart = 10;
    } else if (major == 2 || major == 3) {
        if (bytes.size() < 12) throw refuse("is not a NumPy array");
        // The length is little-endian in bytes 8 to 11 and is gathered from the highest byte down:
        // 118 is stored as 118, 0, 0, 0 and comes out as ((0 · 256 + 0) · 256 + 0) · 256 + 118.
        for (std::size_t index = 4; index > 0; --index) {
            headerLength = (headerLength << 8) | static_cast<unsigned char>(bytes[7 + index]);
        }
        headerStart = 12;
    } else {
        throw refuse("is a NumPy array of an unknown version");
    }
    // The size is known to reach `headerStart` here, so the subtraction cannot wrap.
    if (headerLength > bytes.size() - headerStart) throw refuse("ends inside its array header");
    auto header = NpyHeaderParser(bytes.substr(headerStart, headerLength), fileName).dictionary();
    const auto descr = header.find("descr");
    const auto fortran = header.find("fortran_order");
    const auto shape = header.find("shape");
    if (header.size() != 3 || descr == header.end() || fortran == header.end() || shape == header.end() ||
        !fortran->second.flag || !shape->second.tuple) {
        throw refuse("has a damaged array header");
    }
    const auto element = npyElement(descr->second.text);
    if (!element) throw refuse("holds an array of type " + descr->second.text + ", which is not plain numbers");
    // The tensor carries no order of its own, so column-major data would be taken for row-major
    // under the same shape.
    if (*fortran->second.flag) throw refuse("holds an array in Fortran order");
    SourceTensor tensor;
    tensor.element = *element;
    tensor.shape = *shape->second.tuple;
    const auto count = SourceElements::checkedCount(tensor.shape.data(), tensor.shape.size());
    if (!count) throw refuse("holds an array of an impossible shape");
    const auto width = SourceElements::width(*element);
    const auto dataStart = headerStart + headerLength;
    // Both missing and surplus bytes are refused: a `<f4` array of shape (2, 3) needs exactly 24.
    // This equality also keeps the loop below inside the buffer.
    if (bytes.size() - dataStart != static_cast<std::size_t>(*count) * width) {
        throw refuse("holds an array whose data does not match its shape");
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + dataStart;
    for (std::int64_t index = 0; index < *count; ++index) {
        SourceElements::append(tensor, data + static_cast<std::size_t>(index) * width);
    }
    return tensor;
}

}  // namespace auren::NpyArray
