/*
 * Checks how UPower's OnBattery property becomes a power source kind, first over private buses and
 * then through the plain mapping. A readable property gives battery or mains; a failure at any
 * stage, from connecting to finding the service, gives unknown instead of an error.
 */
#include "AurenAudio/Power/PowerSource.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace PowerSourceTests {

TEST(PowerSource, UPowersOnBatteryGivesBatteryOrMainsAndNoAnswerGivesUnknown) {
    testsupport::PrivateDBus bus;
    testsupport::FakeLoginServices services(bus);
    testsupport::PrivateDBus emptyBus;  // no UPower on it
    testsupport::TemporaryFolder folder;
    struct Case {
        std::string name;
        std::optional<bool> onBattery;  // none: leave UPower as it is
        SystemBusConnector connector;
        PowerSource::Kind expected;
    };
    // The cases share one fake and run in order. Going from battery to mains and back shows that
    // current reads the property afresh on each call and keeps no earlier answer.
    const std::vector<Case> cases = {
        {"on battery", true, SystemBusConnector::at(bus.address()), PowerSource::Kind::battery},
        {"on mains", false, SystemBusConnector::at(bus.address()), PowerSource::Kind::ac},
        {"battery again after mains", true, SystemBusConnector::at(bus.address()), PowerSource::Kind::battery},
        {"no UPower on the bus", std::nullopt, SystemBusConnector::at(emptyBus.address()),
         PowerSource::Kind::unknown},
        {"no bus at all", std::nullopt, SystemBusConnector::at("unix:path=" + (folder / "no-bus").string()),
         PowerSource::Kind::unknown},
        {"no way to connect", std::nullopt, SystemBusConnector{}, PowerSource::Kind::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases without a value use connectors that do not lead to the fake, so the battery
        // setting left by the third case cannot reach them.
        if (c.onBattery) services.setOnBattery(*c.onBattery);
        EXPECT_EQ(PowerSource::current(c.connector), c.expected);
    }
}

// The optional carries three states: true, false, and no answer, which must not be mistaken for
// mains.
TEST(PowerSource, TheAnswerOfOnBatteryAndTheNamesOfTheKinds) {
    EXPECT_EQ(PowerSource::of(true), PowerSource::Kind::battery);
    EXPECT_EQ(PowerSource::of(false), PowerSource::Kind::ac);
    EXPECT_EQ(PowerSource::of(std::nullopt), PowerSource::Kind::unknown);
    EXPECT_EQ(PowerSource::name(PowerSource::Kind::battery), "battery");
    EXPECT_EQ(PowerSource::name(PowerSource::Kind::ac), "ac");
    EXPECT_EQ(PowerSource::name(PowerSource::Kind::unknown), "unknown");
}

}  // namespace PowerSourceTests
}  // namespace auren
