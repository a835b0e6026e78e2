#include <gtest/gtest.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenPocket/Engine/PocketGgmlEngine.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "AurenPocketTests/Engine/TinyPocketModel.hpp"
#include "AurenPocketTests/Engine/TinyTokenizer.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceMarker.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackHub.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalVoicePackHubTests {

namespace fs = std::filesystem;
using testsupport::thrownMessage;
using Route = testsupport::LoopbackHTTPServer::Route;

constexpr NaturalVoicePack english = NaturalVoicePack::english;
constexpr std::int64_t modelWidth = 32;
constexpr std::int64_t latentWidth = 8;
const std::string language = "v2.1/english/";
const std::string weightsPath = language + "model.safetensors";
const std::string tokenizerPath = language + "tokenizer.model";
const std::string albaPath = language + "constants_bin/alba.safetensors";
const std::string unofferedPath = language + "constants_bin/nobody.safetensors";

// The files of a tiny English pack of random weights that the engine loads
// (one layer of width 32, a trained tiny tokenizer, the voices "alba" and
// an unoffered "nobody"), by repository path.
std::map<std::string, std::string> tinyPackFiles() {
    testsupport::TemporaryFolder folder;
    TinyTokenizer::train(folder.path());
    SeededGenerator generator(41);
    TinyPocketModel::Tensors tensors;
    tensors["flow_lm.conditioner.embed.weight"] = {
        {TinyTokenizer::vocabulary + 1, modelWidth},
        TinyPocketModel::randomValues(generator, (TinyTokenizer::vocabulary + 1) * modelWidth, 1.0)};
    TinyPocketModel::addRandomLayer(tensors, "flow_lm.transformer.layers.0.", modelWidth, 4 * modelWidth, true,
                                    generator);
    TinyPocketModel::addRandomLinear(tensors, "flow_lm.input_linear", modelWidth, latentWidth, generator);
    tensors["flow_lm.bos_emb"] = {{latentWidth}, TinyPocketModel::randomValues(generator, latentWidth, 1.0)};
    tensors["flow_lm.emb_mean"] = {{latentWidth}, TinyPocketModel::randomValues(generator, latentWidth, 0.1)};
    tensors["flow_lm.emb_std"] = {{latentWidth}, TinyPocketModel::randomValues(generator, latentWidth, 0.1, 1.0)};
    TinyPocketModel::addRandomEndHead(tensors, "flow_lm.", modelWidth, generator);
    tensors["flow_lm.out_eos.bias"].values[0] = -100.0f;
    TinyPocketModel::addRandomFlowHead(tensors, "flow_lm.flow_net.", latentWidth, 16, modelWidth, 2, 16, true,
                                       generator);
    TinyPocketModel::addRandomDecoder(tensors, latentWidth, 32, generator);
    TinyPocketModel::writeSafetensors(folder / "weights", tensors);
    const auto voice = [&generator] {
        return TinyPocketModel::Tensors{
            {"audio_prompt", {{1, 3, modelWidth}, TinyPocketModel::randomValues(generator, 3 * modelWidth, 1.0)}}};
    };
    TinyPocketModel::writeSafetensors(folder / "alba", voice());
    TinyPocketModel::writeSafetensors(folder / "nobody", voice());
    return {{weightsPath, testsupport::readFile(folder / "weights")},
            {tokenizerPath, testsupport::readFile(folder / "tokenizer.model")},
            {albaPath, testsupport::readFile(folder / "alba")},
            {unofferedPath, testsupport::readFile(folder / "nobody")}};
}

