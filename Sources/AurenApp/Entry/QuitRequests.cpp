#include "AurenApp/Entry/QuitRequests.hpp"

#include <csignal>
#include <utility>

#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/SignalWatcher.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

QuitRequests::QuitRequests(Setup setup) : context_(std::make_unique<QObject>()) {
    const std::function<void()> quit = std::move(setup.quit);
    // The logout asks first: a quit that waits keeps the app, and the
    // session, until the user has answered.
    QObject::connect(&setup.application, &QGuiApplication::commitDataRequest, context_.get(),
                     [quit](QSessionManager&) { quit(); });
    signals_ = std::make_unique<SignalWatcher>(
        [main = setup.main, quit](int) { main->post([quit] { quit(); }); }, setup.workers);
}

QuitRequests::~QuitRequests() {
    context_.reset();
    signals_.reset();
    SignalWatcher::setDispositions(SIG_DFL);
}

}  // namespace auren
