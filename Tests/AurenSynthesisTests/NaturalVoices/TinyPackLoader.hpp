#pragma once

#include <memory>

#include "AurenPocket/Engine/PocketGgmlEngine.hpp"
#include "Support/TestEnv.hpp"

// How the natural voices' engine loads the tiny random pack the hub tests
// serve (two heads, one thread, few frames a token), for the tests and for
// the helper programs that install that pack.
namespace auren::TinyPackLoader {

inline PocketEngine::Loader loader() {
    return [](const PocketEngineSettings& pack) -> std::shared_ptr<PocketEngine> {
        PocketGgmlEngine::Settings settings;
        settings.model.heads = 2;
        settings.threads = 1;
        settings.framesPerToken = 1;
        settings.extraFrames = 1;
        return PocketGgmlEngine::load(pack, settings, testsupport::testEnv());
    };
}

}  // namespace auren::TinyPackLoader
