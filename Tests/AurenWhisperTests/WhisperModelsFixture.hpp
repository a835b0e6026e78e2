/*
 * Lets tests run the real model set-up against a loopback server and a temporary folder. A test
 * may change the served route, the load outcome or the dependencies, then runs setUp() or
 * setUpWith() and reads what the callbacks recorded. Paths and pin are computed from the current
 * model name and body at each call, so changes to those must come before the run they are meant
 * for.
 */
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "Support/TestEnv.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren::testsupport {

// A models root under a temporary folder, a loopback hub serving a small
// model file under a test pin, and what an install reported.
struct WhisperModelsFixture {
    TemporaryFolder folder;
    LoopbackHTTPServer server;
    std::string model = "test-model";
    std::string body;
    std::vector<std::string> notices;
    std::vector<double> progress;
    std::vector<fs::path> loaded;
    std::optional<std::string> loadFailure;
    // Runs inside the load check, after the path is recorded and before loadFailure is thrown, so
    // a test can act at exactly that moment.
    std::function<void()> duringLoad;
    int waits = 0;

    static constexpr const char* hubPath = "/ggerganov/whisper.cpp/resolve/rev1/ggml-large-v3-turbo.bin";

    WhisperModelsFixture() : body(bodyOf(300000)) { serve(body); }

    static std::string bodyOf(std::size_t size) {
        std::string bytes(size, '\0');
        // The bytes are the same on every run: byte 1 is 131 and byte 2 is 262 & 0xFF = 6. The i /
        // 977 term shifts the pattern as it goes; without it the content would repeat every 256
        // bytes, and a misplaced block could go unnoticed.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
        return bytes;
    }

    static std::string sha256Of(const std::string& data) {
        SHA256 digest;
        digest.update(data.data(), data.size());
        return digest.hexDigest();
    }

    void serve(const std::string& bytes, LoopbackHTTPServer::Route route = {}) {
        // Overwrites any body set in the route, so the route argument is useful only for its other
        // settings, such as status or cutAfter.
        route.body = bytes;
        server.serve(hubPath, route);
    }

    fs::path root() const { return folder / "whisper"; }
    fs::path final() const { return root() / model; }
    fs::path staging() const { return root() / (model + ".download"); }
    fs::path lockFile() const { return root() / ("." + model + ".install.lock"); }
    fs::path installedFile() const { return WhisperModels::modelFolder(final(), model) / "ggml-large-v3-turbo.bin"; }
    fs::path stagedFile() const { return WhisperModels::modelFolder(staging(), model) / "ggml-large-v3-turbo.bin"; }

    PinnedFile pin() const {
        // The pin describes body, not what the server was last told to send, so serving other
        // bytes is how a test produces a damaged download.
        return PinnedFile{"ggml-large-v3-turbo.bin", static_cast<std::int64_t>(body.size()), sha256Of(body), ""};
    }

    // The load check and sleep callbacks hold a pointer to this fixture, so the returned value
    // must not be used after the fixture is gone.
    WhisperModelsDependencies dependencies() {
        return {
            .hubBase = server.base(),
            .revision = "rev1",
            .pin = pin(),
            .fetch = CurlFetch{}.fetch(),
            .loadCheck =
                [this](const fs::path& file, std::stop_token) {
                    loaded.push_back(file);
                    if (duringLoad) duringLoad();
                    if (loadFailure) throw AurenError::unavailable(*loadFailure);
                },
            .now = [] { return dateFromUnixSeconds(1700000000); },
            .sleep =
                [this](BootClock::duration, std::stop_token) {
                    ++waits;
                    return true;
                },
            .env = testsupport::testEnv(),
        };
    }

    void setUp(bool force = false, const std::optional<fs::path>& source = std::nullopt, std::stop_token token = {}) {
        setUpWith(dependencies(), force, source, token);
    }

    void setUpWith(const WhisperModelsDependencies& dependencies, bool force = false,
                   const std::optional<fs::path>& source = std::nullopt, std::stop_token token = {}) {
        // Notices and progress are appended and never cleared here; a test that checks a second
        // run must empty them itself.
        WhisperModels::setUp(
            root(), model, force, source, [this](const std::string& text) { notices.push_back(text); },
            [this](double value) { progress.push_back(value); }, dependencies, token);
    }

    // An installed folder as an install leaves it, made by hand.
    void plantInstalled(const std::string& markerModel) const {
        fs::create_directories(installedFile().parent_path());
        writeFile(installedFile(), body);
        const WhisperModels::Marker marker{1, markerModel, "ggerganov/whisper.cpp", dateFromUnixSeconds(1700000000)};
        writeFile(final() / "installed.json", AurenJSON::encode(nlohmann::json(marker), true));
    }

    bool installed() const { return WhisperModels::isInstalled(final(), model, pin(), testsupport::testEnv()); }
};

}  // namespace auren::testsupport
