/*
 * Cleans a name typed by the user: controls become spaces, runs of white space become one space,
 * and the result is cut to a character limit and then a byte limit. A name with nothing left gives
 * no value.
 */
#include "AurenMeeting/Finishing/Summary/MeetingUserName.hpp"

#include <vector>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryDraft.hpp"

namespace auren::MeetingNaming {

namespace {

// The text with every control character (general category Cc: U+0000 to
// U+001F, U+007F to U+009F) replaced by a space.
std::string userNameWithoutControls(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            result += ' ';
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            result += ' ';
            // In UTF-8, U+0080 to U+009F are C2 followed by 80 to 9F. Both bytes become one space,
            // so the second must be skipped: C2 85 gives a single space.
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace

std::optional<std::string> cleanUserName(std::string_view typed) {
    std::string joined;
    for (const std::string& word : Graphemes::splitAtWhitespace(userNameWithoutControls(typed))) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    std::string name = MeetingSummaryDraft::cut(joined, maximumUserNameCharacters);
    // One character can take many bytes, so a name within the character limit may still be too
    // long. Whole characters are dropped from the end, never part of one.
    if (name.size() > maximumUserNameBytes) {
        std::vector<std::string> characters = Graphemes::split(name);
        std::size_t size = name.size();
        while (size > maximumUserNameBytes && !characters.empty()) {
            size -= characters.back().size();
            characters.pop_back();
        }
        name.clear();
        for (const std::string& character : characters) name += character;
    }
    // Cutting can end the name just after a space between two words, so it is trimmed again.
    name = Unicode::trimmedSpacesAndTabs(name);
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace auren::MeetingNaming
