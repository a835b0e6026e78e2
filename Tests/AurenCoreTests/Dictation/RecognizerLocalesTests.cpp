#include "AurenCore/Dictation/RecognizerLocales.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace RecognizerLocalesTests {

TEST(RecognizerLocales, ListsAreCanonicalSortedAndUnique) {
    const RecognizerLocales locales({"fr_FR", "en-US", "fr-FR", "EN_us"}, {"en_GB"});
    EXPECT_EQ(locales.speech, (std::vector<std::string>{"en-US", "fr-FR"}));
    EXPECT_EQ(locales.dictation, std::vector<std::string>{"en-GB"});
    EXPECT_EQ(RecognizerLocales::unknown(), RecognizerLocales({}, {}));
}

TEST(RecognizerLocales, RetainingKnownLocalesKeepsOnlyWhatTheNewValueLacks) {
    const RecognizerLocales cached({"en-US"}, {"en-US"});
    const RecognizerLocales fresh({}, {"fr-FR"});
    const RecognizerLocales merged = fresh.retainingKnownLocales(cached);
    EXPECT_EQ(merged.speech, std::vector<std::string>{"en-US"});
    EXPECT_EQ(merged.dictation, std::vector<std::string>{"fr-FR"});
}

}  // namespace RecognizerLocalesTests
}  // namespace auren
