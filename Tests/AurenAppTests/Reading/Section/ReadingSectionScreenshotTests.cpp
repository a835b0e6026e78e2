/*
 * Renders reading widgets under a fixed look and compares what they paint with stored pictures, by
 * name. Each test first makes the application and fixes the look, then builds its widget from set
 * data, lets pending events run so that layout is done, and only then grabs the image. One picture
 * is the pane with a freshly launched controller, the other a text window partway through a
 * made-up reading.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Reading/Section/ReadingPane.hpp"
#include "AurenApp/Reading/Section/ReadingTextWindow.hpp"
#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenAppModelTests/Reading/ReadingControllerHarness.hpp"
#include "Reading/ReadingPaneHarness.hpp"
#include "StoredScreenshot.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingSectionScreenshotTests {

// Shows `widget` at `size` without the window manager, laid out.
void shownAt(QWidget& widget, QSize size) {
    // The flags have to be set before show(), since changing them on a visible widget hides it.
    widget.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    widget.resize(size);
    widget.show();
    QGuiApplication::sync();
    // Events are run inside the check, because the resize arrives as an event and the size would
    // not change without them.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return widget.size() == size;
    }));
    QCoreApplication::processEvents();
}

TEST(ReadingSectionScreenshot, TheEmptySectionLooksAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    ReadingControllerHarness::Controller controller;
    controller.launch();
    // A folder of its own, so the footer reads the same on every machine.
    controller.controller->preferences().setFolder("/Books/Readings");
    ReadingPaneHarness::ShownPane shown(controller, {.size = QSize(760, 560)});
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/reading-pane.png.
    apptests::expectLooksAsStored(shown.pane->grab().toImage(), "reading-pane");
}

TEST(ReadingSectionScreenshot, TheTextWindowLooksAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    // Declared before the window, so the folder behind its defaults outlives it.
    testsupport::TemporaryFolder folder;
    std::string text;
    ReadingManifest manifest;
    for (int index = 0; index < 12; ++index) {
        const std::string line = "This is sentence " + std::to_string(index + 1) + " of the reading, read aloud.\n";
        ReadingPart part;
        part.index = index;
        // The offsets are UTF-16 units, and byte counts serve here only because the text is plain
        // ASCII.
        part.sourceUTF16Offset = static_cast<std::int64_t>(text.size());
        part.sourceUTF16Length = static_cast<std::int64_t>(line.size());
        part.textSHA256 = ReadingFileIO::sha256(line);
        part.status = std::string(ReadingPart::complete);
        part.duration = 2;
        manifest.parts.push_back(part);
        text += line;
    }
    manifest.sourceSHA256 = ReadingFileIO::sha256(text);
    manifest.voiceIdentifier = "system:en";
    manifest.output = "/Books/Book.m4a";
    // Without gaps part n starts at 2n seconds, and the twelve parts end at 24, the length given
    // below.
    manifest.format.partGap = 0;
    manifest.format.chapterGap = 0;
    ReadingTextWindow window(ReadingTextWindow::Request{
        .entryID = UUID::random(),
        .title = "Moby Dick",
        .text = text,
        .timeline = ReadingTimeline::make(manifest, text),
        .length = 24,
        .defaults = UserDefaults(folder.path() / "config", testsupport::testEnv()),
    });
    shownAt(window, QSize(680, 420));
    // At 6.5 seconds the fourth part is being read, the one that runs from 6 to 8.
    window.show(ReadingRowPlayback{true, false, 6.5, 24.0, true});
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/text-window.png.
    apptests::expectLooksAsStored(window.grab().toImage(), "text-window");
    window.hide();
}

}  // namespace ReadingSectionScreenshotTests
}  // namespace auren
