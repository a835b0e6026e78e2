/*
 * Opens real sd-bus connections by address: one to a private bus, where a property read shows the
 * connection is usable, and one to a missing socket. A failed connect does not throw; it returns
 * an empty SystemBus that keeps the negative errno.
 */
#include "AurenAudio/Power/SystemBus.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"

namespace auren {
namespace SystemBusTests {

TEST(SystemBus, ConnectsToTheBusAtAnAddressAndReachesItsServices) {
    testsupport::PrivateDBus privateBus;
    testsupport::FakeLoginServices services(privateBus);
    services.setOnBattery(true);

    SystemBus bus = SystemBusConnector::at(privateBus.address()).connect();
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus.error(), 0);
    sd_bus_error error{};  // SD_BUS_ERROR_NULL without its C compound literal
    // sd-bus writes a D-Bus boolean ('b') as an int, so a bool here would be too small for the
    // write.
    int onBattery = 0;
    EXPECT_GE(sd_bus_get_property_trivial(bus.get(), "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                          "org.freedesktop.UPower", "OnBattery", &error, 'b', &onBattery),
              0);
    sd_bus_error_free(&error);
    EXPECT_EQ(onBattery, 1);
}

TEST(SystemBus, AMissingBusGivesNoConnectionAndTheErrorNumber) {
    testsupport::TemporaryFolder folder;
    SystemBus bus = SystemBusConnector::at("unix:path=" + (folder / "no-bus").string()).connect();
    EXPECT_FALSE(bus);
    EXPECT_EQ(bus.get(), nullptr);
    EXPECT_EQ(bus.error(), -ENOENT);
}

}  // namespace SystemBusTests
}  // namespace auren
