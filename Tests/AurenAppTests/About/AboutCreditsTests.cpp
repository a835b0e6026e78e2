/*
 * Checks the credits as plain text, as rich text and as shown in the About dialog. The text is a
 * series of paragraphs split by blank lines: an optional build identity, the licence notice, then
 * the credits in fixed order. Most tests make their own build properties, so the result does not
 * depend on the build under test; the last one reads the real ones.
 */
#include "AurenApp/About/AboutCredits.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QColor>
#include <QLabel>
#include <QString>
#include <QTextBrowser>

#include "AurenApp/About/AboutDialog.hpp"
#include "AurenAppModel/Shell/LicenseNotice.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace AboutCreditsTests {

// Splits at blank lines, so a single line break stays inside its paragraph. The loop returns after
// the piece with no separator behind it, hence n separators give n + 1 paragraphs, and a text
// without any gives one.
std::vector<std::string> paragraphsOf(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\n\n", start);
        paragraphs.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return paragraphs;
        // Skips both line breaks: in "a\n\nb" the separator is at 1 and the next paragraph starts
        // at 3.
        start = end + 2;
    }
}

// Only the three optional parts vary. The fixed version and name are what later tests look for in
// the notice and the dialog.
BuildProperties build(std::optional<std::string> revision, std::optional<std::string> builtAt,
                      std::optional<std::string> tag) {
    return BuildProperties{.version = "1.4.0",
                           .sourceRevision = std::move(revision),
                           .builtAt = std::move(builtAt),
                           .sourceTag = std::move(tag),
                           .bundleName = "Murmel"};
}

