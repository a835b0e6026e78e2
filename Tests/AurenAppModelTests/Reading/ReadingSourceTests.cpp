/*
 * Checks where loadDocument takes a reading's text from: the text saved for it if there is one,
 * else its source. Sources puts Pages in place of the controller's web page reader, so no test
 * needs the network and each decides when a page arrives. Readings put in with add() carry saved
 * text, while those from entryOf() are unknown to the store and must be read from their source.
 * Failures are compared by their message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Reading/ReadingController.hpp"
#include "ReadingControllerHarness.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingSourceTests {

using namespace ReadingControllerHarness;

// Pages the test hands out itself: each request waits until the test
// answers it.
struct Pages {
    // Grows in step with `waiting`: the address and the resolver at one index belong to the same
    // request.
    std::vector<std::string> asked;
    std::vector<Resolver<ReadableDocument>> waiting;

    // The shared pointer and the address are taken by value, because the coroutine outlives the
    // call that started it and still needs them after it is suspended.
    static Task<ReadableDocument> page(std::shared_ptr<Pages> pages, std::string url) {
        auto made = makePending<ReadableDocument>();
        // Both entries are added before the wait begins, so a test that sees a resolver can
        // already read the address it belongs to.
        pages->asked.push_back(std::move(url));
        pages->waiting.push_back(std::move(made.first));
        co_return co_await std::move(made.second);
    }
};

struct Sources {
    Controller reading;
    std::shared_ptr<Pages> pages = std::make_shared<Pages>();
    // The home folder the messages shorten to "~".
    testsupport::EnvironmentScope home{"HOME", reading.home.path.string()};

    Sources() {
        // Captures the shared pointer and not this object, so a request still pending keeps its
        // Pages alive by itself.
        reading.webPage = [pages = pages](std::string url) { return Pages::page(pages, std::move(url)); };
    }
    // Builds an entry without adding it to the controller. Its random id has no saved text, so
    // loadDocument has to turn to the source.
    ReadingEntry entryOf(ReadingSource source) {
        ReadingEntry entry = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(1'700'000'000), std::move(source),
                                                std::nullopt, 1.0);
        entry.state = ReadingEntry::State::failed;
        return entry;
    }
    std::string loadMessage(const ReadingEntry& entry) {
        LaunchedTask<ReadableDocument> loaded = reading.loop.run(reading.controller->loadDocument(entry));
        return testsupport::thrownMessage([&] { loaded.get(); });
    }
};

TEST(ReadingSources, ASavedTextIsReadWithoutItsSource) {
    Sources sources;
    const std::filesystem::path file = sources.reading.home.path / "Documents/Notes.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "The notes as they were.";
    sources.reading.launch();
    const ReadableDocument saved("Notes", std::nullopt, std::nullopt,
                                 {ReadableDocument::Section(std::nullopt, 0, {"The notes as they were."})});
    LaunchedTask<UUID> added = sources.reading.loop.run(
        sources.reading.controller->add(ReadingSource::file(file.string()), std::nullopt, 1.0, saved));
    const UUID fromFile = added.get();
    LaunchedTask<UUID> page = sources.reading.loop.run(sources.reading.controller->add(
        ReadingSource::web("https://example.com/notes"), std::nullopt, 1.0, saved));
    const UUID fromPage = page.get();
    // Removed only after both readings were added. From here on the file reading can succeed only
    // through its saved text.
    std::filesystem::remove(file);
    for (const UUID& id : {fromFile, fromPage}) {
        LaunchedTask<ReadableDocument> loaded =
            sources.reading.loop.run(sources.reading.controller->loadDocument(*sources.reading.controller->entry(id)));
        EXPECT_EQ(loaded.get(), saved);
    }
    // The web reading was loaded too, and a request for its page would have been noted here.
    EXPECT_TRUE(sources.pages->asked.empty());
}

TEST(ReadingSources, ASourceThatIsGoneFailsTheReadingWithItsReason) {
    Sources sources;
    sources.reading.launch();
    // The file is never created. Its path lies under the HOME set by Sources, which is why the
    // message can write that part as "~".
    const std::string notes = (sources.reading.home.path / "Documents/Notes.pdf").string();
    EXPECT_EQ(sources.loadMessage(sources.entryOf(ReadingSource::file(notes))),
              "Notes.pdf is no longer at ~/Documents/Notes.pdf.");
    // A selection names only where the text came from, so without saved text there is nothing to
    // read again.
    EXPECT_EQ(sources.loadMessage(sources.entryOf(ReadingSource::selection("Mail"))),
              "The text saved for this reading is gone, so it cannot be read again.");
}

TEST(ReadingSources, AFileReadFromItsSourceIsSavedBeforeItIsUsed) {
    Sources sources;
    sources.reading.launch();
    const std::filesystem::path file = sources.reading.home.path / "Letter.txt";
    std::ofstream(file) << "Dear reader,\n\nthis is the letter.";
    const ReadingEntry entry = sources.entryOf(ReadingSource::file(file.string()));
    LaunchedTask<ReadableDocument> loaded = sources.reading.loop.run(sources.reading.controller->loadDocument(entry));
    const ReadableDocument document = loaded.get();
    EXPECT_FALSE(document.isEmpty());
    // Asks the store directly, without another load: by the time the caller has the document, the
    // same text is already saved under the entry's id.
    EXPECT_EQ(sources.reading.controller->store().document(entry.id), document);
}

TEST(ReadingSources, AReadingStoppedWhileItsPageIsReadKeepsNoText) {
    Sources sources;
    sources.reading.launch();
    const ReadingEntry entry = sources.entryOf(ReadingSource::web("https://example.com/long-read"));
    // The handle is kept instead of waiting for the result, so that the load can be cancelled
    // while it is suspended on its page.
    LaunchedTask<ReadableDocument> loading =
        launch(std::shared_ptr<Executor>(sources.reading.loop.main), sources.reading.controller->loadDocument(entry));
    // Cancelling earlier would test a load that never asked for its page. The assertion also
    // guards the front() below, which needs a waiting request.
    ASSERT_TRUE(sources.reading.loop.pumpUntil([&] { return !sources.pages->waiting.empty(); }));
    EXPECT_EQ(sources.pages->asked, (std::vector<std::string>{"https://example.com/long-read"}));
    loading.cancel();
    // The page still arrives, whole and with text, after the cancellation. If nothing is saved,
    // that is due to the cancellation and not to a missing page.
    sources.pages->waiting.front().resolve(
        ReadableDocument("Long read", std::nullopt, std::nullopt, {ReadableDocument::Section(std::nullopt, 0, {"Text."})}));
    ASSERT_TRUE(sources.reading.loop.pumpUntil([&] { return loading.isFinished(); }));
    EXPECT_EQ(testsupport::thrownMessage([&] { loading.get(); }), "cancelled");
    EXPECT_FALSE(sources.reading.controller->store().hasDocument(entry.id));
}

}  // namespace ReadingSourceTests
}  // namespace auren
