// PulseConnection's queries against a private sound server.

#include "AurenAudio/Capture/PulseConnection.hpp"

#include <gtest/gtest.h>

#include <pulse/error.h>

#include <optional>
#include <string>

#include "Support/PrivatePulseServer.hpp"

namespace auren {
namespace PulseConnectionTests {

using testsupport::PrivatePulseServer;

// A source the server knows is found; one it does not know is nothing, not
// an error (the server answers that lookup with PA_ERR_NOENTITY).
TEST(PulseConnection, findsASourceByNameAndNothingForANameTheServerDoesNotKnow) {
    PrivatePulseServer server;
    PulseConnection connection("connection-test", "connection-test");
    const struct {
        std::string name;
        bool known;
    } cases[] = {
        {PrivatePulseServer::sourceName, true},
        {std::string(PrivatePulseServer::sinkName) + ".monitor", true},
        {"no-such-source", false},
    };
    for (const auto& test : cases) {
        const std::optional<PulseSourceInfo> source = connection.source(test.name);
        ASSERT_EQ(source.has_value(), test.known) << test.name;
        if (source) EXPECT_EQ(source->name, test.name);
    }
}

// A query the server refuses throws the server's own error, and the
// connection goes on answering afterwards.
TEST(PulseConnection, aQueryTheServerRefusesThrowsTheServersError) {
    PrivatePulseServer server;
    PulseConnection connection("connection-test", "connection-test");
    const auto sinks = connection.sinks();
    ASSERT_FALSE(sinks.empty());
    EXPECT_EQ(connection.sink(sinks.front().index).name, sinks.front().name);

    std::optional<int> code;
    try {
        connection.sink(0xfffffff0);
    } catch (const PulseError& error) {
        code = error.code();
    }
    EXPECT_EQ(code, PA_ERR_NOENTITY);

    EXPECT_EQ(connection.sinks().size(), sinks.size());
    EXPECT_EQ(connection.serverInfo().defaultSinkName, PrivatePulseServer::sinkName);
}

}  // namespace PulseConnectionTests
}  // namespace auren
