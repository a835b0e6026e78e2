#pragma once

// Real model files for the tests: the hub files pinned in
// Tests/Fixtures/Models/pins.json, fetched with the product's own downloader
// into a cache outside the build folder, and the files the engines load made
// from them by the test tools in Tests/Tools/ (cached too).
//
// How a test gets one (see RequireTestModel.hpp for the test macro):
//
//     testsupport::TestModels models;
//     AUREN_REQUIRE_TEST_MODEL(vocabulary, models.fetch("openai/whisper-tiny", "vocab.json"));
//     AUREN_REQUIRE_TEST_MODEL(model, models.converted(TestModelConversions::whisperTiny("q8_0")));
//     ... vocabulary.path, model.path, model.size, model.sha256 ...
//
// The macro skips the test, with the reason on a line of its own, when the
// hub cannot be reached, does not serve a file (HTTP 403 or 404) or the test
// tools are not installed, and fails it instead under CI=true. A file that
// arrives with another size or digest than its pin, or a conversion whose
// checks fail, is an error everywhere.
//
// A new pinned file: add its repository, commit, path, size and SHA-256 as
// measured on the downloaded bytes (`auren-test-models measure <repository>
// <revision> <path>` prints them) to pins.json. A new converted file: a
// TestModelConversion (TestModelConversions.hpp) naming the pinned files it
// is made from and the commands that make and check it; its test tools go in
// Tests/Tools/ with their pinned Python packages in a requirements file there.
// `auren-test-models prefetch` (the ctest entry models:prefetch, the set-up
// of the fixture test-models that every test labelled models requires, and a
// step of make test) fetches every pin and makes every conversion of
// TestModelConversions::all(). Tests of real models live in Tests/ModelsTests/
// (cmake/AurenTestModels.cmake links that program with the engines).
//
// The cache: $AUREN_TEST_MODELS, else ${XDG_CACHE_HOME:-~/.cache}/murmel-test-models:
//   hub/<repository>/<revision>/<path>        a fetched file, checked against
//                                             its pin at every fetch
//   hub/.../.<name>.download/<name>           a download under way, resumed
//   hub/.../.<name>.lock                      the file's lock
//   converted/<name>/<key>/<name>             a converted file, and beside it
//   converted/<name>/<key>/figures.json       its size and SHA-256 (checked at
//                                             every use) and its lock
// A conversion's key is the SHA-256 of its inputs' digests, its commands and
// the Python files and requirements of Tests/Tools/: a change to a converter
// or its pins makes the file again, while other clones sharing the cache keep
// theirs.
// AUREN_TEST_MODELS_HUB replaces the hub's address (the fault tests use it).

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenStorage/Models/FileDigest.hpp"
#include "AurenStorage/Models/ModelFetch.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"
#include "AurenStorage/Models/ModelPublish.hpp"
#include "AurenStorage/Models/PinnedDownload.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"
#include "Support/TestEnv.hpp"

extern char** environ;

namespace auren::testsupport {

// One file of the model hub as pins.json pins it.
struct TestModelPin {
    std::string repository;  // "openai/whisper-tiny"
    std::string revision;    // the commit
    std::string path;        // '/'-separated, below the repository
    std::int64_t size = -1;
    std::string sha256;

