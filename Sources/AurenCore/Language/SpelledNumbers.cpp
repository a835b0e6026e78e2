/*
 * Replaces digit runs with their words, using ICU twice: a decimal parser turns a run into a
 * number and a rule-based formatter turns that number into words. spellingOut drives the work: it
 * joins French digit groups, finds the runs, builds one Speller for the call and splices the words
 * into the text. The Speller falls back in steps, from the whole run to its pieces and then to
 * single digits, whenever a step cannot read its input or gives words that still hold a number
 * character. Offsets are UTF-8 byte positions in the joined text, so joining has to come before
 * matching.
 */
#include "AurenCore/Language/SpelledNumbers.hpp"

#include <memory>
#include <optional>
#include <vector>

#include <unicode/numfmt.h>
#include <unicode/rbnf.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"

namespace auren::SpelledNumbers {

namespace {

// The last character must be a digit, so the full stop in "3.50." stays outside the run. The
// lookbehind also applies to the minus: in "10-20" the hyphen follows a digit, so the runs are
// "10" and "20", not "-20".
const UnicodeRegex& digitRun() {
    static const UnicodeRegex regex(
        "(?<![\\p{L}\\p{N}])[-\u2212]?\\p{Nd}(?:[\\p{Nd}.,'\u00A0\u202F\u2009]*\\p{Nd})?");
    return regex;
}

// Each group after the first needs exactly three digits and no number may follow the match. "12
// 3456" is therefore left alone, while "1 234 5678" backtracks to "1 234" and becomes "1234 5678".
const UnicodeRegex& frenchGroups() {
    static const UnicodeRegex regex("(?<![\\p{L}\\p{N}])\\p{Nd}{1,3}(?:[ \u00A0\u202F]\\p{Nd}{3})+(?!\\p{N})");
    return regex;
}

bool holdsNumber(std::string_view text) { return Scalars::any(text, Unicode::isNumber); }

// "12 345 678" -> "12345678"; the rest of the text stays as written.
std::string joiningFrenchGroups(std::string_view text) {
    std::string result;
    std::size_t cursor = 0;
    for (const auto& group : frenchGroups().matches(text)) {
        const auto range = group.utf8Range();
        result.append(text.substr(cursor, range.location.value - cursor));
        // Copying just the decimal digits drops whichever kind of space stood between the groups.
        for (std::size_t i = 0; i < group.text().size();) {
            const auto scalar = Scalars::at(group.text(), i);
            if (Unicode::isDecimalDigit(scalar.value)) result.append(group.text(), i, scalar.length);
            i += scalar.length;
        }
        cursor = range.end().value;
    }
    result.append(text.substr(cursor));
    return result;
}

// The parser and the speller of one call.
class Speller {
public:
    // A formatter that ICU cannot create is left null, and the methods below test for that.
    // Without the parser, digits are still spelled one at a time; without the speller, words gives
    // an empty string.
    explicit Speller(bool french) {
        UErrorCode status = U_ZERO_ERROR;
        parser_.reset(icu::NumberFormat::createInstance(icu::Locale(french ? "fr_FR" : "en_US"), UNUM_DECIMAL, status));
        if (U_FAILURE(status)) parser_.reset();
        // ICU calls do nothing when handed a failed status, so an error from the parser must be
        // cleared before the speller is built.
        status = U_ZERO_ERROR;
        speller_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale(french ? "fr" : "en"), status);
        if (U_FAILURE(status)) speller_.reset();
    }

