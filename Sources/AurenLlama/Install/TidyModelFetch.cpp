/*
 * Adapts a general transport to the offset-and-sink form the downloader calls. The response
 * callback judges the answer, the body callback gathers pieces of varying size into full blocks,
 * and both leave their findings in locals. Once the transport returns, those locals decide between
 * an exception, false for a server that cannot resume, and delivery of the last partial block.
 */
#include "AurenLlama/Install/TidyModelFetch.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenLlama/Install/TidyHubAnswer.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenStorage/Models/HubRefusal.hpp"

namespace auren::TidyModelFetch {

// The returned function owns the URL and transport and makes a new buffer and flags on each call,
// so a refused resume leaves nothing behind for the restart from 0.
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
        bool sinkFailed = false;
        const auto deliver = [&] {
            try {
                sink(buffer);
            } catch (...) {
                // Keeps the handler below from offering the same block again to a sink that has
                // just failed.
                sinkFailed = true;
                throw;
            }
            buffer.clear();
        };
        const auto onBody = [&](std::string_view piece) {
            while (!piece.empty()) {
                // Never takes more than the room left: with 10 bytes free, a piece of 25 completes
                // one block and leaves 15 for the next.
                const std::size_t count = std::min(blockSize - buffer.size(), piece.size());
                buffer.append(piece.substr(0, count));
                piece.remove_prefix(count);
                if (buffer.size() < blockSize) continue;
                if (token.stop_requested()) throw CancellationError();
                deliver();
            }
        };
        try {
            transport(ModelFetchRequest{url, offset}, onResponse, onBody, token);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            // What arrived before the transfer broke is a true prefix of the
            // rest of the file: it goes to the sink, for the next run to
            // resume from (a stop ends the transfer between blocks).
            if (!sinkFailed && !buffer.empty()) {
                // A sink error here is dropped, so the transfer's own failure is the one passed
                // on.
                try {
                    deliver();
                } catch (...) {
                }
            }
            throw;
        }
        if (refused) {
            const std::string message = "Hugging Face did not send the file as asked (" + refused->summary() + ").";
            if (HubRefusal::refuses(refused->status)) {
                throw HubRefusal(std::string(TidyModel::fileName), refused->status, message);
            }
            throw AurenError::unavailable(message);
        }
        if (cannotResume) return false;
        // A body that is an exact multiple of blockSize leaves the buffer empty, and no empty
        // block is sent.
        if (!buffer.empty()) sink(buffer);
        return true;
    };
}

Fetch huggingFace() {
    return over(std::string(TidyModel::downloadURL), TidyModel::size, CurlFetch{}.fetch());
}

}  // namespace auren::TidyModelFetch
