#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenContent/ReadingLibrary/ReadingIndex.hpp"
#include "AurenAppModelTests/Reading/ReadingListHarness.hpp"
#include "Support/TestEnv.hpp"

namespace auren::ReadingControllerHarness {

using namespace ReadingListHarness;

// A controller over a real Reading list store in a scratch home; the
// list's writes go through the watch, the readings' making is scripted.
struct Controller {
    ScratchHome home;
    MainLoop loop;
    std::shared_ptr<WriteWatch> watch = std::make_shared<WriteWatch>();
    std::shared_ptr<ScriptedMaking> making = std::make_shared<ScriptedMaking>();
    std::shared_ptr<testsupport::TestGate> loadGate;
    // How many times the launch load ran.
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    bool stalledQuitSave = false;
    // launch() waits for the first file check (not when a test holds it).
    bool waitForChecks = true;
    // Replaces the Trash, the file status read and the hashing when set.
    ReadingLibrary::TrashStep trash;
    ReadingFileChecks::StatusStep fileStatus;
    ReadingFileChecks::RevalidateStep revalidate;
    std::function<Task<ReadableDocument>(std::string url)> webPage;
    // When set, readings are made by the controller itself with this
    // renderer instead of the script.
    std::shared_ptr<ReadingAudioRenderer> renderer;
    std::function<std::set<NaturalVoicePack>()> installedNaturalVoices;
    std::shared_ptr<ReadingController> controller;
    int changes = 0;

    ~Controller() {
        // The readings still being made end, cancelled, before the rest goes.
        while (!making->runs.empty()) {
            making->runs.clear();
            loop.main->runUntilIdle();
        }
        endMaking();
        // The write step reaches the store through the controller.
        if (controller) {
            loop.pumpUntil([&] { return !controller->fileChecks().isChecking(); });
            settle();
        }
        controller.reset();
        loop.main->runUntilIdle();
    }

    // A reading the controller's own renderer still makes is cancelled, and
    // its work returns while the loop still runs (left to the loop's end, it
    // would keep the controller and itself alive past it).
    void endMaking() {
        if (!controller) return;
        controller->queue().shutDown();
        loop.pumpUntil([&] { return controller->queue().isIdle(); });
    }

    std::string support() const { return (home.path / "support").string(); }
    std::string listFile() const { return support() + "/ReadingLibrary/library.json"; }

    // Writes the list as an earlier run left it.
    void seed(const std::vector<ReadingEntry>& entries) {
        ReadingLibraryStore earlier(support() + "/ReadingLibrary", testsupport::testEnv());
        (void)earlier.load();
        earlier.save(entries, false);
    }
    // A list of a newer version of the index.
    void seedNewer(const std::vector<ReadingEntry>& entries) {
        std::filesystem::create_directories(support() + "/ReadingLibrary");
        nlohmann::json list = ReadingIndex{std::string(ReadingIndex::currentKind), 0, entries};
        list["schemaVersion"] = ReadingIndex::currentSchemaVersion + 1;
        std::ofstream(listFile()) << list.dump();
    }
    // The list as a new run of the app would read it.
    std::vector<ReadingEntry> stored() const {
        ReadingLibraryStore later(support() + "/ReadingLibrary", testsupport::testEnv());
        return later.load().entries;
    }

    void make() {
        ReadingController::Request request{
            .main = loop.main,
            .support = support(),
            .preferences = ReadingPreferences(ReadingPreferences::Request{
                .defaults = UserDefaults(home.path / "config", testsupport::testEnv()),
                .home = home.path.string(),
                .musicFolder = [] { return std::optional<std::string>(); },
            }),
            .env = testsupport::testEnv(),
        };
        request.environment = {{"HOME", home.path.string()}, {"XDG_DATA_HOME", (home.path / "data").string()}};
        if (trash) request.trash = trash;
        if (fileStatus) request.fileStatus = fileStatus;
        if (revalidate) request.revalidate = revalidate;
        if (webPage) request.webPage = webPage;
        if (renderer) {
            request.renderer = renderer;
            request.installedNaturalVoices = installedNaturalVoices;
        } else {
            request.work = [making = making](UUID id) { return ScriptedMaking::reading(making, id); };
        }
        request.sharingRoot = [gate = loadGate, loads = loads, root = (home.path / "share").string()] {
            *loads += 1;
            if (gate) gate->wait();
            return std::optional<std::string>(root);
        };
        request.saveList = [watch = watch, holder = this](const std::vector<ReadingEntry>& entries, bool growing) {
            watch->run(entries, [&] { holder->controller->store().save(entries, growing); });
        };
        request.awaitSave = [this](std::counting_semaphore<>& done, std::chrono::seconds) {
            return stalledQuitSave ? done.try_acquire() : done.try_acquire_for(std::chrono::seconds(30));
        };
        controller = ReadingController::make(std::move(request));
        controller->onChange = [this] { changes += 1; };
    }
    // Made, started and loaded.
    void launch() {
        if (!controller) make();
        controller->start();
        ASSERT_TRUE(loop.pumpUntil([&] { return controller->listLoaded(); }));
        if (waitForChecks) ASSERT_TRUE(loop.pumpUntil([&] { return !controller->fileChecks().isChecking(); }));
        settle();
    }
    // Every write asked for applied.
    void settle() {
        ASSERT_TRUE(loop.pumpUntil([&] {
            return controller->writes().appliedSequence() == controller->writes().writeSequence();
        }));
    }
    std::optional<ReadingEntry> entryTitled(const std::string& title) const {
        for (const ReadingEntry& entry : controller->entries())
            if (entry.title == title) return entry;
        return std::nullopt;
    }
    // Adds a pasted text reading titled by its app's name.
    UUID add(const std::string& app, double speed = 1.0) {
        LaunchedTask<UUID> added = loop.run(
            controller->add(ReadingSource::selection(app), std::nullopt, speed, ReadableDocument(app, {}, {}, {})));
        return added.get();
    }
};

}  // namespace auren::ReadingControllerHarness
