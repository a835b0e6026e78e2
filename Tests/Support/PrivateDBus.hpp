#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

// A dbus-daemon of the test's own, listening on a socket in a private
// folder, with a policy that lets any connection own any name. It stands in
// for the system bus: code under test is handed `address()` (never the real
// system bus, which tests must not depend on). The daemon is killed and its
// folder removed when the object goes away, also when a test fails.
class PrivateDBus {
public:
    PrivateDBus() {
        const auto config = folder_ / "bus.conf";
        writeFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>system</type>\n"
                  "  <listen>unix:path=" + (folder_ / "bus").string() + "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
        daemon_ = std::make_unique<ChildProcess>(
            "/usr/bin/dbus-daemon",
            std::vector<std::string>{"--nofork", "--nopidfile", "--nosyslog", "--config-file=" + config.string(),
                                     "--print-address"});
        address_ = daemon_->readLine();
        if (address_.rfind("unix:", 0) != 0) throw std::runtime_error("dbus-daemon did not start: " + address_);
    }

    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    // The bus's D-Bus address ("unix:path=...,guid=...").
    const std::string& address() const noexcept { return address_; }

    // Ends the daemon now (connections see the bus go away).
    void kill() { daemon_.reset(); }

private:
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace auren::testsupport