    // The words of a whole run, or of each of its digit pieces.
    std::string words(std::string_view run) const {
        // The whole run goes first, so "3.5" in English keeps its decimal point as a word. "1.2.3"
        // is not one number, so it falls through to the pieces "1", "2" and "3" and gives "one two
        // three". A minus is not a number character, so it is lost on this second path.
        if (auto whole = spelledWithoutDigits(run)) return *whole;
        std::string result;
        std::string piece;
        // Called at each separator and once more after the loop, since the last piece has no
        // separator behind it. An empty piece does nothing, so neighbouring separators add no
        // extra spaces.
        const auto endPiece = [&] {
            if (piece.empty()) return;
            const std::string spelled = pieceWords(piece);
            if (!spelled.empty()) {
                if (!result.empty()) result += ' ';
                result += spelled;
            }
            piece.clear();
        };
        for (std::size_t i = 0; i < run.size();) {
            const auto scalar = Scalars::at(run, i);
            if (Unicode::isNumber(scalar.value)) piece.append(run.substr(i, scalar.length));
            else endPiece();
            i += scalar.length;
        }
        endPiece();
        return result;
    }

private:
    // The speller's words for `text` read as a whole number, when the parser
    // takes all of it and the words hold no digit.
    std::optional<std::string> spelledWithoutDigits(std::string_view text) const {
        if (!parser_ || !speller_) return std::nullopt;
        const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        icu::Formattable number;
        icu::ParsePosition position(0);
        parser_->parse(input, number, position);
        // ICU's parse stops quietly at the first character it cannot use. Comparing the final
        // index with the input length, both in UTF-16 units, rejects a number that was read from
        // part of the text.
        if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
        return spelled(number);
    }

    // Dereferences speller_ without a test; both callers check it first.
    std::optional<std::string> spelled(const icu::Formattable& number) const {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString words;
        speller_->format(number, words, status);
        if (U_FAILURE(status)) return std::nullopt;
        std::string result;
        words.toUTF8String(result);
        // Spell-out rules may write very large numbers in digits. Refusing such a result sends the
        // caller on to smaller pieces.
        if (result.empty() || holdsNumber(result)) return std::nullopt;
        return result;
    }

    // A piece of digits as a whole number, or else digit by digit (a digit
    // whose words hold a number character is left out).
    std::string pieceWords(const std::string& piece) const {
        if (auto whole = spelledWithoutDigits(piece)) return *whole;
        std::string result;
        if (!speller_) return result;
        for (std::size_t i = 0; i < piece.size();) {
            const auto scalar = Scalars::at(piece, i);
            // The step comes before the continue below; otherwise a character without a digit
            // value would loop forever.
            i += scalar.length;
            // Gives 0 to 9 for decimal digits of any script and -1 for other characters, which are
            // skipped.
            const int32_t value = u_charDigitValue(static_cast<UChar32>(scalar.value));
            if (value < 0) continue;
            if (auto digit = spelled(icu::Formattable(value))) {
                if (!result.empty()) result += ' ';
                result += *digit;
            }
        }
        return result;
    }

    std::unique_ptr<icu::NumberFormat> parser_;
    std::unique_ptr<icu::RuleBasedNumberFormat> speller_;
};

}  // namespace

std::string spellingOut(std::string_view original, std::string_view language) {
    // Lower-casing first lets "FR" and "fr-CA" both select French.
    const bool french = Unicode::lowercased(language).starts_with("fr");
    const std::string text = french ? joiningFrenchGroups(original) : std::string(original);
    const auto runs = digitRun().matches(text);
    // Text without a run returns before any ICU formatter is created.
    if (runs.empty()) return text;
    const Speller speller(french);
    std::string output;
    std::size_t cursor = 0;
    for (const auto& run : runs) {
        const auto range = run.utf8Range();
        std::string digits;
        for (std::size_t i = 0; i < run.text().size();) {
            const auto scalar = Scalars::at(run.text(), i);
            // Both minus forms reach the parser as the ASCII hyphen.
            if (scalar.value == U'\u2212') digits += '-';
            else digits.append(run.text(), i, scalar.length);
            i += scalar.length;
        }
        output.append(text, cursor, range.location.value - cursor);
        output += ' ';
        output += speller.words(digits);
        output += ' ';
        cursor = range.end().value;
    }
    output.append(text, cursor);
    return output;
}

}  // namespace auren::SpelledNumbers
