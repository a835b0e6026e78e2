/*
 * Checks that work given as a function hands its result out in two ways: result() lends it in
 * place and take() moves it out. An exception thrown by the function is kept and comes out of
 * those two calls, not out of wait().
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "AurenMeeting/PostProcessing/BesideWork.hpp"

namespace auren {
namespace BesideWorkTests {

TEST(BesideWork, TheResultIsLentUntilItIsTaken) {
    // A unique_ptr cannot be copied, so this also proves that a move-only result type works.
    BesideWork<std::unique_ptr<std::string>> work([] { return std::make_unique<std::string>("made"); });
    work.wait();
    std::unique_ptr<std::string>& lent = work.result();
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(*lent, "made");
    *lent += " and changed";
    EXPECT_EQ(&work.result(), &lent);  // the same result, kept in place
    const std::unique_ptr<std::string> taken = work.take();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, "made and changed");
}

TEST(BesideWork, AFailurePassesThroughEveryTimeTheResultIsAsked) {
    BesideWork<int> work([]() -> int { throw std::runtime_error("no room"); });
    EXPECT_NO_THROW(work.wait());
    // Asking twice shows that the stored exception is not used up by the first call, as it would
    // be by get() on a plain std::future.
    for (int ask = 0; ask < 2; ++ask) {
        SCOPED_TRACE(ask);
        try {
            work.result();
            ADD_FAILURE() << "the failure was not passed on";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "no room");
        }
    }
    EXPECT_THROW(work.take(), std::runtime_error);
}

}  // namespace BesideWorkTests
}  // namespace auren
