#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "AurenPocketTests/Engine/TinyPocketModel.hpp"
#include "AurenPocketTests/Engine/TinyTokenizer.hpp"
#include "AurenSynthesisTests/NaturalVoices/TinyPackLoader.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackHub.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"

// A model hub on 127.0.0.1 serving a tiny English natural-voice pack of
// random weights at the pinned revision, for the set-up's tests.
namespace auren {
namespace TinyPackHub {

namespace fs = std::filesystem;
using Route = testsupport::LoopbackHTTPServer::Route;

inline constexpr std::int64_t modelWidth = 32;
inline constexpr std::int64_t latentWidth = 8;
inline const std::string language = "v2.1/english/";
inline const std::string weightsPath = language + "model.safetensors";
inline const std::string tokenizerPath = language + "tokenizer.model";
inline const std::string albaPath = language + "constants_bin/alba.safetensors";
inline const std::string unofferedPath = language + "constants_bin/nobody.safetensors";

// The files of a tiny English pack of random weights that the engine loads
// (one layer of width 32, a trained tiny tokenizer, the voices "alba" and
// an unoffered "nobody"), by repository path.
inline std::map<std::string, std::string> tinyPackFiles() {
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
// rest with git blob hashes) and its files, with `extra` files of the
// language folder beside them (by repository path).
struct TinyHub {
    explicit TinyHub(const std::map<std::string, std::string>& extra = {}) : files(tinyPackFiles()) {
        files.insert(extra.begin(), extra.end());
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

    static PocketEngine::Loader loader() { return TinyPackLoader::loader(); }

    testsupport::TemporaryFolder scratchFolder;
    std::map<std::string, std::string> files;
    std::vector<nlohmann::json> entries;
    testsupport::LoopbackHTTPServer server;
};

}  // namespace TinyPackHub
}  // namespace auren
