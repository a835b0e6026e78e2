#include "AurenMeeting/Finishing/Summary/MeetingListSearchForm.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Text/Unicode.hpp"

namespace auren {
namespace MeetingListSearchFormTests {

std::string utf8(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return text;
}

// Every code point the table folds, and a few past it, alone and before the
// neighbours that could change its fold: combining marks (also out of
// canonical order), Latin, Greek, Hangul and an ill-formed byte.
TEST(MeetingListSearchForm, EqualsTheSharedSearchFold) {
    const std::vector<std::string> after{"",           "x",          "\u0301",      "\u0323\u0301", "\u0301\u0323x",
                                         "\u00C9t\u00E9", "\u0130",   "\u03A3\u0391", "\uD55C",       "\xC3",
                                         "\u0345",     "\u00DF\u0307"};
    for (char32_t c = 1; c < 0x300; ++c) {
        for (const auto& tail : after) {
            const std::string text = "A" + utf8(c) + tail;
            ASSERT_EQ(MeetingListSearchForm::of(text), Unicode::foldedForSearch(text)) << static_cast<int>(c) << tail;
        }
    }
    for (const char* text : {"Caf\u00E9 \u00C9LODIE Zo\u00EB", "STRASSE Stra\u00DFe", "e\u0301\u0323", "\xFF\xFE A",
                             "\u1E9E\u0130\u01C5"}) {
        EXPECT_EQ(MeetingListSearchForm::of(text), Unicode::foldedForSearch(text)) << text;
    }
}

}  // namespace MeetingListSearchFormTests
}  // namespace auren
