/*
 * Runs a table of recognized texts through NonSpeechSegment and checks which of them count as
 * holding no speech.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenCore/Transcript/NonSpeechSegment.hpp"

namespace auren {
namespace NonSpeechSegmentTests {

struct Case {
    std::string text;
    bool noSpeech;
};

// One word outside the captions is enough to make a text speech, as in " Hello (laughs) there.". A
// bracket left open counts as a caption to the end of the text. Digits and letters beyond ASCII
// are words too, and the "<" in " a < b" does not start a token. The last row is not silence,
// although it has nothing but bracketed tokens.
TEST(NonSpeechSegment, CaptionsOfSoundsHoldNoSpeechAndWordsBesideThemDo) {
    for (const Case& c : {
             Case{" (phone ringing)", true},
             Case{" (Bell) (Bell) (Bell)", true},
             Case{"[BLANK_AUDIO]", true},
             Case{" [water running] [water running]", true},
             Case{" (mouse clicks)", true},
             Case{" *music*", true},
             Case{" \xE2\x99\xAA \xE2\x99\xAB", true},              // ♪ ♫
             Case{" \xF0\x9F\x8E\xB5", true},                       // 🎵
             Case{" (audience member speaks in foreign language", true},  // left open
             Case{" ...", true},
             Case{"", true},
             Case{"<|endoftext|>", true},
             Case{" Thank you.", false},
             Case{" Hello (laughs) there.", false},
             Case{" \xE2\x99\xAA la la la \xE2\x99\xAA", false},
             Case{" 42", false},
             Case{" caf\xC3\xA9", false},
             Case{" \xE6\x97\xA5\xE6\x9C\xAC", false},  // 日本
             Case{" a < b", false},
             Case{"[_extra_token_9942][_extra_token_20207]", false},  // tokens without text
         }) {
        EXPECT_EQ(NonSpeechSegment::holdsNoSpeech(c.text), c.noSpeech) << '"' << c.text << '"';
    }
}

}  // namespace NonSpeechSegmentTests
}  // namespace auren
