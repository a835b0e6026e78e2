#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenPocket/Engine/FlowModel.hpp"
#include "AurenPocket/Engine/MimiDecoder.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "AurenPocket/Synthesis/PocketEngine.hpp"

namespace auren {

class PocketGgmlEngine;

// One streaming synthesis on the engine: the text gathered until the end of
// text, then the text's embeddings fed to the flow model after the voice's
// state, then one 1920-sample frame a call until the end head has said the
// speech ends (and the engine's frames after it are out), the frame bound is
// reached, or the session is cancelled.
class PocketGgmlSession : public PocketEngineSession {
public:
    PocketGgmlSession(std::shared_ptr<PocketGgmlEngine> engine, std::shared_ptr<const FlowModel::State> voice,
                      float temperature, std::uint64_t seed);

    void speak(const std::string& text) override;
    void endOfText() override;
    std::optional<std::vector<float>> nextFrame() override;
    void cancel() override;

private:
    std::shared_ptr<PocketGgmlEngine> engine_;
    float temperature_;
    SeededGenerator generator_;
    MimiDecoder decoder_;
    FlowModel::State state_;
    std::string text_;
    bool started_ = false;
    bool finished_ = false;
    std::size_t frames_ = 0;
    std::size_t maximumFrames_ = 0;
    std::optional<int> framesLeftAfterEnd_;
};

}  // namespace auren
