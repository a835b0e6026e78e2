#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdlib>
#include <functional>
#include <memory>

namespace auren {

// The GUI thread of the tests that run real pages: the test program's main
// thread, with one QGuiApplication on the off-screen platform for the whole
// program (Qt allows one, and QtWebEngine cannot start twice). As root,
// Chromium's sandbox refuses to start; the tests run without it.
inline QGuiApplication& offscreenApplication() {
    static QGuiApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        // QtWebEngine shares its contexts with the application's.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "AurenContentWebTests";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    return *application;
}

// Runs the GUI thread's events until `done` holds, waiting for events in
// between (never for a length of time).
inline void processEventsUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A page of an off-the-record profile with `html` loaded from `base`.
struct OffscreenPage {
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEnginePage> page;

    explicit OffscreenPage(const QString& html, const QUrl& base = QUrl(QStringLiteral("https://fixture.test/"))) {
        offscreenApplication();
        profile = std::make_unique<QWebEngineProfile>();
        page = std::make_unique<QWebEnginePage>(profile.get());
        bool loaded = false;
        QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
        page->setHtml(html, base);
        processEventsUntil([&] { return loaded; });
    }
    ~OffscreenPage() {
        page.reset();
        profile.reset();
    }
    OffscreenPage(const OffscreenPage&) = delete;
    OffscreenPage& operator=(const OffscreenPage&) = delete;
};

}  // namespace auren