    bool operator==(const TestModelPin&) const = default;
};

// A file in the test model cache, with its figures.
struct TestModelFile {
    std::filesystem::path path;
    std::int64_t size = -1;
    std::string sha256;
};

// A file the tests cannot have here, for a reason that is not a fault of the
// code: the hub cannot be reached, does not serve the file, or the test tools
// are not installed. One line naming what is missing.
class TestModelsUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a file the engines load is made from pinned hub files: `steps` are run
// in order, each a command whose words may name `{python}` (the test tools'
// interpreter), `{tools}` (Tests/Tools), `{checker}` (auren-test-models),
// `{output}` (the file being made) and `{<input>}` (the fetched file of an
// input). The first step writes the file; the others check it, and the file
// is kept only when every step exits 0.
struct TestModelConversion {
    struct Input {
        std::string name;  // how the steps call it
        std::string repository;
        std::string path;
    };
    std::string name;  // the converted file's name
    std::vector<Input> inputs;
    std::vector<std::vector<std::string>> steps;
};

class TestModels {
public:
    struct Settings {
        std::filesystem::path root = defaultRoot();
        std::vector<TestModelPin> pins = pinned();
        // The hub's address: AUREN_TEST_MODELS_HUB, else pins.json's.
        std::string hubBase = defaultHub();
        ModelFetch fetch = CurlFetch{}.fetch();
        std::filesystem::path python = defaultPython();
        std::filesystem::path tools = defaultTools();
        std::filesystem::path checker = defaultChecker();
        // One line a download, damaged file or conversion; none when null.
        std::ostream* log = &std::cerr;
        // How long a file's lock is waited for (another process fetching or
        // converting it).
        std::chrono::minutes lockWait{10};
    };

    // What this object brought in so far.
    struct Counts {
        std::int64_t bytesFetched = 0;
        int filesFetched = 0;  // downloads finished (a resumed one counts once)
        int filesCached = 0;   // fetches the cache answered
        int conversionsMade = 0;
        int conversionsCached = 0;
    };

    TestModels() : TestModels(Settings{}) {}
    explicit TestModels(Settings settings) : settings_(std::move(settings)) {}

    const Settings& settings() const noexcept { return settings_; }
    const Counts& counts() const noexcept { return counts_; }

    // The pin of a file of pins.json; std::invalid_argument when it has none.
    const TestModelPin& pin(std::string_view repository, std::string_view path) const {
        for (const TestModelPin& pin : settings_.pins)
            if (pin.repository == repository && pin.path == path) return pin;
        throw std::invalid_argument("pins.json pins no " + std::string(repository) + " " + std::string(path));
    }

    // Where a pinned file lies in the cache.
    std::filesystem::path cachedPath(const TestModelPin& pin) const {
        return settings_.root / "hub" / pin.repository / pin.revision / pin.path;
    }

    // The pinned file, from the cache when the file there matches its pin,
    // else downloaded (resuming a partial download) and checked before it
    // takes its place. A cached file that does not match is deleted first
    // and fetched again. Under the file's lock.
    TestModelFile fetch(std::string_view repository, std::string_view path) { return fetch(pin(repository, path)); }

    TestModelFile fetch(const TestModelPin& pin) {
        if (!PinnedFiles::components(pin.repository) || !PinnedFiles::components(pin.revision) ||
            !PinnedFiles::components(pin.path))
            throw std::invalid_argument("the pin of " + pin.repository + " " + pin.path + " is not a plain path");
        const std::filesystem::path final = cachedPath(pin);
        const std::filesystem::path folder = final.parent_path();
        const std::string name = final.filename().string();
        AtomicFile::ensurePrivateDirectory(folder, testEnv());
        const ModelInstallLock lock = acquire(folder / ("." + name + ".lock"), pin.repository + " " + pin.path);
        const PinnedFile cached{name, pin.size, pin.sha256, ""};
        const TestModelFile file{final, pin.size, pin.sha256};
        if (std::filesystem::exists(final)) {
            try {
                PinnedDownload::verify(folder, cached, damagedSentence(pin), {nullptr, {}, testEnv()});
                ++counts_.filesCached;
                return file;
            } catch (const AurenError& error) {
                if (error.kind() != AurenError::Kind::incomplete) throw;
                note("the cached " + pin.repository + " " + pin.path + " does not match its pin; fetching it again");
            }
        }
        // The download is made in a folder of its own beside the file, under
        // the file's own name (which the downloader's sentences give).
        const std::filesystem::path staging = folder / ("." + name + ".download");
        AtomicFile::ensurePrivateDirectory(staging, testEnv());
        std::error_code ignored;
        const auto started = std::filesystem::file_size(staging / name, ignored);
        note("fetching " + pin.repository + " " + pin.path + " (" + std::to_string(pin.size) + " bytes" +
             (ignored || started == 0 ? std::string() : ", resuming at " + std::to_string(started)) + ")");
        download(pin, staging, cached);
        PinnedDownload::verify(staging, cached, damagedSentence(pin), {nullptr, {}, testEnv()});
        std::filesystem::rename(staging / name, final);
        AtomicFile::syncDirectory(folder, testEnv());
        std::filesystem::remove(staging, ignored);
        ++counts_.filesFetched;
        return file;
    }

