/*
 * Drives a model install from end to end without a real hub, and keeps what the install reported
 * for the test to check. A loopback server serves a generated body, while the size and hash pin
 * and the fetch are both derived from that same body. `setUp` joins these with the seams, whose
 * callbacks write back into the fixture's lists and counters. The fixture must therefore stay
 * alive and in place while an install runs. `ScriptedTransport` replaces the server where a test
 * needs a hub that sends fewer bytes than it announced.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenLlama/Install/TidyModelFetch.hpp"
#include "AurenLlama/Install/TidyModelInstall.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::llamatestsupport {

namespace fs = std::filesystem;

// A Tidy Up models root in a temporary folder, a small model file under a
// test pin served by a loopback hub, and what an install reported.
struct TidyInstallFixture {
    testsupport::TemporaryFolder folder;
    testsupport::LoopbackHTTPServer server;
    // Serves as the source for `pin()` and `fetch()`, which read it anew at each call. Changing it
    // without calling `serve` leaves the server with the old bytes under a new pin.
    std::string body = bodyOf(300000, 7);
    std::vector<std::string> notices;
    std::vector<double> progress;
    std::vector<fs::path> loaded;
    std::optional<std::string> loadFailure;
    int waits = 0;
    std::optional<std::int64_t> freeBytes;    // the free space the install is told; none: not told
    // The speed the install's timing gives, or its failure; no timing at
    // all without either.
    std::optional<LocalModelSpeed> speed;
    std::optional<std::string> timingFailure;
    std::vector<fs::path> timed;

    static constexpr const char* hubPath = "/unsloth/Qwen3.5-9B-GGUF/resolve/rev/Qwen3.5-9B-Q4_K_M.gguf";

    TidyInstallFixture() { serve(body); }

    static std::string bodyOf(std::size_t size, unsigned salt) {
        std::string bytes(size, '\0');
        // 131 is odd, so the first term alone would repeat every 256 bytes; `i / 977` shifts the
        // pattern so that it drifts along the file. With salt 7, byte 0 is 7, byte 1 is 138 and
        // byte 977 is (127987 + 1 + 7) & 0xFF = 251.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977 + salt) & 0xFF);
        return bytes;
    }

    static std::string sha256Of(const std::string& data) { return SHA256::hex(data); }

    // Leaves `body` alone, so passing other bytes makes the hub disagree with the pin. The given
    // route keeps its other settings; only its body is replaced.
    void serve(const std::string& bytes, testsupport::LoopbackHTTPServer::Route route = {}) {
        route.body = bytes;
        server.serve(hubPath, route);
    }

    fs::path root() const { return folder / "tidy"; }
    fs::path modelFile() const { return TidyModel::file(root()); }
    fs::path partialFile() const { return TidyModel::partialFile(root()); }
    fs::path copyFile() const { return TidyModel::copyFile(root()); }
    fs::path lockFile() const { return TidyModel::lockFile(root()); }

    TidyModelPin pin() const { return {static_cast<std::int64_t>(body.size()), sha256Of(body)}; }

    // The loopback hub over libcurl.
    TidyModelFetch::Fetch fetch() const {
        return TidyModelFetch::over(server.url(hubPath), static_cast<std::int64_t>(body.size()), CurlFetch{}.fetch());
    }

    // The environment of the install's file steps (a test's fault plan).
    std::reference_wrapper<const SystemEnv> env = SystemEnv::host();

    // Whether there is a `measure` is settled when this runs, so `speed` or `timingFailure` must
    // be set before `setUp`. `loadFailure` and `freeBytes` are read only when the install calls
    // the seam.
    TidyModelInstall::Seams seams() {
        return {
            .loadCheck =
                [this](const fs::path& file) {
                    // Recorded before the throw, so `loaded` also lists files whose check failed.
                    loaded.push_back(file);
                    if (loadFailure) throw std::runtime_error(*loadFailure);
                },
            .sleep =
                [this](BootClock::duration, std::stop_token) {
                    // Returns at once whatever the duration, so waits cost the test no time and
                    // are only counted.
                    ++waits;
                    return true;
                },
            .freeBytes = [this](const fs::path&) { return freeBytes; },
            .measure = !speed && !timingFailure
                           ? decltype(TidyModelInstall::Seams::measure){}
                           : [this](const fs::path& file, const SystemEnv&) -> std::optional<LocalModelSpeed> {
                                 timed.push_back(file);
                                 // The failure wins when `speed` is set as well.
                                 if (timingFailure) throw std::runtime_error(*timingFailure);
                                 return speed;
                             },
            .env = env,
        };
    }

    void setUp(bool force = false, const std::optional<fs::path>& source = std::nullopt,
               std::optional<TidyModelPin> withPin = std::nullopt, std::optional<TidyModelFetch::Fetch> through = {},
               std::stop_token token = {}) {
        // Notices and progress are appended, so a second call on the same fixture adds to those of
        // the first.
        TidyModelInstall::setUp(
            force, source, root(), withPin ? *withPin : pin(), through ? *through : fetch(),
            [this](const std::string& text) { notices.push_back(text); },
            [this](double fraction) { progress.push_back(fraction); }, seams(), token);
    }

    std::size_t requests() const { return server.requests().size(); }

    void plant(const fs::path& path, const std::string& bytes) const {
        fs::create_directories(path.parent_path());
        testsupport::writeFile(path, bytes);
    }
};

// A transport that answers as a hub that announces `announced` bytes but
// sends only `body`, and then ends without a transport error: 200 from 0,
// 206 with its "Content-Range" from a later offset. The requests it saw.
struct ScriptedTransport {
    std::int64_t announced = 0;
    std::string body;
    std::vector<ModelFetchRequest> requests;

    // The returned function holds `this`, so the transport must outlive it.
    ModelFetch fetch() {
        return [this](const ModelFetchRequest& request, const std::function<bool(const HubResponse&)>& onResponse,
                      const std::function<void(std::string_view)>& onBody, std::stop_token) {
            requests.push_back(request);
            HubResponse response{200, announced, std::nullopt};
            if (request.offset > 0) {
                // With 1000 bytes announced and offset 100, this gives a length of 900 and "bytes
                // 100-999/1000".
                response = {206, announced - request.offset,
                            "bytes " + std::to_string(request.offset) + "-" + std::to_string(announced - 1) + "/" +
                                std::to_string(announced)};
            }
            if (!onResponse(response)) return;
            std::string_view rest(body);
            // Capped at the body's size, since `remove_prefix` past the end is undefined; an
            // offset at or beyond the end sends no bytes.
            rest.remove_prefix(std::min<std::size_t>(rest.size(), static_cast<std::size_t>(request.offset)));
            while (!rest.empty()) {
                // A body of 150000 bytes arrives as pieces of 65536, 65536 and 18928.
                const std::size_t count = std::min<std::size_t>(rest.size(), 64 * 1024);
                onBody(rest.substr(0, count));
                rest.remove_prefix(count);
            }
        };
    }
};

}  // namespace auren::llamatestsupport
