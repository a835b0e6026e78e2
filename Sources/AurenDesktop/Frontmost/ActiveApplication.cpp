/*
 * Reads the active window's process and name once on demand, or follows them through property
 * events on the root window. The watch opens a connection of its own, subscribes, notes the
 * current pid and then gives the connection to the reader, whose callback compares each new pid
 * with the last one. Changes go from that callback to the executor, where a shared atomic flag
 * decides whether they still reach the handler.
 */
#include "AurenDesktop/Frontmost/ActiveApplication.hpp"

#include <X11/Xlib.h>

#include "AurenDesktop/Windows/X11WindowFacts.hpp"
#include "AurenDesktop/X11/X11KeyReader.hpp"

namespace auren {

namespace {

std::optional<ActiveApplication::Application> activeApplicationOn(X11KeyConnection& connection) {
    X11WindowFacts facts(connection);
    const std::optional<Window> active = facts.activeWindow();
    if (!active) return std::nullopt;
    const X11WindowFacts::Application app = facts.application(*active);
    // A window without a positive pid counts as no application, so callers can rely on the pid.
    if (app.pid <= 0) return std::nullopt;
    return ActiveApplication::Application{.pid = app.pid,
                                          .name = app.className.empty() ? app.instanceName : app.className};
}

std::unique_ptr<X11KeyConnection> openActiveApplicationConnection(const std::optional<std::string>& display) {
    return X11KeyConnection::open(X11KeyConnection::Target{.display = display, .needsInputExtensions = false})
        .connection;
}

}  // namespace

std::optional<ActiveApplication::Application> ActiveApplication::current(const std::optional<std::string>& display) {
    std::unique_ptr<X11KeyConnection> connection = openActiveApplicationConnection(display);
    if (!connection) return std::nullopt;
    return activeApplicationOn(*connection);
}

ActiveApplication::ActiveApplication(Request request) : request_(std::move(request)) {}

ActiveApplication::~ActiveApplication() { stop(); }

bool ActiveApplication::start() {
    if (reader_) return true;
    std::unique_ptr<X11KeyConnection> connection = openActiveApplicationConnection(request_.display);
    if (!connection) return false;
    const Atom activeAtom = XInternAtom(connection->display(), "_NET_ACTIVE_WINDOW", False);
    // Subscribing comes before the first read: a switch between the two then still arrives as an
    // event, while in the other order it could be lost.
    if (connection->checkedRequests([&] {
            XSelectInput(connection->display(), connection->root(), PropertyChangeMask);
        }) != Success) {
        return false;
    }
    // The application active now is where changes start from.
    auto last = std::make_shared<pid_t>(0);
    if (const auto now = activeApplicationOn(*connection)) *last = now->pid;
    delivering_ = std::make_shared<std::atomic<bool>>(true);
    auto deliver = [executor = request_.executor, onChange = request_.onChange,
                    delivering = delivering_](Application app) {
        executor->post([onChange, delivering, app] {
            // Tested when the task runs, not when it is posted, so a task still queued at stop()
            // does nothing.
            if (delivering->load() && onChange) onChange(app);
        });
    };
    const pid_t own = request_.ownPid;
    reader_ = X11KeyReader::start(X11KeyReader::Request{
        .connection = std::move(connection),
        .onEvent =
            [activeAtom, last, own, deliver](X11KeyConnection& reading, XEvent& event) {
                if (event.type != PropertyNotify || event.xproperty.atom != activeAtom) return;
                const std::optional<Application> app = activeApplicationOn(reading);
                // A skipped application leaves *last alone: going from pid 100 to the app's own
                // window and back to 100 reports nothing.
                if (!app || app->pid == *last || (own != 0 && app->pid == own)) return;
                *last = app->pid;
                deliver(*app);
            },
        .onWake = [](X11KeyConnection&) {},
        .onEnd = [] {},
        .env = request_.env,
    });
    return reader_ != nullptr;
}

void ActiveApplication::stop() noexcept {
    if (!reader_) return;
    // Cleared before the join, so that tasks the reader posts while it is ending are dropped as
    // well.
    delivering_->store(false);
    reader_->stop();
    reader_.reset();
}

}  // namespace auren
