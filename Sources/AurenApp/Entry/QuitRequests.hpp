#pragma once

#include <functional>
#include <memory>

class QGuiApplication;
class QObject;

namespace auren {

class Executor;
class SignalWatcher;
class WorkerPool;

// The requests to quit that come from outside the app's menus: SIGTERM,
// SIGINT and SIGHUP (caught, so they never end the process by themselves)
// and the desktop session's logout (its commit-data request). Each runs
// `quit` on the main executor, the same path as the Quit item and Ctrl+Q, so
// a recording, open reviews or a bulk deletion are asked about and waited
// for. Made on the main thread before the event loop runs; its end stops the
// watching and gives the signals their default actions again.
class QuitRequests {
public:
    struct Setup {
        QGuiApplication& application;
        std::shared_ptr<Executor> main;
        // Lends the signal watcher its thread.
        WorkerPool& workers;
        std::function<void()> quit;
    };

    explicit QuitRequests(Setup setup);
    ~QuitRequests();
    QuitRequests(const QuitRequests&) = delete;
    QuitRequests& operator=(const QuitRequests&) = delete;

private:
    std::unique_ptr<QObject> context_;
    std::unique_ptr<SignalWatcher> signals_;
};

}  // namespace auren