    // The converted file, from the cache when it is there and matches the
    // figures recorded when it was made, else made again from its fetched
    // inputs under its lock. A step that fails: std::runtime_error naming it
    // (its output is in the test's output), and nothing is kept. The key
    // takes the inputs' digests from their pins, so that a cached file reads
    // none of its inputs (SmolLM2-1.7B's checkpoint alone is 3.4 GB to hash
    // at every use); they are fetched, and checked, only to make it.
    TestModelFile converted(const TestModelConversion& conversion) {
        std::string keyText = conversion.name + '\n';
        for (const TestModelConversion::Input& input : conversion.inputs)
            keyText += input.name + ' ' + pin(input.repository, input.path).sha256 + '\n';
        for (const auto& step : conversion.steps) {
            for (const std::string& word : step) keyText += word + ' ';
            keyText += '\n';
        }
        keyText += toolsDigest();
        const std::string key = SHA256::hex(keyText).substr(0, 16);
        const std::filesystem::path folder = settings_.root / "converted" / conversion.name / key;
        const std::filesystem::path final = folder / conversion.name;
        AtomicFile::ensurePrivateDirectory(folder, testEnv());
        const ModelInstallLock lock = acquire(folder / ".lock", conversion.name);
        if (auto file = recorded(folder, conversion.name)) {
            ++counts_.conversionsCached;
            return *file;
        }
        if (!std::filesystem::exists(settings_.python))
            throw TestModelsUnavailable("The test tools are not installed (no " + settings_.python.string() +
                                        "): run scripts/install-deps --test-tools.");
        // The inputs' locks are taken under the conversion's; a fetch never
        // takes a conversion's lock.
        std::map<std::string, std::string> words;
        for (const TestModelConversion::Input& input : conversion.inputs)
            words["{" + input.name + "}"] = fetch(input.repository, input.path).path.string();
        const std::filesystem::path staging = folder / (conversion.name + ".partial");
        std::filesystem::remove(staging);
        words["{python}"] = settings_.python.string();
        words["{tools}"] = settings_.tools.string();
        words["{checker}"] = settings_.checker.string();
        words["{output}"] = staging.string();
        note("converting " + conversion.name + " (key " + key + ")");
        for (const auto& step : conversion.steps) {
            std::vector<std::string> command;
            for (const std::string& word : step) command.push_back(substituted(word, words));
            const std::string failure = run(command);
            if (!failure.empty()) {
                std::filesystem::remove(staging);
                throw std::runtime_error("Making " + conversion.name + " failed: " + failure);
            }
        }
        ModelPublish::publish(staging, final, "the converted test model " + conversion.name, testEnv());
        const TestModelFile file = figures(final);
        nlohmann::json record = {{"size", file.size}, {"sha256", file.sha256}};
        AtomicFile::writeJSON(record, folder / "figures.json", 0600, testEnv());
        ++counts_.conversionsMade;
        return file;
    }

    // The size and SHA-256 of a file.
    static TestModelFile figures(const std::filesystem::path& path) {
        UniqueFD fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) throw std::runtime_error("cannot open " + path.string());
        const FileDigest digest =
            FileDigest::of(fd.get(), FileDigest::Algorithm::sha256, path.filename().string(), nullptr, {});
        return {path, digest.size, digest.hex};
    }