// A hub on 127.0.0.1 serving the tiny pack at the pinned revision: its
// listing in two pages (the weights as a large file with its SHA-256, the
// rest with git blob hashes) and its files.
struct TinyHub {
    TinyHub() : files(tinyPackFiles()) {
        const fs::path scratch = scratchFolder.path() / "digest";
        for (const auto& [path, bytes] : files) {
            testsupport::writeFile(scratch, bytes);
            const auto size = static_cast<std::int64_t>(bytes.size());
            nlohmann::json entry = {{"type", "file"}, {"path", path}, {"size", size}};
            if (path == weightsPath) {
                entry["oid"] = NaturalVoicePackFiles::gitBlobSHA1(scratch, 130);
                entry["lfs"] = {{"oid", NaturalVoicePackFiles::sha256(scratch)}, {"size", size}, {"pointerSize", 130}};
            } else {
                entry["oid"] = NaturalVoicePackFiles::gitBlobSHA1(scratch, size);
            }
            entries.push_back(entry);
            serveFile(path);
        }
        serveListing();
    }

    std::string firstPage() const { return NaturalVoicePackHub::listingURL("", "v2.1/english", true); }
    std::string secondPage() const { return firstPage() + "&cursor=2"; }

    // The listing's pages: a folder entry and the weights, then the rest.
    void serveListing(std::optional<std::string> nextPage = std::nullopt) {
        nlohmann::json first = nlohmann::json::array({{{"type", "directory"}, {"path", "v2.1/english/constants_bin"}}});
        nlohmann::json second = nlohmann::json::array();
        for (const auto& entry : entries) (entry["path"] == weightsPath ? first : second).push_back(entry);
        const std::string next = nextPage.value_or(server.url(secondPage()));
        server.serve(firstPage(), Route{.body = first.dump(), .headers = "Link: <" + next + ">; rel=\"next\"\r\n"});
        server.serve(secondPage(), Route{.body = second.dump()});
    }

    void serveFile(const std::string& path, Route route = {}) {
        route.body = files.at(path);
        server.serve("/" + std::string(NaturalVoiceModels::repository) + "/resolve/" +
                         std::string(NaturalVoiceModels::revision) + "/" + path,
                     std::move(route));
    }

    // The requests for files (not the listing) since `from`, as path and range.
    std::vector<std::pair<std::string, std::string>> fileRequests(std::size_t from = 0) const {
        std::vector<std::pair<std::string, std::string>> found;
        const std::vector<testsupport::LoopbackHTTPServer::Request> requests = server.requests();
        const std::string prefix =
            "/" + std::string(NaturalVoiceModels::repository) + "/resolve/" + std::string(NaturalVoiceModels::revision) + "/";
        for (std::size_t index = from; index < requests.size(); ++index) {
            if (!requests[index].path.starts_with(prefix)) continue;
            found.emplace_back(requests[index].path.substr(prefix.size()), requests[index].header("range").value_or(""));
        }
        return found;
    }

    static PocketEngine::Loader loader() {
        return [](const PocketEngineSettings& pack) -> std::shared_ptr<PocketEngine> {
            PocketGgmlEngine::Settings settings;
            settings.model.heads = 2;
            settings.threads = 1;
            settings.framesPerToken = 1;
            settings.extraFrames = 1;
            return PocketGgmlEngine::load(pack, settings);
        };
    }

    testsupport::TemporaryFolder scratchFolder;
    std::map<std::string, std::string> files;
    std::vector<nlohmann::json> entries;
    testsupport::LoopbackHTTPServer server;
};

// One set-up of the English pack from the tiny hub, through the real fetch
// and the real engine.
struct HubSetUp {
    explicit HubSetUp(TinyHub& hub, const SystemEnv& hubEnv = SystemEnv{})
        : hub(hub), packs(NaturalVoicePackHub::Settings{hub.server.base(), CurlFetch{}.fetch(), TinyHub::loader()}, hubEnv) {
        request.root = root.path() / "models";
        request.pack = english;
        request.operations = packs.operations();
        request.notice = [this](const std::string& line) { notices.push_back(line); };
        request.progress = [this](double fraction) { progress.push_back(fraction); };
    }

    void run() { NaturalVoiceModels::setUp(request, env); }
    std::string attempt() {
        return thrownMessage([this] { run(); });
    }