TEST(AboutCreditsText, TheBuildIdentityComesFirstOnlyWhenTheBuildKnowsIt) {
    struct Case {
        const char* name;
        BuildProperties build;
        std::optional<std::string> identity;
    };
    // The identity needs both revision and build time; with just one of them there is none. The
    // tag plays no part in it.
    const Case cases[] = {
        {"tagged release", build("0123abcd", "2026-12-30T18:54:08Z", "v1.4.0"),
         "Source: 0123abcd\nBuilt: 2026-12-30T18:54:08Z"},
        {"untagged revision", build("0123abcd", "2026-12-30T18:54:08Z", std::nullopt),
         "Source: 0123abcd\nBuilt: 2026-12-30T18:54:08Z"},
        {"no build time", build("0123abcd", std::nullopt, "v1.4.0"), std::nullopt},
        {"no revision", build(std::nullopt, "2026-12-30T18:54:08Z", std::nullopt), std::nullopt},
        {"nothing known", build(std::nullopt, std::nullopt, std::nullopt), std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(AboutCredits::buildIdentity(item.build), item.identity);
        const std::vector<std::string> paragraphs = paragraphsOf(AboutCredits::text(item.build));
        // Also the index of the licence paragraph, which moves from 0 to 1 when the identity
        // stands before it.
        const std::size_t licence = item.identity ? 1 : 0;
        // One licence notice and eleven credits make 12, or 13 with the identity. ASSERT ends the
        // test on a wrong count, before the indexing below could run past the end.
        ASSERT_EQ(paragraphs.size(), licence + 12);
        if (item.identity) EXPECT_EQ(paragraphs[0], *item.identity);
        EXPECT_EQ(paragraphs[licence], LicenseNotice::text("Murmel", item.build.sourceTag));
        EXPECT_EQ(paragraphs[licence], AboutCredits::license(item.build));
        const char* credited[] = {"Speech recognition: ", "Voice activity: ", "Language model: ",
                                  "Speaker labels: ", "Natural reading voices: ", "System voices: ",
                                  "Text recognition: ", "Audio and media: ", "Documents: ", "Web articles: ",
                                  "Toolkit and libraries: "};
        // The prefixes are compared by position, so a credit that moved fails even though its text
        // is still there.
        for (std::size_t index = 0; index < std::size(credited); ++index) {
            EXPECT_TRUE(paragraphs[licence + 1 + index].starts_with(credited[index])) << paragraphs[licence + 1 + index];
        }
    }
    // The licence notice names the tag only when there is one.
    EXPECT_NE(AboutCredits::license(build("1", "2", "v1.4.0")).find("tagged v1.4.0"), std::string::npos);
    EXPECT_NE(AboutCredits::license(build("1", "2", std::nullopt)).find("without a release tag"), std::string::npos);
}

TEST(AboutCreditsText, TheCreditsNameTheirLicencesAndNoWebAddress) {
    const std::string text = AboutCredits::text(build("0123abcd", "now", std::nullopt));
    EXPECT_EQ(text.find("://"), std::string::npos);
    EXPECT_EQ(text.find("www."), std::string::npos);
    for (const char* named :
         {"Mozilla Readability 0.6.0, licensed under the Apache License 2.0", "Pocket TTS by Kyutai (CC BY 4.0)",
          "pyannote Community-1", "(CC BY 4.0)", "Citations: ", "VBx", "whisper.cpp (MIT License)",
          "llama.cpp", "eSpeak NG (GNU GPL 3.0 or later)", "Tesseract OCR", "FFmpeg", "Poppler", "Qt 6 (GNU LGPL 3.0)",
          "THIRD_PARTY_NOTICES.md"}) {
        EXPECT_NE(text.find(named), std::string::npos) << named;
    }
    // Every natural voice offered, none of those whose licence forbids
    // commercial use.
    for (const char* voice : {"Alba, a donated voice (CC BY 4.0)", "Vera, from the VCTK corpus (CC BY 4.0)",
                              "Estelle (CC0)", "Anna", "Marius"}) {
        EXPECT_NE(text.find(voice), std::string::npos) << voice;
    }
    // These searches match anywhere in the text, so a longer word containing the name would fail
    // as well.
    EXPECT_EQ(text.find("Cosette"), std::string::npos);
    EXPECT_EQ(text.find("Jean"), std::string::npos);
}

TEST(AboutCreditsRichText, EveryParagraphAndLineBreakIsKeptEscaped) {
    apptests::testApplication();
    // The tag holds characters that mean something in HTML. It reaches the rich text through the
    // licence notice, where it has to appear as written rather than as markup.
    const BuildProperties known = build("0123abcd", "2026-12-30", "v<1>&2");
    const QString rich = AboutCredits::attributed(known, QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(rich.contains(QStringLiteral("color: #123456")));
    EXPECT_TRUE(rich.contains(QStringLiteral("font-size: small")));
    // A single line break becomes a br within the paragraph, while a blank line starts a new p.
    EXPECT_TRUE(rich.contains(QStringLiteral("<p>Source: 0123abcd<br>Built: 2026-12-30</p>")));
    EXPECT_TRUE(rich.contains(QStringLiteral("v&lt;1&gt;&amp;2")));
    EXPECT_TRUE(rich.contains(QStringLiteral("Speech &amp; Language")));
    // The identity, the notice and eleven credits. Escaped text cannot add to the count, as its
    // angle brackets are entities.
    EXPECT_EQ(rich.count(QStringLiteral("<p>")), 13);
}

TEST(AboutDialogShown, TheDialogShowsTheCreditsUnderTheNameAndVersion) {
    // Comes before the dialog because Qt allows widgets only once a QApplication exists.
    apptests::testApplication();
    const BuildProperties known = build("0123abcd", "2026-12-30T18:54:08Z", std::nullopt);
    AboutDialog dialog(known);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Murmel"));
    EXPECT_TRUE(dialog.heading()->text().contains(QStringLiteral("Version 1.4.0")));
    const QString shown = dialog.credits()->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Source: 0123abcd\nBuilt: 2026-12-30T18:54:08Z")));
    // The notice is a single paragraph, so it can be found whole even though the plain text of a
    // browser does not keep the blank lines between paragraphs.
    EXPECT_TRUE(shown.contains(QString::fromStdString(AboutCredits::license(known))));
    EXPECT_TRUE(dialog.credits()->isReadOnly());
}

TEST(BuildPropertiesOfThisBuild, TheRevisionAndItsTimeComeTogether) {
    apptests::testApplication();
    const BuildProperties current = BuildProperties::current();
    EXPECT_FALSE(current.version.empty());
    // Both or neither: with one alone the credits would show no identity.
    EXPECT_EQ(current.sourceRevision.has_value(), current.builtAt.has_value());
    if (current.sourceRevision) {
        // A build without a revision skips this. One that has it must carry all 40 lower-case hex
        // digits, not a short form like the "0123abcd" used above.
        EXPECT_EQ(current.sourceRevision->size(), 40u);
        EXPECT_EQ(current.sourceRevision->find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // The name here is the test program's own, unlike the fixed "Murmel" of the made-up builds.
    EXPECT_EQ(current.bundleName, "AurenAppTests");
}

}  // namespace AboutCreditsTests
}  // namespace auren
