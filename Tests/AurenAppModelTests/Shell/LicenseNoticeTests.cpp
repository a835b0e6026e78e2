/*
 * Builds the licence notice once with a release tag and once without, then checks the wording both
 * share and the one passage where they differ.
 */
#include "AurenAppModel/Shell/LicenseNotice.hpp"

#include <gtest/gtest.h>

namespace auren { namespace LicenseNoticeTests {

TEST(LicenseNotice, NamesTheLicenceAndTheSourceOfTheBuild) {
    const std::string tagged = LicenseNotice::text("murmel-1.4", "v1.4.0");
    const std::string untagged = LicenseNotice::text("murmel-1.4", std::nullopt);
    for (const std::string& notice : {tagged, untagged}) {
        SCOPED_TRACE(notice);
        EXPECT_TRUE(notice.starts_with("Murmel is free software"));
        EXPECT_NE(notice.find("GNU General Public License"), std::string::npos);
        EXPECT_NE(notice.find("version 3"), std::string::npos);
        EXPECT_NE(notice.find("no warranty"), std::string::npos);
        // The name passed in is set between commas in the sentence, so it has to appear exactly as
        // given.
        EXPECT_NE(notice.find("This copy, murmel-1.4,"), std::string::npos);
        EXPECT_EQ(notice.find("://"), std::string::npos);  // no web address
        EXPECT_EQ(notice.find("www."), std::string::npos);
    }
    // Only this passage depends on the tag: the tag itself is quoted, or its absence is stated.
    EXPECT_NE(tagged.find("tagged v1.4.0"), std::string::npos);
    EXPECT_NE(untagged.find("without a release tag"), std::string::npos);
    // An empty tag names no release.
    EXPECT_EQ(LicenseNotice::text("murmel-1.4", ""), untagged);
    // Pins the literal key, so a changed constant shows up here.
    EXPECT_EQ(LicenseNotice::sourceTagInfoKey, "MurmelSourceTag");
}

}}  // namespace auren::LicenseNoticeTests