    fs::path folder() const { return NaturalVoiceModels::directory(request.root, english); }
    fs::path staging() const { return NaturalVoiceModels::stagingDirectory(request.root, english); }
    fs::path file(const std::string& path) const {
        return folder() / NaturalVoicePackFiles::repositoryPath / path;
    }
    std::map<std::string, std::int64_t> markedFiles() const {
        return *NaturalVoiceModels::Marker::decode(testsupport::readFile(folder() / "installed.json")).files;
    }
    DeepModelStatus status() const { return NaturalVoiceModels::status(request.root, english, env); }
    std::vector<NaturalVoicePackFiles::Expected> listing() const { return packs.listing(english, {}); }

    TinyHub& hub;
    testsupport::TemporaryFolder root;
    SystemEnv env;
    NaturalVoicePackHub packs;
    NaturalVoiceModels::SetUpRequest request;
    std::vector<std::string> notices;
    std::vector<double> progress;
};

const std::string downloadFailed = "Could not download the natural voices (";
const std::string downloadAdvice =
    "). Check the network connection, then try again; the download resumes where it stopped.";

TEST(NaturalVoicePackHub, SetUpFromNothingInstallsTheListedPackAndLoadsIt) {
    TinyHub hub;
    HubSetUp setUp(hub);
    setUp.run();

    EXPECT_EQ(setUp.notices, (std::vector<std::string>{"Downloading natural voices (English, about 530 MB)…",
                                                       std::string(NaturalVoiceModels::preparingLine)}));
    EXPECT_TRUE(std::is_sorted(setUp.progress.begin(), setUp.progress.end()));
    EXPECT_EQ(setUp.progress.back(), 1.0);
    EXPECT_EQ(setUp.status(), DeepModelStatus::installed);
    EXPECT_FALSE(testsupport::entryExists(setUp.staging()));
    EXPECT_EQ(testsupport::permissionsOf(setUp.folder() / "installed.json"), 0600u);
    EXPECT_EQ(NaturalVoiceModels::Marker::decode(testsupport::readFile(setUp.folder() / "installed.json")).schemaVersion,
              1);
    for (const std::string& path : {weightsPath, tokenizerPath, albaPath}) {
        EXPECT_EQ(testsupport::readFile(setUp.file(path)), hub.files.at(path)) << path;
        EXPECT_EQ(setUp.markedFiles().count(path.substr(language.size())), 1u) << path;
    }
    // The voice the catalogue does not offer was never fetched.
    EXPECT_FALSE(testsupport::entryExists(setUp.file(unofferedPath)));
    EXPECT_EQ(setUp.markedFiles().count("constants_bin/nobody.safetensors"), 0u);
    // Both pages were read; every other file fetched once, whole.
    const auto requests = hub.server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const auto& r) { return r.path == hub.secondPage(); }));
    EXPECT_EQ(hub.fileRequests().size(), 3u);
    for (const auto& [path, range] : hub.fileRequests()) EXPECT_EQ(range, "") << path;

    // Set up again: nothing is fetched, and a voice not offered that an
    // earlier install left is deleted.
    testsupport::writeFile(setUp.file(unofferedPath), hub.files.at(unofferedPath));
    const std::size_t before = requests.size();
    setUp.notices.clear();
    setUp.run();
    EXPECT_EQ(setUp.notices, std::vector<std::string>{"The English natural voices are already installed."});
    EXPECT_EQ(hub.server.requests().size(), before);
    EXPECT_FALSE(testsupport::entryExists(setUp.file(unofferedPath)));
    EXPECT_TRUE(testsupport::entryExists(setUp.file(albaPath)));

    NaturalVoiceModels::remove(setUp.request.root, english, setUp.env);
    EXPECT_FALSE(testsupport::entryExists(setUp.folder()));
    EXPECT_EQ(setUp.status(), DeepModelStatus::notInstalled);
}

