/*
 * Runs the fix pipeline with a fix step that blocks until a test releases it, so text can be
 * submitted, cancelled or dropped at a known point during a fix. Submitted text is fixed on a
 * worker and handed to `deliver`, whose false return stands for a failed write. The tests follow
 * the pipeline's records of what was submitted, written and refused. They wait by pumping the
 * manual main executor until a condition holds, as the pipeline makes no progress there by itself.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCore/Base/Log.hpp"
#include "Dictation/Fixing/FixingFixture.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DictationFixPipelineTests {

using apptests::BlockingFix;
using apptests::pumpUntil;
using Delivery = std::pair<std::string, std::string>;

// A pipeline over the blocking fix whose deliveries are recorded; a
// delivery is refused once `refuseFrom` were written.
struct Pipeline {
    // The order of the members matters: `main` is built on `workers`, and `pipeline` comes last
    // because its request uses `main`, `fix` and, through `this`, the delivery list.
    WorkerPool workers{2, "fix-pipeline-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    BlockingFix fix;
    std::vector<Delivery> delivered;
    // Far more than any test here delivers, so nothing is refused unless a test lowers it.
    std::size_t refuseFrom = 1000;
    std::shared_ptr<DictationFixPipeline> pipeline = DictationFixPipeline::make(DictationFixPipelineRequest{
        .fixer = std::nullopt,
        .coder = std::nullopt,
        .deliver =
            [this](const std::string& chunk, const std::string& text) {
                if (delivered.size() >= refuseFrom) return false;
                delivered.emplace_back(chunk, text);
                return true;
            },
        .main = main,
        .env = testsupport::testEnv(),
        .step = fix.step(),
    });

    // The fixes are released first, so that no step still blocks a worker when the pool shuts
    // down. The main executor runs once more at the end to clear what reached it in the meantime.
    ~Pipeline() {
        fix.releaseAll();
        pipeline->cancel();
        main->runUntilIdle();
        workers.shutdown();
        main->runUntilIdle();
    }
    bool asked(std::size_t count) {
        return pumpUntil(*main, [&] { return fix.asked().size() >= count; });
    }
    // An empty worker handle is the sign that nothing is being fixed or waiting to be.
    bool idle() {
        return pumpUntil(*main, [&] { return !pipeline->worker().has_value(); });
    }
};

TEST(DictationFixPipeline, UpdatesThatArriveWhileAChunkIsFixedBecomeTheNextChunkInOrder) {
    Pipeline run;
    LogCapture log;
    run.pipeline->submit("hello");
    ASSERT_TRUE(run.asked(1));
    // These three arrive while "hello" is held in its fix, so they are joined into the single
    // chunk " wurld and more" instead of causing three fixes.
    run.pipeline->submit(" wurld");
    run.pipeline->submit(" and");
    run.pipeline->submit(" more");
    run.main->runUntilIdle();
    EXPECT_EQ(run.fix.asked(), (std::vector<std::string>{"hello"}));
    EXPECT_EQ(run.pipeline->submitted(), "hello wurld and more");
    EXPECT_TRUE(run.delivered.empty());

    run.fix.release();
    ASSERT_TRUE(run.asked(2));
    // The first chunk is already delivered when the second fix is asked for, which is what keeps
    // the written text in order.
    EXPECT_EQ(run.delivered, (std::vector<Delivery>{{"hello", "hello"}}));
    run.fix.release();
    ASSERT_TRUE(run.idle());

    EXPECT_EQ(run.fix.asked(), (std::vector<std::string>{"hello", " wurld and more"}));
    EXPECT_EQ(run.delivered, (std::vector<Delivery>{{"hello", "hello"}, {" wurld and more", " world and more"}}));
    // Three stages of the same text: as submitted, after the code step and after the fix. Without
    // a coder the first two are equal, so `changes` reports no code change, while "wurld" turned
    // into "world" counts as a fix.
    EXPECT_EQ(run.pipeline->writtenOriginal(), "hello wurld and more");
    EXPECT_EQ(run.pipeline->writtenCoded(), "hello wurld and more");
    EXPECT_EQ(run.pipeline->written(), "hello world and more");
    EXPECT_EQ(run.pipeline->changes("", "", ""), (DictationFixPipeline::Changes{.code = false, .fix = true}));
    const std::vector<std::string> lines = log.messages("ai-fix");
    // One line for each chunk; the second one counts the 3 words of " wurld and more".
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("Chunk: code off (0 spans), fix fixed in ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" ms, 3 words"), std::string::npos) << lines[1];

    // Idle again: the next text starts a worker of its own.
    run.pipeline->submit(" again");
    run.fix.release();
    ASSERT_TRUE(run.asked(3));
    ASSERT_TRUE(run.idle());
    EXPECT_EQ(run.delivered.back(), (Delivery{" again", " again"}));
}

TEST(DictationFixPipeline, TheFirstChunkThatCannotBeWrittenStopsItForGood) {
    Pipeline run;
    // The first delivery is accepted and the second refused, so "hello" is written and " world" is
    // not.
    run.refuseFrom = 1;
    run.fix.releaseAll();
    run.pipeline->submit("hello");
    ASSERT_TRUE(run.asked(1));
    ASSERT_TRUE(run.idle());
    run.pipeline->submit(" wurld");
    ASSERT_TRUE(run.idle());

    EXPECT_TRUE(run.pipeline->stopped());
    ASSERT_TRUE(run.pipeline->failedWrite().has_value());
    // The refused chunk is kept in each form: as submitted, after the code step and after the fix.
    // `written` stays at "hello", while `submitted` still includes the refused text.
    EXPECT_EQ(run.pipeline->failedWrite()->chunk, " wurld");
    EXPECT_EQ(run.pipeline->failedWrite()->text, " world");
    ASSERT_TRUE(run.pipeline->failedCoded().has_value());
    EXPECT_EQ(run.pipeline->failedCoded()->text, " wurld");
    EXPECT_EQ(run.pipeline->written(), "hello");

    // Later text is dropped: not handed in, never fixed, never written.
    run.pipeline->submit(" again");
    run.main->runUntilIdle();
    EXPECT_EQ(run.pipeline->submitted(), "hello wurld");
    EXPECT_FALSE(run.pipeline->worker().has_value());
    EXPECT_EQ(run.fix.asked().size(), 2u);
    EXPECT_EQ(run.delivered, (std::vector<Delivery>{{"hello", "hello"}}));
}

TEST(DictationFixPipeline, ACancelDuringAFixWritesNothingMore) {
    Pipeline run;
    run.pipeline->submit("hello wurld");
    ASSERT_TRUE(run.asked(1));
    run.pipeline->submit(" again");
    // A copy of the handle, because the cancel empties the pipeline's own while the task is still
    // winding down.
    const LaunchedTask<void> worker = *run.pipeline->worker();

    run.pipeline->cancel();
    EXPECT_FALSE(run.pipeline->worker().has_value());
    // The fix under way is told to stop and returns; its result is dropped.
    ASSERT_TRUE(pumpUntil(*run.main, [&] { return worker.isFinished(); }));
    EXPECT_EQ(run.fix.stoppedEarly(), 1u);
    run.pipeline->submit(" more");
    run.main->runUntilIdle();
    EXPECT_TRUE(run.delivered.empty());
    EXPECT_EQ(run.fix.asked().size(), 1u);
    // " again" was taken in before the cancel and stays in the record though it was never fixed; "
    // more" came after it and is ignored.
    EXPECT_EQ(run.pipeline->submitted(), "hello wurld again");
    EXPECT_TRUE(run.pipeline->written().empty());
}

TEST(DictationFixPipeline, APipelineDroppedWhileItsChunkIsFixedWritesNothing) {
    Pipeline run;
    run.pipeline->submit("hello");
    ASSERT_TRUE(run.asked(1));
    const LaunchedTask<void> worker = *run.pipeline->worker();
    std::weak_ptr<DictationFixPipeline> weak = run.pipeline;
    // Assigning a new pipeline drops the last owner of the old one. That `weak` has expired at
    // once shows that the running worker does not keep its pipeline alive. The new one also gives
    // the destructor something to cancel.
    run.pipeline = DictationFixPipeline::make(DictationFixPipelineRequest{.main = run.main, .env = testsupport::testEnv()});
    EXPECT_TRUE(weak.expired());
    // The fix now returns to a pipeline that no longer exists; the worker must still finish,
    // without delivering.
    run.fix.release();
    ASSERT_TRUE(pumpUntil(*run.main, [&] { return worker.isFinished(); }));
    EXPECT_TRUE(run.delivered.empty());
}

}  // namespace DictationFixPipelineTests
}  // namespace auren
