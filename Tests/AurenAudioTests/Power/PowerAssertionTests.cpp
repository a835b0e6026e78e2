/*
 * Runs power assertions against a fake logind on a private bus and compares the fake's inhibitor
 * list with what the assertions should hold. Constructing an assertion takes one inhibitor;
 * releasing or destroying it gives that inhibitor back. When the lock cannot be had, the
 * constructor throws an AurenError whose message carries the negative error number. Log output is
 * checked too, because a repeated release or a failed construction must add nothing to it.
 */
#include "AurenAudio/Power/PowerAssertion.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"

namespace auren {
namespace PowerAssertionTests {

using testsupport::FakeLoginServices;
using Inhibitors = std::vector<FakeLoginServices::Inhibitor>;

TEST(PowerAssertion, EachKindTakesALogindBlockInhibitorUntilReleasedOnce) {
    struct Case {
        PowerAssertion::Kind kind;
        std::string what;
    };
    // The kind decides what is blocked: system blocks "sleep", display blocks "idle". The log
    // messages are the same for both, so a single expected list serves the two cases.
    for (const auto& c : {Case{PowerAssertion::Kind::system, "sleep"}, Case{PowerAssertion::Kind::display, "idle"}}) {
        SCOPED_TRACE(c.what);
        testsupport::PrivateDBus bus;
        FakeLoginServices services(bus);
        LogCapture log;
        {
            PowerAssertion assertion("Recording a meeting", c.kind, SystemBusConnector::at(bus.address()));
            EXPECT_EQ(services.inhibitors(), (Inhibitors{{c.what, "Murmel", "Recording a meeting", "block"}}));
            assertion.release();
            EXPECT_TRUE(services.inhibitors().empty());
            assertion.release();
        }  // destroyed after release: nothing more
        EXPECT_EQ(log.messages("power"),
                  (std::vector<std::string>{"Took the idle-sleep assertion", "Released the idle-sleep assertion"}));
    }
}

TEST(PowerAssertion, DestroyingItReleasesIt) {
    testsupport::PrivateDBus bus;
    FakeLoginServices services(bus);
    // The optional lets the test destroy the first assertion at a chosen point while the second is
    // still alive. What remains must be the second one's inhibitor, so one release does not end
    // another assertion's hold.
    std::optional<PowerAssertion> first;
    first.emplace("first", PowerAssertion::Kind::system, SystemBusConnector::at(bus.address()));
    PowerAssertion second("second", PowerAssertion::Kind::system, SystemBusConnector::at(bus.address()));
    EXPECT_EQ(services.inhibitors().size(), 2u);
    first.reset();
    EXPECT_EQ(services.inhibitors(), (Inhibitors{{"sleep", "Murmel", "second", "block"}}));
}

TEST(PowerAssertion, ARefusalThrowsWithTheNegativeStatus) {
    testsupport::PrivateDBus bus;
    FakeLoginServices services(bus);
    services.failInhibit("org.freedesktop.DBus.Error.AccessDenied");
    testsupport::TemporaryFolder folder;
    struct Case {
        std::string name;
        SystemBusConnector connector;
        std::string message;
    };
    // The numbers are negated errno values: 13 is EACCES, which sd-bus gives for the AccessDenied
    // reply, and 2 is ENOENT, from the socket path that does not exist.
    const std::vector<Case> cases = {
        {"logind refuses", SystemBusConnector::at(bus.address()),
         "Could not keep the computer awake for the recording (logind error -13)."},
        {"no system bus", SystemBusConnector::at("unix:path=" + (folder / "no-bus").string()),
         "Could not keep the computer awake for the recording (logind error -2)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        try {
            PowerAssertion assertion("Recording a meeting", PowerAssertion::Kind::system, c.connector);
            ADD_FAILURE() << "no error";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
            EXPECT_EQ(error.message(), c.message);
        }
        // The exception is the sole report of a failure; a log line here would mean "Took" or
        // "Released" was written for a lock that was never held.
        EXPECT_TRUE(log.lines().empty());
    }
}

}  // namespace PowerAssertionTests
}  // namespace auren