TEST(NaturalVoicePackHub, ADownloadCutHalfWayResumesWithTheMissingBytesOnly) {
    TinyHub hub;
    const std::size_t half = hub.files.at(weightsPath).size() / 2;
    hub.serveFile(weightsPath, Route{.cutAfter = half});
    HubSetUp setUp(hub);
    const std::string cut = setUp.attempt();
    EXPECT_TRUE(cut.starts_with(downloadFailed) && cut.ends_with(downloadAdvice)) << cut;
    EXPECT_TRUE(testsupport::entryExists(setUp.staging()));
    EXPECT_EQ(setUp.status(), DeepModelStatus::notInstalled);

    hub.serveFile(weightsPath);
    const std::size_t from = hub.server.requests().size();
    setUp.notices.clear();
    setUp.run();
    EXPECT_EQ(setUp.notices.front(), "Resuming natural voices (English, about 530 MB)…");
    const auto fetched = hub.fileRequests(from);
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched.front(), std::make_pair(weightsPath, "bytes=" + std::to_string(half) + "-"));
    EXPECT_EQ(setUp.status(), DeepModelStatus::installed);
}

TEST(NaturalVoicePackHub, ADamagedFileIsFoundAndOnlyItIsFetchedAgain) {
    TinyHub hub;
    HubSetUp setUp(hub);
    setUp.run();

    // One byte short: the quick check sees it.
    const std::string tokenizer = hub.files.at(tokenizerPath);
    testsupport::writeFile(setUp.file(tokenizerPath), tokenizer.substr(0, tokenizer.size() - 1));
    EXPECT_FALSE(NaturalVoicePackFiles::looksComplete(setUp.folder(), english, setUp.markedFiles()));
    EXPECT_EQ(setUp.status(), DeepModelStatus::notInstalled);
    const fs::path repository = setUp.folder() / NaturalVoicePackFiles::repositoryPath;
    EXPECT_EQ(NaturalVoicePackFiles::problems(setUp.listing(), repository), std::vector<std::string>{tokenizerPath});
    std::size_t from = hub.server.requests().size();
    setUp.run();
    EXPECT_EQ(hub.fileRequests(from),
              (std::vector<std::pair<std::string, std::string>>{
                  {tokenizerPath, "bytes=" + std::to_string(tokenizer.size() - 1) + "-"}}));
    EXPECT_EQ(setUp.status(), DeepModelStatus::installed);

    // One byte changed: only the full check sees it; a pack without its
    // marker is verified, and the one file fetched again.
    std::string alba = hub.files.at(albaPath);
    alba.back() = static_cast<char>(alba.back() ^ 0x01);
    testsupport::writeFile(setUp.file(albaPath), alba);
    EXPECT_TRUE(NaturalVoicePackFiles::looksComplete(setUp.folder(), english, setUp.markedFiles()));
    EXPECT_EQ(NaturalVoicePackFiles::problems(setUp.listing(), repository), std::vector<std::string>{albaPath});
    fs::remove(setUp.folder() / "installed.json");
    from = hub.server.requests().size();
    setUp.run();
    EXPECT_EQ(hub.fileRequests(from), (std::vector<std::pair<std::string, std::string>>{{albaPath, ""}}));
    EXPECT_EQ(testsupport::readFile(setUp.file(albaPath)), hub.files.at(albaPath));
    EXPECT_EQ(setUp.status(), DeepModelStatus::installed);
}

TEST(NaturalVoicePackHub, ADamagedFileThatCannotBeDeletedIsNamed) {
    TinyHub hub;
    SystemEnv stuck;
    stuck.files.remove = [inner = SystemEnv{}.files.remove](int folder, const char* name, int flags) {
        if (std::string_view(name).ends_with("alba.safetensors")) {
            errno = EACCES;
            return -1;
        }
        return inner(folder, name, flags);
    };
    HubSetUp setUp(hub, stuck);
    setUp.run();
    std::string alba = hub.files.at(albaPath);
    alba.back() = static_cast<char>(alba.back() ^ 0x01);
    testsupport::writeFile(setUp.file(albaPath), alba);
    fs::remove(setUp.folder() / "installed.json");

    EXPECT_EQ(setUp.attempt(), downloadFailed + "Damaged natural voice files could not be removed (" + albaPath +
                                   "). Delete " + (setUp.staging() / "Models/pocket-tts").string() +
                                   ", then try again." + downloadAdvice);
    EXPECT_TRUE(testsupport::entryExists(setUp.staging()));
}

