#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::testsupport {

// A voice extractor that must not be asked: a call fails the test.
class UnaskedExtractor final : public VoiceSampleExtractor {
public:
    std::vector<TurnEmbedding> turnEmbeddings(const std::filesystem::path&, const std::string&,
                                              const std::vector<TurnRef>&, std::stop_token) override {
        ADD_FAILURE() << "the extractor was asked";
        return {};
    }
};

// Runs a review's opening on the manual executor `main`, which it pumps,
// to its end: the review, or the error the opening ended with (a
// runtime_error when it had not ended after 30 s).
inline std::variant<std::shared_ptr<ReviewSession>, std::exception_ptr> openReview(
    const std::shared_ptr<ManualExecutor>& main, ReviewSession::Opening opening) {
    const auto task = launch(main, ReviewSession::open(std::move(opening)));
    const bool ended = waitUntil([&] {
        main->runUntilIdle();
        return task.isFinished();
    });
    if (!ended) return std::make_exception_ptr(std::runtime_error("the opening did not end"));
    try {
        return task.get();
    } catch (...) {
        return std::current_exception();
    }
}

// The review openReview opened; none when the opening failed or did not end.
inline std::shared_ptr<ReviewSession> openedReviewOrNone(const std::shared_ptr<ManualExecutor>& main,
                                                         ReviewSession::Opening opening) {
    auto result = openReview(main, std::move(opening));
    auto* session = std::get_if<std::shared_ptr<ReviewSession>>(&result);
    return session ? std::move(*session) : nullptr;
}

}  // namespace auren::testsupport
