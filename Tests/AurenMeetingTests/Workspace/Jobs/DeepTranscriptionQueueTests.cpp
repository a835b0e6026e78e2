/*
 * Checks the stored queue of deep transcription work as a plain value: decoded from JSON text,
 * encoded back, kept in UserDefaults and changed by enqueue, reserve, resolve and remove calls. A
 * queue has two lists, the items waiting to run and the pending run-now reservations, and a
 * reservation touches the items only once resolveRunNow settles it. The tests mostly compare whole
 * queues or whole lists, so order, path, date and flag all count. Those that store a queue do so
 * under a temporary folder of their own.
 */
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DeepTranscriptionQueueTests {

using Item = DeepTranscriptionQueue::Item;
using testsupport::TemporaryFolder;

// The base, 1,700,000,000 Unix seconds, is 2023-11-14T22:13:20Z. at(0) therefore equals the
// queuedAt text in the JSON below, and a change to the base breaks the comparisons with those
// literals.
Date at(std::int64_t seconds) { return dateFromUnixSeconds(1'700'000'000 + seconds); }
// The path is derived from the ID, so automatic("A") equals what itemA decodes to and whole queues
// can be compared without spelling out their fields.
Item automatic(const std::string& id, std::int64_t seconds = 0) { return Item{id, "/s/" + id, at(seconds), false}; }
Item runNow(const std::string& id, std::int64_t seconds = 0) { return Item{id, "/s/" + id, at(seconds), true}; }

std::vector<std::string> ids(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.sessionID);
    return out;
}

// Keys stand in alphabetical order without spaces because the text is also spliced into the exact
// output expected of encoded(), not just fed to decode().
const std::string itemA = R"({"path":"/s/A","queuedAt":"2023-11-14T22:13:20Z","runNow":false,"sessionID":"A"})";

TEST(DeepTranscriptionQueue, WhatCannotBeReadIsTheEmptyQueue) {
    struct Case {
        std::string name;
        std::optional<std::string> data;
    };
    // Both schema version cases carry a valid item, so an empty result proves that the item was
    // refused and not that there was nothing to read. The case without runNow puts a good item
    // beside the bad one: a single unreadable entry empties the whole queue instead of being left
    // out.
    const Case cases[] = {
        {"no data", std::nullopt},
        {"not JSON", "{\"items\":["},
        {"not an object", "[]"},
        {"schema version 2", R"({"items":[)" + itemA + R"(],"pending":[],"schemaVersion":2})"},
        {"no schema version", R"({"items":[)" + itemA + R"(],"pending":[]})"},
        {"no items", R"({"pending":[],"schemaVersion":1})"},
        {"an item without runNow",
         R"({"items":[)" + itemA + R"(,{"path":"/s/B","queuedAt":"2023-11-14T22:13:20Z","sessionID":"B"}],)"
         R"("pending":[],"schemaVersion":1})"},
        {"a reservation without a date",
         R"({"items":[],"pending":[{"path":"/s/B","runNow":true,"sessionID":"B"}],"schemaVersion":1})"},
    };
    for (const auto& c : cases) {
        const DeepTranscriptionQueue queue = DeepTranscriptionQueue::decode(c.data);
        EXPECT_EQ(queue, DeepTranscriptionQueue{}) << c.name;
        // Looked at apart from equality so that a refused version 2 is seen not to leak into the
        // result: the empty queue carries version 1 and can be stored again as such.
        EXPECT_EQ(queue.schemaVersion, 1) << c.name;
    }
}

TEST(DeepTranscriptionQueue, AStoredQueueWithoutReservationsKeepsItsItemsAndWritesThemEmpty) {
    // Three liberties are accepted here: no pending key, an unknown key named spare, and a date
    // with an offset. 23:13:20+01:00 is the same instant as 22:13:20Z, so B gets at(0). Encoding
    // writes the date back in UTC, drops spare and adds an empty pending list.
    const DeepTranscriptionQueue queue = DeepTranscriptionQueue::decode(
        R"({"items":[)" + itemA + R"(,{"path":"/s/B","queuedAt":"2023-11-14T23:13:20+01:00","runNow":true,)"
                                  R"("sessionID":"B","spare":1}],"schemaVersion":1})");
    EXPECT_EQ(queue, DeepTranscriptionQueue({automatic("A"), runNow("B")}));
    EXPECT_EQ(queue.encoded(),
              R"({"items":[)" + itemA +
                  R"(,{"path":"/s/B","queuedAt":"2023-11-14T22:13:20Z","runNow":true,"sessionID":"B"}],)"
                  R"("pending":[],"schemaVersion":1})");
}

TEST(DeepTranscriptionQueue, ARoundTripThroughTheUsersDefaultsKeepsWholeSeconds) {
    const TemporaryFolder folder;
    const UserDefaults defaults(folder / "config", testsupport::testEnv());
    EXPECT_EQ(DeepTranscriptionQueue::stored(defaults), DeepTranscriptionQueue{}) << "nothing stored";

    // The path with two dots and the one with an accented letter must come back character for
    // character; nothing may normalise them on the way.
    DeepTranscriptionQueue queue({automatic("A"), runNow("B/../C", 5)});
    // Fractions are cut off, not rounded: at(0) plus 900 ms comes back as at(0), and the
    // reservation's extra nanosecond on at(9) is lost too. Rounding would turn the first into
    // at(1).
    queue.items[0].queuedAt += std::chrono::milliseconds(900);
    queue.reserveRunNow("D", "/s/D é", at(9) + std::chrono::nanoseconds(1));
    ASSERT_TRUE(queue.store(defaults));

    // A data value: one JSON string holding the compact text.
    const std::optional<nlohmann::json> raw = defaults.value(DeepTranscriptionQueue::defaultsKey);
    // The ASSERT comes before the get below, which would throw on a value that is not a string.
    ASSERT_TRUE(raw && raw->is_string()) << (raw ? raw->dump() : "absent");
    EXPECT_EQ(raw->get<std::string>(), queue.encoded());

    DeepTranscriptionQueue expected({automatic("A"), runNow("B/../C", 5)});
    expected.pending = {Item{"D", "/s/D é", at(9), true}};
    EXPECT_EQ(DeepTranscriptionQueue::stored(defaults), expected);

    // A value of another type counts as nothing stored.
    defaults.set(DeepTranscriptionQueue::defaultsKey, nlohmann::json::parse(*queue.encoded()));
    // The object set above has the very content that was readable as a string a moment ago, so it
    // is the type of the value alone that makes it count as nothing.
    EXPECT_EQ(DeepTranscriptionQueue::stored(defaults), DeepTranscriptionQueue{});
}

TEST(DeepTranscriptionQueue, AQueueThatCannotBeEncodedIsNotStored) {
    const TemporaryFolder folder;
    const UserDefaults defaults(folder / "config", testsupport::testEnv());
    // A good queue goes in first, so that the end of the test can tell a refused store, which
    // leaves the old value, from one that wipes it.
    ASSERT_TRUE(DeepTranscriptionQueue({automatic("A")}).store(defaults));
    // The byte 0xff occurs nowhere in valid UTF-8, so this path has no JSON text. encoded()
    // reports that as nullopt and store() as false, without throwing.
    const DeepTranscriptionQueue unencodable({Item{"B", "/s/\xff", at(0), false}});
    EXPECT_EQ(unencodable.encoded(), std::nullopt);
    EXPECT_FALSE(unencodable.store(defaults));
    EXPECT_EQ(DeepTranscriptionQueue::stored(defaults), DeepTranscriptionQueue({automatic("A")}));
}

TEST(DeepTranscriptionQueue, EnqueueAddsOnceAndNeverTakesARunNowRequestBack) {
    DeepTranscriptionQueue queue({automatic("A"), runNow("B", 1)});
    // B is already a run-now item dated at(1). Enqueuing it again as automatic updates the path
    // but keeps the date and the run-now flag. The next call shows the other direction: A is
    // raised from automatic to run-now, in its place and with its old date. Only C, which is new,
    // takes the date passed in.
    queue.enqueue("B", "/moved/B", at(50), false);
    queue.enqueue("A", "/moved/A", at(60), true);
    queue.enqueue("C", "/s/C", at(70), false);
    EXPECT_EQ(queue.items, (std::vector<Item>{Item{"A", "/moved/A", at(0), true}, Item{"B", "/moved/B", at(1), true},
                                              Item{"C", "/s/C", at(70), false}}));
    EXPECT_TRUE(queue.contains("C"));
    // IDs are compared with case, and the next check shows that plain queuing leaves no
    // reservation behind.
    EXPECT_FALSE(queue.contains("c"));
    EXPECT_FALSE(queue.isPending("C"));
}

TEST(DeepTranscriptionQueue, ARunNowReservationIsReplacedThenSettled) {
    DeepTranscriptionQueue queue({automatic("A"), runNow("B")});
    queue.reserveRunNow("A", "/first/A", at(10));
    queue.reserveRunNow("X", "/s/X", at(11));
    // A second reservation for A drops the first and joins the end, so the order becomes X, A and
    // not A, X. There is at most one reservation for A at a time.
    queue.reserveRunNow("A", "/second/A", at(12));
    EXPECT_EQ(queue.pending,
              (std::vector<Item>{Item{"X", "/s/X", at(11), true}, Item{"A", "/second/A", at(12), true}}));
    EXPECT_EQ(queue.items, (std::vector<Item>{automatic("A"), runNow("B")})) << "items wait for the check";
    EXPECT_TRUE(queue.isPending("A"));

    // Accepted for an automatic item: promoted in its place with its date.
    EXPECT_TRUE(queue.resolveRunNow("A", true));
    // A takes the path of the reservation, /second/A, but keeps its own date at(0) instead of the
    // reservation's at(12), and stays ahead of B.
    EXPECT_EQ(queue.items, (std::vector<Item>{Item{"A", "/second/A", at(0), true}, runNow("B")}));
    EXPECT_FALSE(queue.isPending("A"));

    // Declined: only the reservation goes.
    const std::vector<Item> before = queue.items;
    // The return value says that a reservation was found and settled, not that it was accepted:
    // declining X still returns true.
    EXPECT_TRUE(queue.resolveRunNow("X", false));
    EXPECT_EQ(queue.items, before);
    EXPECT_TRUE(queue.pending.empty());

    // None to settle.
    const DeepTranscriptionQueue unchanged = queue;
    EXPECT_FALSE(queue.resolveRunNow("X", true));
    // Without a reservation, accepting X adds nothing, even though the call says yes.
    EXPECT_EQ(queue, unchanged);

    // Accepted for a meeting not queued: the reservation itself joins the end.
    queue.reserveRunNow("N", "/s/N", at(30));
    EXPECT_TRUE(queue.resolveRunNow("N", true));
    // With no item to inherit a date from, the date of the reservation, at(30), stands. Compare A
    // above, which kept its earlier one.
    EXPECT_EQ(queue.items.back(), (Item{"N", "/s/N", at(30), true}));
}

TEST(DeepTranscriptionQueue, RemovingAutomaticItemsKeepsRequestsAndTheRunningPass) {
    const DeepTranscriptionQueue start({automatic("A"), runNow("B"), automatic("C")});
    struct Case {
        std::string name;
        std::optional<std::string> keeping;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"none kept", std::nullopt, {"B"}},
        {"C kept", "C", {"B", "C"}},
        {"a run-now session kept", "B", {"B"}},
    };
    for (const auto& c : cases) {
        DeepTranscriptionQueue queue = start;
        // A has an automatic item and a reservation. The item may go, but the reservation must
        // outlive the removal, since it is a request that still waits for its answer.
        queue.reserveRunNow("A", "/s/A", at(5));
        queue.removeAutomatic(c.keeping);
        EXPECT_EQ(ids(queue.items), c.left) << c.name;
        EXPECT_EQ(ids(queue.pending), std::vector<std::string>{"A"}) << c.name;
    }

    DeepTranscriptionQueue queue = start;
    // The first argument says whether the feature is on, and then nothing is dropped. The result
    // tells whether the queue changed: with A kept, the first call with the feature off drops C
    // and returns true, and the same call again returns false.
    EXPECT_FALSE(queue.dropAutomatic(true, std::nullopt)) << "the feature is on";
    EXPECT_EQ(queue, start);
    EXPECT_TRUE(queue.dropAutomatic(false, "A"));
    EXPECT_EQ(ids(queue.items), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(queue.dropAutomatic(false, "A")) << "nothing more to drop";
}

TEST(DeepTranscriptionQueue, RemoveTakesEveryEntryOfTheSession) {
    // A hand-edited stored queue with the session twice.
    DeepTranscriptionQueue queue = DeepTranscriptionQueue::decode(
        R"({"items":[)" + itemA + R"(,{"path":"/s/B","queuedAt":"2023-11-14T22:13:20Z","runNow":false,)"
                                  R"("sessionID":"B"},)" +
        itemA + R"(],"pending":[)" + itemA + R"(],"schemaVersion":1})");
    // Decoding keeps duplicates. Without this check, the removal below could pass on a queue that
    // held A just once.
    ASSERT_EQ(ids(queue.items), (std::vector<std::string>{"A", "B", "A"}));
    // Both A items and the A reservation must go in one call. The comparison covers pending as
    // well, because the expected queue has none.
    queue.remove("A");
    EXPECT_EQ(queue, DeepTranscriptionQueue({automatic("B")}));
    queue.remove("missing");
    EXPECT_EQ(queue, DeepTranscriptionQueue({automatic("B")}));
}

}  // namespace DeepTranscriptionQueueTests
}  // namespace auren
