#pragma once

#include <cstdlib>

#include <QApplication>

#include "AppDisplay.hpp"

namespace auren::apptests {

// The test program's one QApplication, on the fixture's display; made on
// first use by the thread that runs the tests, kept for the process (its
// exit waits for Qt's D-Bus thread: TestApplication.cpp).
inline QApplication& testApplication() {
    static QApplication* application = [] {
        ::setenv("DISPLAY", AppDisplay::shared().display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_XCB_GL_INTEGRATION", AppDisplay::glIntegration, 1);
        static int argc = 1;
        static char name[] = "AurenAppTests";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        made->setQuitOnLastWindowClosed(false);
        return made;
    }();
    return *application;
}

}  // namespace auren::apptests
