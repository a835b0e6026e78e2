#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace auren::apptests {

// The same look whatever the desktop's theme: Qt's own style, its light
// palette and the packaged DejaVu font.
inline void useFixedLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
}

// How many pixels differ by more than the antialiasing of text may (a
// channel off by more than 24).
inline int differingPixels(const QImage& taken, const QImage& stored) {
    int differing = 0;
    for (int y = 0; y < taken.height(); ++y) {
        for (int x = 0; x < taken.width(); ++x) {
            const QColor a = taken.pixelColor(x, y);
            const QColor b = stored.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 24 || std::abs(a.green() - b.green()) > 24 ||
                std::abs(a.blue() - b.blue()) > 24) {
                ++differing;
            }
        }
    }
    return differing;
}

// Compares `taken` with the stored picture `Tests/Fixtures/AurenApp/<name>.png`:
// at most one pixel in 500 may differ (antialiased text here and there; a
// moved or missing part differs over far more). A differing picture is kept
// as <temporary folder>/<name>-taken.png for a look. With
// AUREN_REFRESH_SCREENSHOTS=1 the picture is stored instead (draw it again
// from the built app after a change of the look, and check the file in) and
// the test is skipped.
inline void expectLooksAsStored(const QImage& drawn, const std::string& name) {
    const std::filesystem::path stored = std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "AurenApp" / (name + ".png");
    const QImage taken = drawn.convertToFormat(QImage::Format_RGB32);
    if (const char* refresh = std::getenv("AUREN_REFRESH_SCREENSHOTS");
        refresh != nullptr && std::string(refresh) == "1") {
        std::filesystem::create_directories(stored.parent_path());
        ASSERT_TRUE(taken.save(QString::fromStdString(stored.string()), "PNG"));
        GTEST_SKIP() << "wrote " << stored;
    }
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString(stored.string())))
        << stored << " is missing: run with AUREN_REFRESH_SCREENSHOTS=1 to draw it";
    picture = picture.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(taken.size(), picture.size());
    const int limit = taken.width() * taken.height() / 500;
    const int differing = differingPixels(taken, picture);
    if (differing > limit) {
        const std::filesystem::path kept = std::filesystem::temp_directory_path() / (name + "-taken.png");
        taken.save(QString::fromStdString(kept.string()), "PNG");
        ADD_FAILURE() << differing << " pixels differ from " << stored << " (at most " << limit
                      << "); the picture as drawn is in " << kept;
    }
}

}  // namespace auren::apptests
