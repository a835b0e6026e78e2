#include "AurenDesktop/Windows/ClientWindowList.hpp"

#include <memory>

#include "AurenDesktop/Windows/X11WindowFacts.hpp"
#include "AurenDesktop/X11/X11KeyConnection.hpp"

namespace auren::ClientWindowList {

std::vector<ClientWindow> read(const std::optional<std::string>& display) {
    std::unique_ptr<X11KeyConnection> connection =
        X11KeyConnection::open(X11KeyConnection::Target{.display = display, .needsInputExtensions = false}).connection;
    if (!connection) return {};
    X11WindowFacts facts(*connection);
    std::vector<ClientWindow> windows;
    for (const Window window : facts.clientWindows()) {
        const X11WindowFacts::Application app = facts.application(window);
        windows.push_back(ClientWindow{.pid = app.pid, .className = app.className, .instanceName = app.instanceName});
    }
    return windows;
}

}  // namespace auren::ClientWindowList
