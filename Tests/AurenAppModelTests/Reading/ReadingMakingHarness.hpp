/*
 * Wires a controller to a router over two renderers, then records what the controller reports. A
 * test constructs the struct and calls madeFrom, which adds a reading, pumps the loop until its id
 * turns up in `ended` and returns a copy of the entry; the free functions then examine the
 * finished file from outside, by its bytes or through ffprobe. The callbacks and the helper
 * renderer point into the struct, so the destructor has to end the making before the members are
 * destroyed.
 */
#pragma once

// A Reading list controller that makes its readings itself: espeak-ng and
// flite in the process, natural voices through a fake tool (English
// installed), and what the tests read back of its books.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenAppModel/Reading/NaturalVoices/HelperNaturalRenderer.hpp"
#include "AurenContent/ReadingPipeline/NativeReadingAudioRenderer.hpp"
#include "AurenContent/ReadingPipeline/RoutingSpeechRenderer.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenAppModelTests/Reading/NaturalVoices/NaturalVoicesHarness.hpp"
#include "ReadingControllerHarness.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren::ReadingMakingHarness {

using namespace ReadingControllerHarness;

// A controller that makes its readings with espeak-ng and flite in the
// process and natural voices through a fake tool, English installed.
struct Making {
    Controller reading;
    NaturalVoicesHarness::Scratch scratch;
    // Takes its path from `scratch`, so `scratch` has to stay declared above it: members are
    // initialised in declaration order.
    NaturalVoicesHarness::FakeTool tool{scratch.path / "tool"};
    std::shared_ptr<MaintenanceLauncher> launcher;
    std::shared_ptr<NaturalVoiceHelperGate> gate = NaturalVoiceHelperGate::make();
    // The natural renderer is handed a raw pointer to this. It is destroyed before `reading`,
    // which holds that renderer, so the making must have ended by then.
    NaturalVoiceHelpers helpers{SystemEnv::system()};
    std::vector<UUID> ended;
    // Each progress as (activity kind, activity part, entry part, entry parts).
    struct Seen {
        ReadingController::Activity activity;
        std::optional<std::int64_t> part;
        std::optional<std::int64_t> parts;
    };
    std::vector<Seen> progress;

    // Built from the bottom up: the tool is written, the launcher is made for its path, the helper
    // renderer gets the launcher, the router gets both renderers, and the controller gets the
    // router before launch().
    explicit Making(std::function<Task<ReadableDocument>(std::string url)> webPage = {}) {
        reading.webPage = std::move(webPage);
        tool.write();
        launcher = MaintenanceLauncher::make(tool.path(), reading.loop.main, reading.loop.workers.timer());
        HelperNaturalRenderer::Request natural{.launcher = launcher, .env = testsupport::testEnv()};
        // The controller is told the same set separately further down; a change to one belongs in
        // the other too.
        natural.installedPacks = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
        natural.gate = gate;
        natural.helpers = &helpers;
        // Answers with no system voice whatever it is asked, so natural rendering does not depend
        // on the voices this machine has.
        natural.bestSystemVoice = [](std::string_view) { return std::nullopt; };
        natural.environment = scratch.environment();
        auto system = std::make_shared<const NativeSpeechRenderer>(
            NativeSpeechRenderer::Pronunciations{}, NativeSpeechRenderer::Services::system(testsupport::testEnv()));
        reading.renderer = std::make_shared<RoutingSpeechRenderer>(
            std::make_shared<NativeReadingAudioRenderer>(system), std::make_shared<HelperNaturalRenderer>(natural));
        reading.installedNaturalVoices = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
        reading.launch();
        // Both callbacks are attached before a reading can be added, so a test misses no ending
        // and no progress.
        reading.controller->onEnded = [this](const UUID& id) { ended.push_back(id); };
        // Copies activity and entry at the moment of the call, because both move on afterwards. It
        // relies on the reading still having an activity and an entry when progress is told.
        reading.controller->onProgress = [this](const UUID& id) {
            const auto entry = reading.controller->entry(id);
            progress.push_back({reading.controller->activity().at(id), entry->part, entry->parts});
        };
    }
    ~Making() {
        // A test that stopped early may have left the hold set, and a tool waiting on it would
        // stay among the running processes awaited below.
        tool.clear("hold");
        // Before what the controller's callbacks reach goes.
        reading.endMaking();
        // The launcher works on this loop, so the loop is pumped while waiting. The tool's
        // processes should be gone before the scratch folder is.
        reading.loop.pumpUntil([&] { return launcher->runningPIDs().empty(); });
    }

