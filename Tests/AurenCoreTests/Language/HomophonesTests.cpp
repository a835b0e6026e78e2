#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "AurenCore/Language/Homophones.hpp"

namespace auren {
namespace HomophonesTests {

// Group size -> number of groups of that size.
std::map<std::size_t, std::size_t> sizes(const std::vector<SpokenWords::WordSet>& table) {
    std::map<std::size_t, std::size_t> result;
    for (const auto& group : table) ++result[group.size()];
    return result;
}

TEST(Homophones, TablesHoldEveryGroup) {
    EXPECT_EQ(SpokenWords::englishHomophones().size(), 220u);
    EXPECT_EQ(sizes(SpokenWords::englishHomophones()), (std::map<std::size_t, std::size_t>{{2, 189}, {3, 29}, {4, 2}}));
    EXPECT_EQ(SpokenWords::frenchHomophones().size(), 54u);
    std::size_t frenchWords = 0;
    for (const auto& group : SpokenWords::frenchHomophones()) frenchWords += group.size();
    EXPECT_EQ(frenchWords, 148u);
}

TEST(Homophones, GroupsOfTheSelectedLanguages) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<std::string_view> language;
        bool homophones;
    };
    const Case cases[] = {
        {"their", "there", "en", true},
        {"their", "there", "fr", false},  // only the French groups are asked
        {"vers", "verre", std::nullopt, true},
        {"vers", "verre", "en-US", false},
        {"a", "i", "en", true},
        {"i", "eye", "en", true},
        {"a", "eye", "en", false},  // no one group holds both
        {"sun", "sont", std::nullopt, false},
        {"son", "sont", "fr_CA", true},
        {"eau", "\u00f4", "de", true},  // any other language selects both
        {"p\u00e8re", "perd", "fr", true},
        {"pe\u0300re", "perd", "fr", true},  // canonical equivalents
        {"dog", "dog", std::nullopt, false},  // a word is its own homophone only when listed
        {"cat", "cat", "en", false},
        {"sent", "sent", "en", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpokenWords::areHomophones(c.a, c.b, c.language), c.homophones)
            << c.a << " / " << c.b << " in " << c.language.value_or("(none)");
    }
}

}  // namespace HomophonesTests
}  // namespace auren
