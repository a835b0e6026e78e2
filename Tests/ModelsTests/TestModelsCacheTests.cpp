/*
 * Checks how the model cache verifies, downloads, resumes and shares files. Each test points a
 * cache at a temporary folder and compares its counters, log and error messages with the figures
 * of a pin, which holds a file's size, SHA-256 and revision. Most of the behaviour is seen through
 * the cache object in this process; the lock and the exit statuses are seen by running the
 * command-line tool as child processes, which get their settings from environment variables. One
 * test serves the error replies from a local HTTP server.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModels.hpp"
#include "Support/WaitUntil.hpp"

// The test model cache against the real model hub, each test in a cache of
// its own, on the small files of whisper-tiny.

namespace auren {
namespace TestModelsCacheTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::TestModelFile;
using testsupport::TestModelPin;
using testsupport::TestModels;

const std::string repository = "openai/whisper-tiny";

// A cache of its own under `root`, its lines kept in `log`.
TestModels::Settings privateCache(const fs::path& root, std::ostringstream& log) {
    TestModels::Settings settings;
    settings.root = root;
    settings.log = &log;
    return settings;
}

// The settings' fetch, recording the offset of every request.
ModelFetch recording(ModelFetch fetch, std::vector<std::int64_t>& offsets) {
    // The wrapped fetch is copied into the closure, so the result can be assigned back to the very
    // setting it came from. `offsets` is held by reference and must outlive the returned function.
    return [fetch, &offsets](const ModelFetchRequest& request, const std::function<bool(const HubResponse&)>& onResponse,
                             const std::function<void(std::string_view)>& onBody, std::stop_token token) {
        // Noted before the call is passed on, so a request that fails is counted too.
        offsets.push_back(request.offset);
        fetch(request, onResponse, onBody, std::move(token));
    };
}

void flipByte(const fs::path& file, std::int64_t at) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekg(at);
    // Flipping the lowest bit gives a different byte whatever its value, and the file keeps its
    // size, so a check of the size alone would not notice.
    const char byte = static_cast<char>(stream.get() ^ 0x01);
    // Reading moved the position past the byte, so it is set back. A stream open both ways also
    // needs a seek between a read and a write.
    stream.seekp(at);
    stream.put(byte);
}

// A port of 127.0.0.1 where nothing listens.
std::uint16_t closedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, which makes the kernel choose a free one at bind; getsockname then
    // tells which. As listen is never called and the socket is closed, a connection to that port
    // is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

// Whether the process `pid` has `file` open.
bool holdsOpen(pid_t pid, const fs::path& file) {
    std::error_code error;
    // With an error code, a process that is gone gives an empty loop and the answer false instead
    // of an exception.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code linkError;
        // A descriptor closed since the listing gives an empty path, which does not match. The
        // kernel's link holds the resolved path, so `file` must be absolute and free of symbolic
        // links.
        if (fs::read_symlink(entry.path(), linkError) == file) return true;
    }
    return false;
}

TEST(TestModelsCache, ACachedFileWithOneChangedByteIsRefusedAndFetchedAgain) {
    TemporaryFolder root;
    std::ostringstream log;
    TestModels models(privateCache(root.path(), log));
    const TestModelPin& pin = models.pin(repository, "vocab.json");
    AUREN_REQUIRE_TEST_MODEL(first, models.fetch(pin));
    EXPECT_EQ(models.counts().filesFetched, 1);
    EXPECT_EQ(models.counts().bytesFetched, pin.size);

    AUREN_REQUIRE_TEST_MODEL(cached, models.fetch(pin));
    EXPECT_EQ(cached.path, first.path);
    EXPECT_EQ(models.counts().filesCached, 1) << "a file that matches its pin is not fetched again";
    EXPECT_EQ(models.counts().bytesFetched, pin.size);

    flipByte(first.path, pin.size / 2);
    AUREN_REQUIRE_TEST_MODEL(again, models.fetch(pin));
    EXPECT_EQ(models.counts().filesFetched, 2) << "the changed file was refused and downloaded again";
    // Twice the size means the second download began at zero: the damaged file was not used as the
    // start of a resumed one.
    EXPECT_EQ(models.counts().bytesFetched, 2 * pin.size);
    EXPECT_EQ(TestModels::figures(again.path).sha256, pin.sha256);
    EXPECT_NE(log.str().find("the cached openai/whisper-tiny vocab.json does not match its pin; fetching it again"),
              std::string::npos)
        << log.str();
}

TEST(TestModelsCache, APinTheServedFileDoesNotMatchIsRefusedWithTheDownloadersSentence) {
    // Each case alters the pin and leaves the served file as it is. `sentence` is the whole
    // expected message.
    struct Case {
        const char* name;
        std::int64_t sizeChange;
        bool digestChanged;
        std::string sentence;
    };
    // The file has 1983 bytes. A pin of 1984 or 1982 is refused over the length of the reply, as a
    // file that was not sent; with the right length and another digest, the file is downloaded
    // first, then found damaged and deleted.
    const std::vector<Case> cases = {
        {"another digest", 0, true,
         "The downloaded test model file openai/whisper-tiny config.json is damaged (its size or SHA-256 is not the "
         "pinned one) and was deleted."},
        {"a longer size", 1, false, "The model hub did not send config.json (HTTP 200, 1983 bytes)."},
        {"a shorter size", -1, false, "The model hub did not send config.json (HTTP 200, 1983 bytes)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        std::ostringstream log;
        TestModels models(privateCache(root.path(), log));
        // A copy, unlike the references in the other tests, so the changes below do not touch the
        // pin the cache itself holds.
        TestModelPin pin = models.pin(repository, "config.json");
        pin.size += c.sizeChange;
        // The digit becomes '1' if it was '0' and '0' otherwise, so the digest is certain to
        // differ and is still valid hexadecimal of the same length.
        if (c.digestChanged) pin.sha256[10] = pin.sha256[10] == '0' ? '1' : '0';
        // Stays empty if the fetch succeeds, and the comparison below then fails, since an empty
        // optional equals no sentence.
        std::optional<std::string> refused;
        AUREN_REQUIRE_TEST_MODEL(unused, [&] {
            try {
                return models.fetch(pin);
            } catch (const AurenError& error) {
                refused = error.what();
                return TestModelFile{};
            }
        }());
        EXPECT_EQ(refused, c.sentence);
        EXPECT_FALSE(fs::exists(models.cachedPath(pin))) << "nothing takes the pinned file's place";
    }
}

TEST(TestModelsCache, APartialDownloadIsResumedWhereItStopped) {
    TemporaryFolder whole;
    TemporaryFolder root;
    std::ostringstream log;
    // This cache supplies the true bytes of the file. The resumed download happens in the second
    // one, which starts out empty.
    TestModels source(privateCache(whole.path(), log));
    const TestModelPin& pin = source.pin(repository, "vocab.json");
    AUREN_REQUIRE_TEST_MODEL(complete, source.fetch(pin));

    // The first half of the file, where an interrupted download leaves it.
    TestModels::Settings settings = privateCache(root.path(), log);
    std::vector<std::int64_t> offsets;
    // The wrapper still calls the default fetch, so the requests go to the real hub and are merely
    // noted.
    settings.fetch = recording(settings.fetch, offsets);
    TestModels models(settings);
    // The test relies on this layout: the partial file keeps its name inside a hidden folder
    // beside the final path. With any other name the cache would find nothing to resume.
    const fs::path partial = models.cachedPath(pin).parent_path() / ".vocab.json.download" / "vocab.json";
    fs::create_directories(partial.parent_path());
    // For 835550 bytes this is 417775, the offset that the log line below must name.
    const std::int64_t half = pin.size / 2;
    testsupport::writeFile(partial, testsupport::readFile(complete.path).substr(0, static_cast<std::size_t>(half)));

    AUREN_REQUIRE_TEST_MODEL(resumed, models.fetch(pin));
    // A download begun anew would give an offset of 0, and a failed attempt followed by another
    // would give two entries.
    EXPECT_EQ(offsets, std::vector<std::int64_t>{half}) << "one request, from the end of the partial file";
    EXPECT_EQ(models.counts().bytesFetched, pin.size - half);
    EXPECT_EQ(TestModels::figures(resumed.path).sha256, pin.sha256);
    EXPECT_FALSE(fs::exists(partial.parent_path())) << "the download's folder goes once the file is in place";
    EXPECT_NE(log.str().find("fetching openai/whisper-tiny vocab.json (835550 bytes, resuming at 417775)"),
              std::string::npos)
        << log.str();
}

TEST(TestModelsCache, TwoProcessesFetchingOneFileAtOnceDownloadItOnce) {
    TemporaryFolder root;
    std::ostringstream log;
    TestModels models(privateCache(root.path(), log));
    const TestModelPin& pin = models.pin(repository, "vocab.json");
    // A small file shows that the hub can be reached before any process is started, so a missing
    // network is dealt with here and not as a failed child.
    AUREN_REQUIRE_TEST_MODEL(reached, models.fetch(repository, "config.json"));
    const fs::path lockFile = models.cachedPath(pin).parent_path() / ".vocab.json.lock";
    // The child processes learn the cache folder from this variable, so it is set before they
    // start.
    const testsupport::EnvironmentScope cache("AUREN_TEST_MODELS", root.path().string());

    // Declared outside the block because the processes must outlive the lock, which is released at
    // the block's end. Waiting for their output inside it would never end, as they would be
    // waiting for the lock.
    std::vector<std::unique_ptr<testsupport::ChildProcess>> fetchers;
    {
        // Both processes start while the file's lock is held here, and wait
        // for it; then they meet each other at the lock.
        const ModelInstallLock held = ModelInstallLock::acquire(
            lockFile, {"cannot open", "busy"}, [](BootClock::duration, std::stop_token) { return true; },
            testsupport::testEnv(), {}, 1);
        for (int index = 0; index < 2; ++index) {
            fetchers.push_back(std::make_unique<testsupport::ChildProcess>(
                AUREN_TEST_MODELS_TOOL, std::vector<std::string>{"fetch", repository, "vocab.json"}));
            fetchers.back()->closeInput();
        }
        // Without this wait one process could finish before the other had started, and the test
        // would pass without the two ever meeting.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return holdsOpen(fetchers[0]->pid(), lockFile) && holdsOpen(fetchers[1]->pid(), lockFile);
        })) << "both processes wait at the file's lock";
    }
    std::int64_t fetched = 0;
    for (const auto& fetcher : fetchers) {
        // The output is read to its end before the wait; a child blocked on a full pipe would
        // otherwise never exit.
        const std::string output = fetcher->readAll();
        const int status = fetcher->wait();
        ASSERT_EQ(status, 0) << output;
        const auto at = output.find("fetched ");
        ASSERT_NE(at, std::string::npos) << output;
        // "fetched " has eight characters, so the number starts at `at + 8`. One process reports
        // 835550 and the other 0; two downloads would add up to 1671100.
        fetched += std::stoll(output.substr(at + 8));
    }
    EXPECT_EQ(fetched, pin.size) << "one process downloaded the file, the other found it in the cache";
    EXPECT_EQ(TestModels::figures(models.cachedPath(pin)).sha256, pin.sha256);
}

TEST(TestModelsCache, AHubThatCannotBeReachedIsOneLineAndSkipsUnlessUnderCI) {
    TemporaryFolder root;
    std::ostringstream log;
    TestModels::Settings settings = privateCache(root.path(), log);
    settings.hubBase = "http://127.0.0.1:" + std::to_string(closedPort());
    TestModels models(settings);
    try {
        models.fetch(repository, "config.json");
        ADD_FAILURE() << "a hub where nothing listens gave the file";
    } catch (const testsupport::TestModelsUnavailable& missing) {
        const std::string line = missing.what();
        EXPECT_TRUE(line.starts_with("The model hub " + settings.hubBase +
                                     " cannot be reached for openai/whisper-tiny config.json: The download failed: "))
            << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }

    // The prefetch of make test and of the models fixture: skipped (77)
    // outside CI, failed under CI=true.
    const testsupport::EnvironmentScope cache("AUREN_TEST_MODELS", root.path().string());
    // The tool is a separate process and does not see `settings`, so the unreachable address is
    // handed to it through the environment.
    const testsupport::EnvironmentScope hub("AUREN_TEST_MODELS_HUB", settings.hubBase);
    struct Case {
        std::optional<std::string> ci;
        int status;
    };
    // The unset case is set explicitly, because the tests may themselves run where CI is defined.
    // "false" must behave like unset, which a mere test for the variable's presence would get
    // wrong.
    for (const Case& c : {Case{std::nullopt, 77}, Case{"false", 77}, Case{"true", 1}}) {
        const testsupport::EnvironmentScope ci("CI", c.ci);
        EXPECT_EQ(testsupport::ChildProcess::run(AUREN_TEST_MODELS_TOOL, {"prefetch"}), c.status)
            << "CI=" << c.ci.value_or("(unset)");
    }
}

TEST(TestModelsCache, AFileTheHubDoesNotServeIsOneLineNamingRepositoryAndFile) {
    testsupport::LoopbackHTTPServer server;
    TemporaryFolder root;
    std::ostringstream log;
    TestModels::Settings settings = privateCache(root.path(), log);
    settings.hubBase = server.base();
    TestModels models(settings);
    const TestModelPin& pin = models.pin(repository, "config.json");
    for (const int status : {403, 404}) {
        // The path contains the pin's revision, so the reply is found only if the cache asks for
        // exactly that revision.
        server.serve("/openai/whisper-tiny/resolve/" + pin.revision + "/config.json",
                     {.body = "Access to this repository is restricted.", .status = status});
        // Fresh for each status: if a fetch did not throw, the empty line would fail the
        // comparison instead of the previous message passing it.
        std::string line;
        try {
            models.fetch(pin);
        } catch (const testsupport::TestModelsUnavailable& missing) {
            line = missing.what();
        }
        // Comparing the whole message also shows that the server's own text, sent as the body,
        // does not get into it.
        EXPECT_EQ(line, "The model hub does not serve openai/whisper-tiny config.json here (HTTP " +
                            std::to_string(status) + ").");
    }
}

}  // namespace TestModelsCacheTests
}  // namespace auren
