/*
 * Exercises UserDefaults on real temporary folders, checking both what its readers return and what
 * lies on disk afterwards. The file is the only state that separately built objects share, so a
 * store made anew on the same folder sees what others wrote. Changes go through set, remove or
 * update; results are read back through value and the typed readers, or by parsing the file.
 * Reading tolerates a missing or damaged file, while changing a damaged one raises an error.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace UserDefaultsTests {

using nlohmann::json;

using testsupport::TemporaryFolder;

TEST(UserDefaults, MissingFileOrKeyReadsAsAbsent) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp / "config" / "Auren", testsupport::testEnv());
    EXPECT_EQ(defaults.value("historyRetention"), std::nullopt);
    EXPECT_FALSE(testsupport::entryExists(temp / "config"));  // reading creates nothing

    // From here on the file exists, so the same lookup now covers a missing key rather than a
    // missing file.
    defaults.set("other", "x");
    EXPECT_EQ(defaults.value("historyRetention"), std::nullopt);
    EXPECT_EQ(defaults.string("other"), "x");
}

TEST(UserDefaults, ChangesKeepOtherKeysAndRawValues) {
    TemporaryFolder temp;
    // With a umask of 0 nothing is masked off, so the 0600 and 0700 checked below are the modes
    // the store itself sets.
    testsupport::UmaskScope mask(0);
    const UserDefaults defaults(temp / "config" / "Auren", testsupport::testEnv());
    defaults.set("historyRetention", "7");
    defaults.set("historyKeepAudio", false);
    // The dumped JSON goes in as a string and stays one: the file holds it as escaped text, not as
    // a nested object.
    defaults.set("wordList", json::object({{"terms", json::array({"Auren"})}}).dump());

    EXPECT_EQ(defaults.string("historyRetention"), "7");
    EXPECT_EQ(defaults.boolean("historyKeepAudio"), false);
    // A value of another type is absent for the typed readers.
    EXPECT_EQ(defaults.boolean("historyRetention"), std::nullopt);
    EXPECT_EQ(defaults.string("historyKeepAudio"), std::nullopt);

    defaults.remove("historyRetention");
    const json stored = json::parse(testsupport::readFile(defaults.fileURL()));
    EXPECT_EQ(stored, json::parse(R"({"historyKeepAudio":false,"wordList":"{\"terms\":[\"Auren\"]}"})"));

    EXPECT_EQ(testsupport::permissionsOf(defaults.fileURL()), 0600u);
    EXPECT_EQ(testsupport::permissionsOf(temp / "config" / "Auren"), 0700u);
    EXPECT_EQ(testsupport::permissionsOf(temp / "config" / "Auren" / "defaults.json.lock"), 0600u);
    EXPECT_FALSE(testsupport::hasTemporaryFile(temp / "config" / "Auren"));
}

TEST(UserDefaults, UpdateSeesTheStoredValueAndCanRemoveIt) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp.path(), testsupport::testEnv());
    std::vector<std::optional<json>> seen;
    // The callback gets the stored value, or nullopt when the key is absent, and what it returns
    // is stored; nullopt removes the key. Here count goes from absent to 1, then to 2, and the
    // third update deletes it.
    const auto increment = [&](std::optional<json> current) -> std::optional<json> {
        seen.push_back(current);
        return current ? json(current->get<int>() + 1) : json(1);
    };
    defaults.update("count", increment);
    defaults.update("count", increment);
    defaults.update("count", [](const std::optional<json>&) { return std::optional<json>(); });
    EXPECT_EQ(seen, (std::vector<std::optional<json>>{std::nullopt, json(1)}));
    EXPECT_EQ(defaults.value("count"), std::nullopt);
}

TEST(UserDefaults, ConcurrentWritersLoseNoChange) {
    TemporaryFolder temp;
    constexpr int writers = 4;
    constexpr int changes = 25;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&temp, w] {
            // Each writer has its own copy, as separate processes would.
            const UserDefaults defaults(temp.path(), testsupport::testEnv());
            for (int i = 0; i < changes; ++i) {
                // Reading and adding happen inside one update. With value followed by set, two
                // writers could both read 7 and both store 8, and the total would fall short of 4
                // * 25 = 100.
                defaults.update("shared", [](std::optional<json> current) -> std::optional<json> {
                    return current ? json(current->get<int>() + 1) : json(1);
                });
                // A key of its own for each writer shows that changes to different keys do not
                // drop each other; its last value is 24.
                defaults.set("writer" + std::to_string(w), i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const UserDefaults defaults(temp.path(), testsupport::testEnv());
    EXPECT_EQ(defaults.value("shared"), json(writers * changes));
    for (int w = 0; w < writers; ++w) EXPECT_EQ(defaults.value("writer" + std::to_string(w)), json(changes - 1));
}

TEST(UserDefaults, ADamagedFileReadsAsEmptyAndIsNeverOverwritten) {
    const std::string deep = "{\"a\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    // In turn: cut off, two documents whose top level is no object, a number beyond the range of
    // double, and arrays nested 100,000 deep.
    for (const std::string& damaged : {std::string("{\"a\":"), std::string("[1,2]"), std::string("\"text\""),
                                       std::string("{\"a\": 1e999}"), deep}) {
        SCOPED_TRACE(damaged.substr(0, 40));
        TemporaryFolder temp;
        const UserDefaults defaults(temp.path(), testsupport::testEnv());
        testsupport::writeFile(defaults.fileURL(), damaged);
        EXPECT_EQ(defaults.value("a"), std::nullopt);
        const auto error = testsupport::errorOf([&] { defaults.set("a", 1); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), "defaults.json is damaged or was not written by Murmel.");
        EXPECT_EQ(testsupport::readFile(defaults.fileURL()), damaged);
    }
}

TEST(UserDefaults, AChangeRemovesTheTemporaryFilesOfKilledWrites) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp.path(), testsupport::testEnv());
    // Only the dot, UUID and .tmp pattern marks a leftover; .mine.tmp has the dot and the ending
    // but no UUID, so it stays.
    const std::string leftover = "." + UUID::random().uuidString() + ".tmp";
    testsupport::writeFile(temp / leftover, "{\"a\": 1}\n");
    testsupport::writeFile(temp / ".mine.tmp", "kept");
    defaults.set("a", 2);
    EXPECT_FALSE(testsupport::entryExists(temp / leftover));
    EXPECT_TRUE(testsupport::entryExists(temp / ".mine.tmp"));
    EXPECT_EQ(defaults.value("a"), json(2));
}

}  // namespace UserDefaultsTests
}  // namespace auren
