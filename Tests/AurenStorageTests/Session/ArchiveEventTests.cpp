#include <gtest/gtest.h>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"

namespace auren {
namespace ArchiveEventTests {

TEST(ArchiveEvent, EventLineHasSortedKeysAndAnObjectForEmptyDetails) {
    const ArchiveEvent event{3, dateFromUnixSeconds(0), "marker", {}};
    EXPECT_EQ(AurenJSON::line(event), "{\"at\":\"1970-01-01T00:00:00Z\",\"details\":{},\"kind\":\"marker\",\"sequence\":3}\n");
    const ArchiveEvent detailed{1, dateFromUnixSeconds(0), "chunkOpened", {{"track", "mic"}, {"relativePath", "audio/mic/x.caf"}}};
    EXPECT_EQ(AurenJSON::decode<ArchiveEvent>(AurenJSON::line(detailed)), detailed);
}

}  // namespace ArchiveEventTests
}  // namespace auren