    // Whether a missing model fails a test instead of skipping it: under CI=true.
    static bool strict() {
        const char* ci = ::getenv("CI");
        return ci != nullptr && std::string_view(ci) == "true";
    }

    static std::filesystem::path defaultRoot() {
        if (const char* root = ::getenv("AUREN_TEST_MODELS"); root != nullptr && *root != '\0') return root;
        if (const char* cache = ::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/')
            return std::filesystem::path(cache) / "murmel-test-models";
        const char* home = ::getenv("HOME");
        return std::filesystem::path(home != nullptr && *home == '/' ? home : "/tmp") / ".cache" / "murmel-test-models";
    }

    static std::string defaultHub() {
        if (const char* hub = ::getenv("AUREN_TEST_MODELS_HUB"); hub != nullptr && *hub != '\0') return hub;
        return pinsDocument().value("hub", std::string("https://huggingface.co"));
    }

    // The pins of pins.json.
    static std::vector<TestModelPin> pinned() {
        std::vector<TestModelPin> pins;
        for (const auto& entry : pinsDocument().at("files")) {
            pins.push_back({entry.at("repository").get<std::string>(), entry.at("revision").get<std::string>(),
                            entry.at("path").get<std::string>(), entry.at("size").get<std::int64_t>(),
                            entry.at("sha256").get<std::string>()});
        }
        return pins;
    }

    static std::filesystem::path pinsFile() {
#ifdef AUREN_TEST_MODEL_PINS
        return AUREN_TEST_MODEL_PINS;
#else
        return {};
#endif
    }
    static std::filesystem::path defaultPython() {
#ifdef AUREN_TEST_TOOLS_PYTHON
        return AUREN_TEST_TOOLS_PYTHON;
#else
        return {};
#endif
    }
    static std::filesystem::path defaultTools() {
#ifdef AUREN_TEST_TOOLS_DIR
        return AUREN_TEST_TOOLS_DIR;
#else
        return {};
#endif
    }
    static std::filesystem::path defaultChecker() {
#ifdef AUREN_TEST_MODELS_TOOL
        return AUREN_TEST_MODELS_TOOL;
#else
        return {};
#endif
    }

private:
    static const nlohmann::json& pinsDocument() {
        static const nlohmann::json document = [] {
            std::ifstream in(pinsFile());
            if (!in) throw std::runtime_error("cannot read " + pinsFile().string());
            return nlohmann::json::parse(in);
        }();
        return document;
    }

    static std::string damagedSentence(const TestModelPin& pin) {
        return "The downloaded test model file " + pin.repository + " " + pin.path +
               " is damaged (its size or SHA-256 is not the pinned one) and was deleted.";
    }

    void note(const std::string& line) const {
        if (settings_.log) *settings_.log << "test models: " << line << std::endl;
    }

    ModelInstallLock acquire(const std::filesystem::path& lockFile, const std::string& what) const {
        const ModelInstallLock::Texts texts{"Cannot open the test model lock " + lockFile.string() + ".",
                                            what + " is still being fetched or made by another process."};
        const auto tries = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(settings_.lockWait) /
                                            ModelInstallLock::pause);
        return ModelInstallLock::acquire(
            lockFile, texts, [](BootClock::duration duration, std::stop_token token) { return sleepFor(duration, token); },
            testEnv(), {}, std::max(1, tries));
    }