TEST(NaturalVoicePackHub, ListingsThatAreRefused) {
    struct Row {
        const char* name;
        std::function<void(TinyHub&)> serve;
        std::string why;
    };
    const std::vector<Row> rows{
        {"an unsafe path",
         [](TinyHub& hub) {
             hub.server.serve(hub.secondPage(), Route{.body = R"([{"type": "file", "path": "v2.1/english/../../../x",
                                                                  "size": 1, "oid": "00"}])"});
         },
         "The natural voices' listing has an unsafe path: v2.1/english/../../../x"},
        {"a next page elsewhere", [](TinyHub& hub) { hub.serveListing("http://127.0.0.2:1/next"); },
         "The natural voices' listing points outside the model hub: http://127.0.0.2:1/next"},
        {"no listing (404)", [](TinyHub& hub) { hub.server.serve(hub.firstPage(), Route{.status = 404}); },
         "The model hub did not send the natural voices' listing (HTTP 404, 0 bytes)."},
        {"a hub failing (500)",
         [](TinyHub& hub) { hub.serveFile(tokenizerPath, Route{.status = 500}); },
         "The model hub did not send tokenizer.model (HTTP 500, <tokenizer> bytes)."},
    };
    for (const Row& row : rows) {
        TinyHub hub;
        row.serve(hub);
        HubSetUp setUp(hub);
        std::string why = row.why;
        if (const auto at = why.find("<tokenizer>"); at != std::string::npos) {
            why.replace(at, 11, std::to_string(hub.files.at(tokenizerPath).size()));
        }
        EXPECT_EQ(setUp.attempt(), downloadFailed + why + downloadAdvice) << row.name;
        // The staging folder stays for the next run; nothing else is written.
        EXPECT_TRUE(testsupport::entryExists(setUp.staging())) << row.name;
        EXPECT_EQ(testsupport::namesIn(setUp.root.path()), std::vector<std::string>{"models"}) << row.name;
        EXPECT_EQ(testsupport::namesIn(setUp.request.root),
                  (std::vector<std::string>{".english.install.lock", ".install.lock", "english.download"}))
            << row.name;
        EXPECT_EQ(setUp.status(), DeepModelStatus::notInstalled) << row.name;
    }
}

TEST(NaturalVoicePackHub, TheNextPageOfALinkHeader) {
    struct Row {
        const char* link;
        std::optional<std::string> next;
    };
    const std::vector<Row> rows{
        {R"(<https://hub/a?cursor=2>; rel="next")", "https://hub/a?cursor=2"},
        {R"(<https://hub/p>; rel="prev", <https://hub/n>; rel="next")", "https://hub/n"},
        {R"(<https://hub/n>; title="x"; rel=next)", "https://hub/n"},
        {R"(<https://hub/p>; rel="prev")", std::nullopt},
        {"", std::nullopt},
        {"<https://hub/broken; rel=\"next\"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(NaturalVoicePackHub::nextPage(row.link), row.next) << row.link;
    EXPECT_EQ(NaturalVoicePackHub::listingURL("https://huggingface.co/", "v2.1/french_24l", true),
              "https://huggingface.co/api/models/kyutai/pocket-tts/tree/" + std::string(NaturalVoiceModels::revision) +
                  "/v2.1/french_24l?recursive=true");
    EXPECT_EQ(NaturalVoicePackHub::listingURL("https://h", "", false),
              "https://h/api/models/kyutai/pocket-tts/tree/" + std::string(NaturalVoiceModels::revision));
}

}  // namespace NaturalVoicePackHubTests
}  // namespace auren
