#include "AurenLlama/Install/TidyModelFetch.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenLlama/Install/TidyHubAnswer.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"

namespace auren::TidyModelFetch {

Fetch over(std::string url, std::int64_t size, ModelFetch transport) {
    return [url = std::move(url), size, transport = std::move(transport)](std::int64_t offset, const Sink& sink,
                                                                          std::stop_token token) {
        std::optional<HubResponse> refused;
        bool cannotResume = false;
        const auto onResponse = [&](const HubResponse& response) {
            switch (TidyHubAnswer::judge(offset, size, response)) {
                case TidyHubAnswer::Kind::accept: return true;
                case TidyHubAnswer::Kind::cannotResume: cannotResume = true; return false;
                case TidyHubAnswer::Kind::refuse: refused = response; return false;
            }
            return false;
        };
        std::string buffer;
        buffer.reserve(blockSize);
        const auto onBody = [&](std::string_view piece) {
            while (!piece.empty()) {
                const std::size_t count = std::min(blockSize - buffer.size(), piece.size());
                buffer.append(piece.substr(0, count));
                piece.remove_prefix(count);
                if (buffer.size() < blockSize) continue;
                if (token.stop_requested()) throw CancellationError();
                sink(buffer);
                buffer.clear();
            }
        };
        transport(ModelFetchRequest{url, offset}, onResponse, onBody, token);
        if (refused) {
            throw AurenError::unavailable("Hugging Face did not send the Tidy Up model (" + refused->summary() +
                                          "). Check the network connection, then try again.");
        }
        if (cannotResume) return false;
        if (!buffer.empty()) sink(buffer);
        return true;
    };
}

Fetch huggingFace() {
    return over(std::string(TidyModel::downloadURL), TidyModel::size, CurlFetch{}.fetch());
}

}  // namespace auren::TidyModelFetch
