/*
 * Turns JSON trees into text and text into trees, with checks on both ways. Writing walks the
 * whole tree with checkEncodable before any text is made. Reading sends nlohmann's parse events
 * through a builder that counts nesting, and reports a refusal as JSONDecodingError.
 * wholeNumbersAsIntegers is a separate step that `encode` does not run, so a caller that wants it
 * must apply it first.
 */
#include "AurenCore/JSON/AurenJSON.hpp"

#include <cmath>
#include <cstdint>

#include "AurenCore/Text/UTF8.hpp"

namespace auren::AurenJSON {

using nlohmann::json;

void checkEncodable(const json& value) {
    switch (value.type()) {
        case json::value_t::number_float:
            // nlohmann's dump writes NaN and infinity as null without an error, so they have to be
            // caught here.
            if (!std::isfinite(value.get<double>()))
                throw JSONEncodingError("Unable to encode a number that is not finite.");
            break;
        case json::value_t::string:
            // dump would throw nlohmann's own exception for such text; checking first keeps the
            // failure a JSONEncodingError.
            if (!UTF8::isValid(value.get_ref<const std::string&>()))
                throw JSONEncodingError("Unable to encode text that is not UTF-8.");
            break;
        case json::value_t::object:
            for (const auto& [key, member] : value.items()) {
                if (!UTF8::isValid(key)) throw JSONEncodingError("Unable to encode a key that is not UTF-8.");
                checkEncodable(member);
            }
            break;
        case json::value_t::array:
            for (const auto& element : value) checkEncodable(element);
            break;
        default:
            break;
    }
}

void wholeNumbersAsIntegers(json& value) {
    if (value.is_number_float()) {
        const double number = value.get<double>();
        constexpr double limit = 9'223'372'036'854'775'808.0;  // 2^63
        // 3.0 becomes 3, while 2.5 stays as it is. The comparison is strict because 2^63 itself
        // does not fit an int64_t, and casting it would be undefined; -2^63 stays a double as
        // well.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < limit)
            value = static_cast<std::int64_t>(number);
    } else if (value.is_structured()) {
        for (auto& member : value) wholeNumbersAsIntegers(member);
    }
}

std::string encode(const json& value, bool pretty) {
    checkEncodable(value);
    return value.dump(pretty ? 2 : -1);
}

std::string line(const json& value) {
    // Compact output has no line breaks and escapes those inside strings, so the line feed added
    // below is the only one.
    std::string text = encode(value, false);
    text.push_back('\n');
    return text;
}

namespace {

// Builds the document as nlohmann's own parser does, and stops at the first
// array or object nested deeper than maximumDepth.
class DepthLimitedBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // `true` lets the inner parser throw on errors, which is how a syntax error reaches the catch
    // in `parse`. The inner parser writes into `result` by reference, so `result` must outlive the
    // builder.
    explicit DepthLimitedBuilder(json& result) : dom_(result, true) {}

    bool tooDeep() const noexcept { return tooDeep_; }

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return dom_.number_float(value, text); }
    bool string(string_t& value) { return dom_.string(value); }
    bool binary(binary_t& value) { return dom_.binary(value); }
    // The depth is checked before the inner parser hears of the container, so one that is too deep
    // is never added to the tree.
    bool start_object(std::size_t elements) { return enter() && dom_.start_object(elements); }
    bool key(string_t& value) { return dom_.key(value); }
    bool end_object() {
        // An end event follows only a start that was accepted, so the count cannot drop below
        // zero.
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t elements) { return enter() && dom_.start_array(elements); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        return dom_.parse_error(position, token, error);
    }

private:
    bool enter() {
        // "[[1]]" takes the depth to 2 and back to 0. Level 512 still passes; level 513 sets the
        // flag, and the false return makes sax_parse stop.
        if (++depth_ <= maximumDepth) return true;
        tooDeep_ = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

json parse(std::string_view text) {
    json result;
    DepthLimitedBuilder builder(result);
    try {
        // Text left over after the first value is a syntax error too, as sax_parse is strict by
        // default.
        if (!json::sax_parse(text.begin(), text.end(), &builder)) {
            throw JSONDecodingError("", builder.tooDeep() ? "The given data is nested too deeply."
                                                          : "The given data was not valid JSON.");
        }
    } catch (const json::exception&) {
        // A syntax error, a number too large for a double, or anything else
        // the parser refuses: all the same to a reader.
        throw JSONDecodingError("", "The given data was not valid JSON.");
    }
    return result;
}

json oneKey(std::string_view caseName, json payload) {
    json object = json::object();
    // With the default payload, the name "stop" gives {"stop":{}}.
    object[std::string(caseName)] = std::move(payload);
    return object;
}

}  // namespace auren::AurenJSON
