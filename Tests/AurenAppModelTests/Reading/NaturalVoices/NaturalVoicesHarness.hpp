#pragma once

// What the natural-voice tests share: a manual main executor over a worker
// pool, a scratch home whose cache holds the private temporary folder, and
// a fake `murmel` run by the real maintenance launcher.

#include <sndfile.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AurenAppModel/Reading/NaturalVoices/HelperNaturalRenderer.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenAppModelTests/Reading/ReadingListHarness.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::NaturalVoicesHarness {

// The main executor the test pumps, over a pool of its own.
using Loop = ReadingListHarness::MainLoop;

// A scratch home; its cache holds the private temporary folder.
struct Scratch : ReadingListHarness::ScratchHome {
    Environment environment() const { return {{"HOME", path.string()}, {"XDG_CACHE_HOME", (path / "cache").string()}}; }
    std::filesystem::path temporary() const { return path / "cache" / "Auren" / "tmp"; }
    // The helpers' scratch folders left in the temporary folder.
    std::vector<std::filesystem::path> helperFolders() const {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(temporary(), ignored)) {
            if (entry.path().filename().string().starts_with("auren-natural-")) found.push_back(entry.path());
        }
        return found;
    }
};

// A fake tool in `folder`: each run writes its arguments (one a line) to
// "calls", the text file it was given to "text" and its pid to "pid";
// prints "stderr" on standard error; while "hold" is there it waits (and
// with "ignore-term" SIGTERM does nothing, with "term-exits-0" SIGTERM ends
// it with 0); then copies "audio.caf" to its --output and exits with the
// code in "code" (0 without).
struct FakeTool {
    std::filesystem::path folder;

    std::filesystem::path path() const { return folder / "murmel"; }

    void write() const {
        std::filesystem::create_directories(folder);
        std::ofstream(path()) << "#!/bin/sh\n"
                              << "dir='" << folder.string() << "'\n"
                              << "[ -f \"$dir/ignore-term\" ] && trap '' TERM\n"
                              << "[ -f \"$dir/term-exits-0\" ] && trap 'exit 0' TERM\n"
                              << ": > \"$dir/calls.new\"\n"
                              << "for word in \"$@\"; do printf '%s\\n' \"$word\" >> \"$dir/calls.new\"; done\n"
                              << "mv \"$dir/calls.new\" \"$dir/calls\"\n"
                              << "output=''; text=''\n"
                              << "while [ $# -gt 0 ]; do\n"
                              << "  case \"$1\" in --output) output=\"$2\" ;; --text-file) text=\"$2\" ;; esac\n"
                              << "  shift\n"
                              << "done\n"
                              << "[ -n \"$text\" ] && cat \"$text\" > \"$dir/text\"\n"
                              << "[ -f \"$dir/stderr\" ] && cat \"$dir/stderr\" >&2\n"
                              << "echo $$ > \"$dir/pid\"\n"
                              << "while [ -f \"$dir/hold\" ]; do sleep 0.01; done\n"
                              << "[ -f \"$dir/audio.caf\" ] && [ -n \"$output\" ] && cp \"$dir/audio.caf\" \"$output\"\n"
                              << "exit \"$(cat \"$dir/code\" 2>/dev/null || echo 0)\"\n";
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
    }

    void set(const std::string& name, const std::string& contents = "") const {
        std::ofstream(folder / name) << contents;
    }
    void clear(const std::string& name) const { std::filesystem::remove(folder / name); }
    bool has(const std::string& name) const { return std::filesystem::exists(folder / name); }
    std::string read(const std::string& name) const {
        std::ifstream file(folder / name);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::vector<std::string> calls() const {
        std::vector<std::string> words;
        std::ifstream file(folder / "calls");
        for (std::string line; std::getline(file, line);) words.push_back(line);
        return words;
    }
    // A CAF file of `frames` silent frames at `rate` Hz, copied to each
    // run's output.
    void writesAudio(std::int64_t frames, int rate) const {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open((folder / "audio.caf").c_str(), SFM_WRITE, &info);
        if (file == nullptr) throw std::runtime_error("no audio fixture");
        const std::vector<short> silence(static_cast<std::size_t>(frames), 0);
        sf_writef_short(file, silence.data(), frames);
        sf_close(file);
    }
};

// The signals the renderer's helpers were sent, from any thread.
struct SignalLog {
    std::mutex mutex;
    std::vector<std::pair<std::int32_t, int>> sent;

    NaturalVoiceHelperChild::SignalSent observer() {
        return [this](std::int32_t pid, int signal) {
            std::lock_guard lock(mutex);
            sent.emplace_back(pid, signal);
        };
    }
    std::vector<int> signals() {
        std::lock_guard lock(mutex);
        std::vector<int> only;
        for (const auto& [pid, signal] : sent) only.push_back(signal);
        return only;
    }
};

// A renderer over the fake tool with its own gate, registry and manual
// kill clock, English installed.
struct Rig {
    // Before the loop, so that it outlives the loop's workers: a helper's
    // folder clean-up may still run on one of them when a test ends, as it
    // may in the app, whose registry lives as long as the process.
    NaturalVoiceHelpers helpers{SystemEnv::system()};
    Loop loop;
    Scratch scratch;
    FakeTool tool{scratch.path / "tool"};
    std::shared_ptr<NaturalVoiceHelperGate> gate = NaturalVoiceHelperGate::make();
    std::shared_ptr<ManualTimer> killClock = std::make_shared<ManualTimer>();
    SignalLog signals;
    std::shared_ptr<MaintenanceLauncher> launcher;

    Rig() {
        tool.write();
        launcher = MaintenanceLauncher::make(tool.path(), loop.main, loop.workers.timer());
    }
    ~Rig() {
        // Every helper still running ends before the launcher goes.
        tool.clear("hold");
        loop.pumpUntil([&] { return launcher->runningPIDs().empty(); });
        loop.pumpUntil([&] { return helpers.folders().empty(); });
    }

    HelperNaturalRenderer::Request request() {
        HelperNaturalRenderer::Request request{.launcher = launcher, .env = testsupport::testEnv()};
        request.installedPacks = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
        request.gate = gate;
        request.helpers = &helpers;
        request.killAfter = std::chrono::milliseconds(5000);
        request.timer = killClock;
        request.bestSystemVoice = [](std::string_view language) -> std::optional<std::string> {
            return "espeak-ng:" + std::string(language);
        };
        request.signalSent = signals.observer();
        request.environment = scratch.environment();
        return request;
    }
    std::shared_ptr<HelperNaturalRenderer> renderer() { return std::make_shared<HelperNaturalRenderer>(request()); }

    ReadingAudioRequest part(std::optional<std::string> voice = std::string("pocket:en:alba")) const {
        return ReadingAudioRequest{"Hello there.", std::move(voice), std::nullopt, scratch.path / "part.caf"};
    }
};

}  // namespace auren::NaturalVoicesHarness
