#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Overlay/LatestWords.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace LatestWordsTests {

const QString ellipsis = QStringLiteral("\u2026");

// Measured here as the preview lays text out: wrapped at word boundaries at
// 484 pixels, no taller than four lines and one pixel, no line wider.
QRectF measuredInPreview(const QString& text, const QFont& font) {
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, 484, 1e9), Qt::TextWordWrap, text);
}

bool fitsPreview(const QString& text, const QFont& font) {
    const QRectF measured = measuredInPreview(text, font);
    return measured.height() <= measuredInPreview(QStringLiteral("1\n2\n3\n4"), font).height() + 1 &&
           measured.width() <= 484;
}

std::vector<QFont> testFonts() {
    apptests::testApplication();
    QFont preview(QStringLiteral("DejaVu Sans"));
    preview.setPointSizeF(15);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSizeF(10);
    return {preview, small};
}

QString manyWords(int count) {
    QStringList words;
    for (int index = 0; index < count; ++index) words << QStringLiteral("word%1").arg(index);
    return words.join(QLatin1Char(' '));
}

TEST(LatestWords, TextThatFitsIsShownUnchanged) {
    for (const QFont& font : testFonts()) {
        SCOPED_TRACE(font.pointSizeF());
        for (const QString& text : {QString(), QStringLiteral("Hello there"), manyWords(8),
                                    QStringLiteral("one\ntwo\nthree\nfour")}) {
            EXPECT_EQ(DictationOverlay::latestWords(text, font), text) << text.toStdString();
        }
    }
}

// A cut text is "…" directly followed by the text from some start; the
// earliest start of its kind that fits.
struct CutCase {
    const char* name;
    QString text;
    // The cut falls right after a space.
    bool atWordStart;
};

TEST(LatestWords, LongTextIsCutToItsLatestWordsThatFit) {
    const std::vector<CutCase> cases{
        {"many words", manyWords(300), true},
        {"one very long word", QString(3000, QLatin1Char('a')), false},
        {"words on many lines", QStringLiteral("line one\nline two\nline three\nline four\nline five\nline six"), true},
    };
    for (const QFont& font : testFonts()) {
        for (const CutCase& cut : cases) {
            SCOPED_TRACE(std::string(cut.name) + " at " + std::to_string(font.pointSizeF()));
            const QString shown = DictationOverlay::latestWords(cut.text, font);
            ASSERT_TRUE(shown.startsWith(ellipsis)) << shown.toStdString();
            const QString tail = shown.mid(1);
            ASSERT_FALSE(tail.isEmpty());
            ASSERT_TRUE(cut.text.endsWith(tail));
            EXPECT_FALSE(tail.startsWith(QLatin1Char(' ')));
            EXPECT_TRUE(fitsPreview(shown, font));
            const qsizetype start = cut.text.size() - tail.size();
            if (cut.atWordStart) {
                EXPECT_EQ(cut.text[start - 1], QLatin1Char(' '));
                // One more word would not fit.
                const qsizetype earlier = cut.text.lastIndexOf(QLatin1Char(' '), start - 2);
                ASSERT_GE(earlier, 0);
                EXPECT_FALSE(fitsPreview(ellipsis + cut.text.mid(earlier + 1), font));
            } else {
                EXPECT_FALSE(fitsPreview(ellipsis + cut.text.mid(start - 1), font));
            }
        }
    }
}

TEST(LatestWords, LineBreaksAreNoWordStartsSoLinesWithoutSpacesAreCutAtACharacter) {
    for (const QFont& font : testFonts()) {
        SCOPED_TRACE(font.pointSizeF());
        // Five lines: the cut cannot fall after a space, and the earliest
        // character that leaves four lines is the start of the second.
        EXPECT_EQ(DictationOverlay::latestWords(QStringLiteral("one\ntwo\nthree\nfour\nfive"), font),
                  ellipsis + QStringLiteral("two\nthree\nfour\nfive"));
    }
}

TEST(LatestWords, NeverCutsACharacterInHalf) {
    const QFont font = testFonts().front();
    // Characters outside the basic plane are two UTF-16 units each.
    QString text;
    for (int index = 0; index < 600; ++index) text += QString::fromUtf8("\xF0\x9D\x90\x80");
    const QString shown = DictationOverlay::latestWords(text, font);
    ASSERT_TRUE(shown.startsWith(ellipsis));
    EXPECT_FALSE(shown.at(1).isLowSurrogate());
    EXPECT_EQ((shown.size() - 1) % 2, 0);
}

}  // namespace LatestWordsTests
}  // namespace auren