    // espeak-ng's first English voice.
    static std::string espeakEnglish() {
        const NativeSpeechRenderer system({}, NativeSpeechRenderer::Services::system(testsupport::testEnv()));
        for (const VoiceDescriptor& voice : system.voices()) {
            // The prefix takes regional languages as well, such as "en-gb"; the first match in the
            // renderer's order wins.
            if (voice.id.starts_with("espeak-ng:") && voice.language.starts_with("en")) return voice.id;
        }
        return "espeak-ng:en";
    }

    // Waits for this id rather than for a count, so one fixture can make several readings in turn.
    // A wait that runs out does not end the test: the entry comes back in whatever state it
    // reached, which is why callers check the state before they use the output.
    ReadingEntry madeFrom(const ReadingSource& source, const std::optional<std::string>& voice,
                          std::optional<ReadableDocument> document = std::nullopt, double speed = 1.0) {
        const UUID id = reading.loop.run(reading.controller->add(source, voice, speed, std::move(document))).get();
        EXPECT_TRUE(reading.loop.pumpUntil([&] { return std::find(ended.begin(), ended.end(), id) != ended.end(); }));
        reading.settle();
        return *reading.controller->entry(id);
    }
    std::filesystem::path readings() const { return reading.home.path / "Music" / "Murmel" / "Readings"; }
};

// Reads the bytes unchanged into memory. A file that cannot be opened gives the hash of empty
// input, not an error.
inline std::string fileSHA256(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return SHA256::hex(std::string(std::istreambuf_iterator<char>(file), {}));
}

inline int chapterCount(const std::filesystem::path& file) {
    testsupport::ChildProcess probe("/usr/bin/ffprobe",
                                    {"-v", "error", "-show_chapters", "-of", "compact=p=0", file.string()});
    probe.closeInput();
    const std::string listed = probe.readAll();
    int chapters = 0;
    // Each chapter is listed with one "id=" field, so three chapters give three matches and no
    // output gives 0. Chapter titles in the tests must not contain "id=" themselves, as they are
    // part of the listing.
    for (std::size_t at = listed.find("id="); at != std::string::npos; at = listed.find("id=", at + 1)) ++chapters;
    return chapters;
}

// The length of the file in seconds, as ffprobe reads it; 0 when it cannot.
inline double fileDuration(const std::filesystem::path& file) {
    testsupport::ChildProcess probe("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                                         "default=noprint_wrappers=1:nokey=1", file.string()});
    probe.closeInput();
    try {
        // ffprobe prints the bare number, so "12.500000" and a line break become 12.5. Empty or
        // non-numeric output makes stod throw, which ends as 0.
        return std::stod(probe.readAll());
    } catch (const std::exception&) {
        return 0;
    }
}

// A three-chapter Markdown file in the home folder.
inline std::filesystem::path threeChapters(const Controller& reading) {
    const std::filesystem::path text = reading.home.path / "Notes.md";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is handed out.
    std::ofstream(text) << "# Trip notes\n\nWe left early.\n\n# Arrival\n\nThe town was quiet.\n\n# Home\n\nWe came "
                           "back late.\n";
    return text;
}

}  // namespace auren::ReadingMakingHarness