    // PinnedDownload::transfer over the settings' fetch, counting the bytes
    // and telling a hub that cannot be reached or does not serve the file
    // (TestModelsUnavailable) from one that sent another file (the
    // product's error, passed on).
    void download(const TestModelPin& pin, const std::filesystem::path& folder, const PinnedFile& partial) {
        std::optional<HubResponse> answer;
        bool declined = false;
        const ModelFetch counting = [&](const ModelFetchRequest& request,
                                        const std::function<bool(const HubResponse&)>& onResponse,
                                        const std::function<void(std::string_view)>& onBody, std::stop_token token) {
            settings_.fetch(
                request,
                [&](const HubResponse& response) {
                    answer = response;
                    declined = !onResponse(response);
                    return !declined;
                },
                [&](std::string_view piece) {
                    counts_.bytesFetched += static_cast<std::int64_t>(piece.size());
                    onBody(piece);
                },
                std::move(token));
        };
        const std::string url = PinnedFiles::hubURL(settings_.hubBase, pin.repository, pin.revision, pin.path);
        const std::string file = pin.repository + " " + pin.path;
        try {
            PinnedDownload::transfer(folder, partial, url, counting, {nullptr, {}, testEnv()});
        } catch (const AurenError& error) {
            // A file that cannot be written is this machine's fault.
            if (error.kind() == AurenError::Kind::io) throw;
            if (!answer) {
                throw TestModelsUnavailable("The model hub " + settings_.hubBase + " cannot be reached for " + file +
                                            ": " + error.what());
            }
            // Another file than the pinned one.
            if (declined && (answer->status == 200 || answer->status == 206)) throw;
            if (declined) {
                throw TestModelsUnavailable("The model hub does not serve " + file + " here (HTTP " +
                                            std::to_string(answer->status) + ").");
            }
            throw TestModelsUnavailable("The download of " + file + " from " + settings_.hubBase +
                                        " broke off: " + error.what());
        }
    }

    // The converted file recorded in `folder`, when it still matches its
    // figures; a file that does not is deleted.
    std::optional<TestModelFile> recorded(const std::filesystem::path& folder, const std::string& name) const {
        std::ifstream in(folder / "figures.json");
        if (!in || !std::filesystem::exists(folder / name)) return std::nullopt;
        const auto record = nlohmann::json::parse(in, nullptr, false);
        if (!record.is_object() || !record.contains("size") || !record.contains("sha256")) return std::nullopt;
        const PinnedFile pin{name, record["size"].get<std::int64_t>(), record["sha256"].get<std::string>(), ""};
        try {
            PinnedDownload::verify(folder, pin, "The converted test model " + name + " is damaged and was deleted.",
                                   {nullptr, {}, testEnv()});
        } catch (const AurenError& error) {
            if (error.kind() != AurenError::Kind::incomplete) throw;
            note("the converted " + name + " does not match its figures; making it again");
            return std::nullopt;
        }
        return TestModelFile{folder / name, pin.size, pin.sha256};
    }

    // The digests of the test tools (the Python files and requirements of
    // their folder), by name.
    std::string toolsDigest() const {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(settings_.tools)) {
            for (const auto& entry : std::filesystem::directory_iterator(settings_.tools)) {
                const std::string extension = entry.path().extension().string();
                if (entry.is_regular_file() && (extension == ".py" || extension == ".txt")) files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        std::string text;
        for (const auto& file : files) text += file.filename().string() + ' ' + figures(file).sha256 + '\n';
        return text;
    }

    static std::string substituted(std::string word, const std::map<std::string, std::string>& words) {
        for (const auto& [name, value] : words) {
            for (auto at = word.find(name); at != std::string::npos; at = word.find(name, at + value.size()))
                word.replace(at, name.size(), value);
        }
        return word;
    }

    // Runs a command with this process's output; what went wrong, or
    // nothing when it exited 0.
    static std::string run(const std::vector<std::string>& command) {
        std::string shown;
        for (const std::string& word : command) shown += (shown.empty() ? "" : " ") + word;
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return "cannot start " + shown;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
        const std::string end = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                                  : "ended with signal " + std::to_string(WTERMSIG(status));
        return shown + " " + end + " (its output is above).";
    }

    Settings settings_;
    Counts counts_;
};

}  // namespace auren::testsupport
