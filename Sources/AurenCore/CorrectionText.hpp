#pragma once

#include <string>
#include <string_view>
#include <vector>

// The few Unicode text operations the corrections list compares rules with.
// All take and give UTF-8; malformed bytes read as U+FFFD.
namespace auren::CorrectionText {

// True for the scalars trimmed from both ends of a rule: the space, line and
// paragraph separators (Zs, Zl, Zp), U+0009 to U+000D and U+0085.
bool isTrimmedScalar(char32_t scalar) noexcept;

// `text` without those scalars at either end.
std::string trimmed(std::string_view text);

// The full Unicode lowercase mapping of each scalar on its own, without a
// locale and without context (a final capital sigma becomes U+03C3).
std::string lowercased(std::string_view text);

// The runs of characters (extended grapheme clusters) that are not white
// space, in order; a character is white space when its first scalar has the
// White_Space property. Empty runs are not returned.
std::vector<std::string> nonWhiteSpaceRuns(std::string_view text);

// The canonical composition (NFC) of `text`.
std::string composed(std::string_view text);

// True when the two texts are canonically equivalent.
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace auren::CorrectionText
