#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "ReadingControllerHarness.hpp"

// What the tests that play readings share: silent parts, a player that
// plays them offline, and a reading being made whose parts are ready.
namespace auren::ReadingPlaybackHarness {

using ReadingControllerHarness::Controller;
using ReadingListHarness::MainLoop;

// A CAF file `name`.caf in `folder` of `seconds` of silence at 24 kHz, as
// the natural voices make their parts; its path.
inline std::string silentPart(const std::filesystem::path& folder, const std::string& name, int seconds = 1) {
    const std::filesystem::path path = folder / (name + ".caf");
    SF_INFO info{};
    info.samplerate = 24000;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("no silent part at " + path.string());
    const std::vector<short> silence(static_cast<std::size_t>(24000) * seconds, 0);
    sf_writef_short(file, silence.data(), static_cast<sf_count_t>(silence.size()));
    sf_close(file);
    return path.string();
}

// A finished file that cannot be opened.
inline OpenedPlayback noFinishedFile(UniqueFD) { throw AurenError::io("no file here"); }

// The one player of the tests: its parts play offline, without a sound
// server (`made` sees each output it makes), and a finished file opens
// through `open`.
inline std::shared_ptr<ReadingPlayer> offlinePlayer(
    MainLoop& loop, ReadingPlayer::Open open = noFinishedFile,
    std::function<void(const std::shared_ptr<EngineSegmentOutput>&)> made = {}) {
    return ReadingPlayer::make({
        .main = loop.main,
        .timer = loop.workers.timer(),
        .open = std::move(open),
        .makeOutput =
            [main = loop.main, made = std::move(made)] {
                const std::shared_ptr<EngineSegmentOutput> output = EngineSegmentOutput::make({main, true});
                if (made) made(output);
                return output;
            },
        .read = readPart,
    });
}

// A reading titled after `app` being made by the script, with the parts
// `made` (indices, each `seconds` long, "part<index>.caf" in the home) of
// `of` ready to play.
inline UUID beingMade(Controller& reading, const std::string& app, const std::vector<int>& made, int of = 3,
                      int seconds = 1) {
    const UUID id = reading.add(app);
    EXPECT_TRUE(reading.loop.pumpUntil([&] { return reading.making->runs.contains(id); }));
    for (const int index : made) {
        const std::string part = silentPart(reading.home.path, "part" + std::to_string(index), seconds);
        reading.controller->feeds().add(ReadingMadePart{index, of, part, static_cast<double>(seconds), 0}, id);
    }
    return id;
}

}  // namespace auren::ReadingPlaybackHarness
