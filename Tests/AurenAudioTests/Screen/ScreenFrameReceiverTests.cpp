/*
 * Drives a receiver against a real session folder and checks the record it leaves there. The
 * harness submits frames, waits for the receiver's queue and reads the record back, while its
 * callbacks count failures, capped displays and encoded pictures. A display's first picture is
 * kept at once, a later change only once it has settled, and an unchanged picture extends the last
 * keyframe. The later tests cover the ways a capture ends: limits, close, failure, a failed write
 * and loss of the record to another generation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioTestSupport.hpp"
#include "AurenAudio/Screen/ScreenFrameReceiver.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "Screen/ScreenTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ScreenFrameReceiverTests {

using namespace auren::testsupport;

// Frames carry origin + time, while the record holds times relative to origin: a frame submitted
// at 101 starts at 1.
constexpr double origin = 100;
const ScreenDisplay first{1, 1, true};
const ScreenDisplay second{2, 2, false};

// A receiver on a real session, with counting callbacks and an encoder that
// remembers what it was given and answers `imageSize` bytes.
class ReceiverHarness {
public:
    // Makes no receiver yet, so a test can write an earlier record or remove files before start()
    // claims the session.
    explicit ReceiverHarness(std::size_t imageSize = 1000) : imageSize_(imageSize) {}

    void start() {
        receiver = ScreenFrameReceiver::make(
            fixture.session(), origin, [this] { ++failures; },
            [this](std::uint32_t id) {
                // The lock guards the two lists, which the callbacks fill and the test reads.
                std::lock_guard lock(mutex_);
                capped_.push_back(id);
            },
            [this](const ScreenImage& image) -> std::string {
                std::lock_guard lock(mutex_);
                encoded_.push_back(image);
                // The picture is stored before this check, so the size is the number of the
                // current call. With 2, the first call succeeds and the second throws, and
                // encoded() counts the failed one too.
                if (failingEncodings_ > 0 && encoded_.size() >= failingEncodings_) throw std::runtime_error("encoder");
                return std::string(imageSize_, 'J');
            },
            testsupport::testEnv());
        sync();
    }

    // Reads the manifest on every call, so it needs that file to be in place, and so does
    // record().
    std::string sessionID() const { return SessionArchive::readManifest(fixture.session(), testsupport::testEnv()).id; }

    // Fails the encoder from its `n`th call on.
    void failEncodingFrom(std::size_t n) { failingEncodings_ = n; }

    // The default token is the same UUID{} that a test passes to begin() when the stream does not
    // matter.
    void frame(const ScreenDisplay& display, double time, std::optional<ScreenImage> image,
               std::int64_t status = ScreenFrame::complete, UUID token = UUID{}) {
        receiver->submit(ScreenFrame{std::move(image), origin + time, status}, display, token);
        sync();
    }

    // Waits for an empty block on the receiver's queue, so that frames submitted before it have
    // been handled when the test looks at the results.
    void sync() { receiver->queue().sync([] {}); }

    // Dereferences the result unchecked, so a record must exist. start() leaves one, empty at
    // first, when its claim succeeds.
    ScreenContextRecord record() const {
        return *ScreenContextStore::read(fixture.session(), sessionID(), testsupport::testEnv());
    }

    std::vector<std::uint32_t> capped() {
        std::lock_guard lock(mutex_);
        return capped_;
    }
    std::vector<ScreenImage> encoded() {
        std::lock_guard lock(mutex_);
        return encoded_;
    }

    // Writes a record of `keyframes` of `display` (1 s each, no bytes).
    void prefill(const std::vector<std::pair<ScreenDisplay, int>>& keyframes, std::int64_t imageBytes = 0) {
        ScreenContextRecord record{sessionID()};
        double start = 0;
        for (const auto& [display, count] : keyframes) {
            for (int i = 0; i < count; ++i) {
                record.frames.push_back({newUUIDString(), start, start, std::nullopt, display, std::nullopt});
                // Start and end are equal and advance by 0.001, so even 1000 keyframes lie below
                // time 1, well before the frames submitted at 2000.
                start += 0.001;
            }
        }
        // The total is set by itself, since these keyframes carry no byte count to add up.
        record.imageBytes = imageBytes;
        ScreenContextStore::write(record, fixture.session(), testsupport::testEnv());
    }

    SessionFixture fixture;
    std::shared_ptr<ScreenFrameReceiver> receiver;
    std::atomic<int> failures{0};

private:
    const std::size_t imageSize_;
    // Zero means that no call fails. It is written without the lock, so set it before start().
    std::size_t failingEncodings_ = 0;
    std::mutex mutex_;
    std::vector<std::uint32_t> capped_;
    std::vector<ScreenImage> encoded_;
};

TEST(ScreenFrameReceiver, KeepsTheFirstFrameAtOnceAndExtendsItWhileThePictureStays) {
    ReceiverHarness h;
    // The earlier record holds an ocrID and a failure. Claiming it must clear both and enter the
    // receiver's own captureID.
    ScreenContextStore::write(ScreenContextRecord{h.sessionID(), {}, 0, std::nullopt, "ocr", "imageUnavailable"},
                              h.fixture.session(), testsupport::testEnv());
    h.start();
    auto record = h.record();
    EXPECT_EQ(record.captureID, h.receiver->captureID());
    EXPECT_EQ(record.ocrID, std::nullopt);
    EXPECT_EQ(record.failure, std::nullopt);

    h.frame(first, 1, picture());
    record = h.record();
    ASSERT_EQ(record.frames.size(), 1u);
    const ScreenKeyframe kept = record.frames[0];
    EXPECT_EQ(kept.start, 1);
    EXPECT_EQ(kept.end, 1);
    EXPECT_EQ(kept.display, first);
    EXPECT_EQ(kept.bytes, 1000);
    EXPECT_EQ(kept.lines, std::nullopt);
    EXPECT_EQ(record.imageBytes, 1000);
    // Parsing and printing the id again gives the same text, so it is stored in the canonical UUID
    // form.
    EXPECT_EQ(kept.id, UUID::parse(kept.id)->uuidString());
    EXPECT_EQ(readFile(ScreenContextStore::image(kept.id, h.fixture.session())), std::string(1000, 'J'));
    EXPECT_EQ(permissionsOf(ScreenContextStore::image(kept.id, h.fixture.session())), 0600u);

    h.frame(first, 3, picture());                           // the same picture
    h.frame(first, 5, std::nullopt, ScreenFrame::idle);     // nothing changed on screen
    // The end is already 5, so a time of 4 leaves it there.
    h.frame(first, 4, picture());                           // an end never goes back
    record = h.record();
    ASSERT_EQ(record.frames.size(), 1u);
    EXPECT_EQ(record.frames[0].end, 5);
    // Extending a keyframe encodes nothing: three later frames, still one call.
    EXPECT_EQ(h.encoded().size(), 1u);

    // A frame before the origin counts as time 0; one without a status or
    // with a time that is not finite is dropped.
    h.receiver->submit(ScreenFrame{picture(200), origin - 50, std::nullopt}, first, UUID{});
    h.receiver->submit(ScreenFrame{picture(200), std::nan(""), ScreenFrame::complete}, first, UUID{});
    h.sync();
    EXPECT_EQ(h.record().frames.size(), 1u);
}

TEST(ScreenFrameReceiver, AChangeIsKeptOnceItHasSettled) {
    // Changed, changed again, then idle: the pending picture at its own time.
    {
        ReceiverHarness h;
        h.start();
        h.frame(first, 0, picture());
        h.frame(first, 2, picture(40));
        // Differs from the keyframe and from the sample at 2, so it replaces the pending picture
        // instead of confirming it. The idle frame at 6 then settles it, with start 4 and end 6.
        h.frame(first, 4, picture(220));
        EXPECT_EQ(h.record().frames.size(), 1u);
        h.frame(first, 6, std::nullopt, ScreenFrame::idle);
        const auto record = h.record();
        ASSERT_EQ(record.frames.size(), 2u);
        EXPECT_EQ(record.frames[1].start, 4);
        EXPECT_EQ(record.frames[1].end, 6);
        EXPECT_EQ(h.encoded().back(), picture(220));
        EXPECT_EQ(record.frames[0].end, 0);  // not extended while the change was pending
    }
    // Changed, then the same changed picture: kept from the earlier sample.
    {
        ReceiverHarness h;
        h.start();
        h.frame(first, 0, picture());
        h.frame(first, 2, picture(40));
        // The repeat at 4 proves that the picture of time 2 has settled, so the keyframe starts at
        // 2 and already reaches 4.
        h.frame(first, 4, picture(40));
        const auto record = h.record();
        ASSERT_EQ(record.frames.size(), 2u);
        EXPECT_EQ(record.frames[1].start, 2);
        EXPECT_EQ(record.frames[1].end, 4);
    }
    // A change that goes back before it settles keeps the back-to-normal frame.
    {
        ReceiverHarness h;
        h.start();
        h.frame(first, 0, picture());
        h.frame(first, 2, picture(40));
        // Equals the keyframe of time 0 but still gets its own, starting at 4. The passing picture
        // of time 2 gets none.
        h.frame(first, 4, picture());
        const auto record = h.record();
        ASSERT_EQ(record.frames.size(), 2u);
        EXPECT_EQ(record.frames[1].start, 4);
        EXPECT_EQ(h.encoded().back(), picture());
    }
}

TEST(ScreenFrameReceiver, WhatDoesNotMakeAKeyframe) {
    ReceiverHarness h;
    h.start();
    // Idle before any keyframe of the display: nothing.
    h.frame(first, 0, std::nullopt, ScreenFrame::idle);
    // A complete frame without a picture: nothing.
    h.frame(first, 1, std::nullopt);
    EXPECT_TRUE(h.record().frames.empty());

    // A status other than complete and idle makes the next frame a keyframe.
    h.frame(first, 2, picture());
    // Without this frame, the same picture at 4 would just extend the first keyframe.
    h.frame(first, 3, std::nullopt, ScreenFrame::blank);
    h.frame(first, 4, picture());
    const auto record = h.record();
    ASSERT_EQ(record.frames.size(), 2u);
    EXPECT_EQ(record.frames[1].start, 4);
}

TEST(ScreenFrameReceiver, OnlyFramesOfTheDisplaysCurrentStreamCount) {
    ReceiverHarness h;
    h.start();
    const UUID current = UUID::random();
    // Ties the display to one token. From here on, a frame with another token is dropped.
    h.receiver->begin(first, current);
    h.frame(first, 0, picture(), ScreenFrame::complete, UUID::random());  // an earlier stream's frame
    EXPECT_TRUE(h.record().frames.empty());
    h.frame(first, 1, picture(), ScreenFrame::complete, current);
    EXPECT_EQ(h.record().frames.size(), 1u);

    // A display without a screen takes any token; its first frame makes one.
    h.frame(second, 1, picture(), ScreenFrame::complete, UUID::random());
    EXPECT_EQ(h.record().frames.size(), 2u);

    // An ended display's frames are dropped.
    h.receiver->end(first.id);
    h.frame(first, 5, picture(60), ScreenFrame::complete, current);
    h.frame(first, 7, picture(60), ScreenFrame::complete, current);
    EXPECT_EQ(h.record().frames.size(), 2u);
}

TEST(ScreenFrameReceiver, ANewKeyframeNeverStartsBeforeItsDisplaysLastEnds) {
    ReceiverHarness h;
    ScreenContextRecord earlier{h.sessionID()};
    earlier.frames.push_back({newUUIDString(), 50, 100, std::nullopt, first, 500});
    earlier.imageBytes = 500;
    ScreenContextStore::write(earlier, h.fixture.session(), testsupport::testEnv());
    h.start();

    h.frame(first, 10, picture());
    const auto record = h.record();
    ASSERT_EQ(record.frames.size(), 2u);
    // The frame came at 10, but the display's earlier keyframe ends at 100, so the start is raised
    // to 100 and the end with it. The byte total goes on from the old record: 500 + 1000.
    EXPECT_EQ(record.frames[1].start, 100);
    EXPECT_EQ(record.frames[1].end, 100);
    EXPECT_EQ(record.imageBytes, 1500);
}

TEST(ScreenFrameReceiver, TheSharedLimitsStopTheCapture) {
    // A record with 1000 keyframes: the next keep attempt ends it.
    {
        ReceiverHarness h;
        // All 1000 belong to the other display, which shows that the limit counts the displays
        // together.
        h.prefill({{second, 1000}});
        h.start();
        h.frame(first, 2000, picture());
        h.frame(first, 2002, picture(90));
        h.frame(first, 2004, picture(90));
        EXPECT_EQ(h.failures, 1);
        const auto record = h.record();
        EXPECT_EQ(record.frames.size(), 1000u);
        EXPECT_EQ(record.failure, "storageLimit");
        // A stop for a limit records the failure but keeps the claim. close() and failed() are
        // what clear captureID.
        EXPECT_EQ(record.captureID, h.receiver->captureID());
        // The count is checked before encoding, so no picture is encoded in vain.
        EXPECT_TRUE(h.encoded().empty());
    }
    // A picture still too large after encoding.
    {
        // One byte more than 1 MiB, the smallest size that must be refused.
        ReceiverHarness h(1'048'577);
        h.start();
        h.frame(first, 0, picture());
        EXPECT_EQ(h.failures, 1);
        EXPECT_EQ(h.record().failure, "storageLimit");
        EXPECT_TRUE(h.record().frames.empty());
    }
}

TEST(ScreenFrameReceiver, TheBusierOfTwoDisplaysIsCappedAtNinetyPercent) {
    ReceiverHarness h;
    // 898 keyframes in all: the next two frames bring the total to 899 and then 900, nine tenths
    // of the 1000 allowed. The first display then holds 601 of them and the second 299, so the
    // first is capped.
    h.prefill({{first, 600}, {second, 298}});
    h.start();
    h.receiver->begin(first, UUID{});
    h.receiver->begin(second, UUID{});

    h.frame(second, 2000, picture());  // 899 keyframes; only one display delivers
    EXPECT_TRUE(h.capped().empty());
    h.frame(first, 2000, picture());   // 900: the share reaches 0.9
    EXPECT_EQ(h.capped(), std::vector<std::uint32_t>{1});
    // A cap silences one display and is not reported as a failure of the capture.
    EXPECT_EQ(h.failures, 0);

    // The capped display's frames are dropped, the other goes on.
    h.frame(first, 2002, picture(50));
    h.frame(first, 2004, picture(50));
    h.frame(second, 2002, picture(50));
    h.frame(second, 2004, picture(50));
    const auto record = h.record();
    // The same change is sent on both displays, and just the second one's settles into a keyframe:
    // 900 + 1.
    EXPECT_EQ(record.frames.size(), 901u);
    EXPECT_EQ(record.frames.back().display, second);
    EXPECT_EQ(h.capped(), std::vector<std::uint32_t>{1});
}

TEST(ScreenFrameReceiver, KnownDisplaysAreThoseOfTheRecordByNumber) {
    ReceiverHarness h;
    const ScreenDisplay secondWasMain{2, 2, true};
    // Id 2 occurs twice, and its later entry, marked main, is the one returned. The result is
    // ordered by number, not by first appearance.
    h.prefill({{second, 1}, {first, 1}, {secondWasMain, 1}});
    h.start();
    const auto main = std::make_shared<ManualExecutor>();
    EXPECT_EQ(runToEnd(main, h.receiver->knownDisplays()), (std::vector<ScreenDisplay>{first, secondWasMain}));
}

TEST(ScreenFrameReceiver, CloseSealsTheRecordAndNothingIsWrittenAfter) {
    ReceiverHarness h;
    h.start();
    h.frame(first, 0, picture());
    const auto main = std::make_shared<ManualExecutor>();
    runToEnd(main, h.receiver->close());
    const auto sealed = h.record();
    EXPECT_EQ(sealed.captureID, std::nullopt);
    EXPECT_EQ(sealed.failure, std::nullopt);
    EXPECT_EQ(sealed.frames.size(), 1u);

    // On an open receiver these frames would add a keyframe and extend it, and failed() would add
    // a failure.
    h.frame(first, 2, picture(70));
    h.frame(first, 4, picture(70));
    h.frame(first, 6, std::nullopt, ScreenFrame::idle);
    h.receiver->failed();
    h.sync();
    // Comparing whole records also catches a changed end time or a captureID set again.
    EXPECT_EQ(h.record(), sealed);
    EXPECT_EQ(h.failures, 0);
}

TEST(ScreenFrameReceiver, FailedSealsWithCaptureFailedOnce) {
    ReceiverHarness h;
    h.start();
    h.frame(first, 0, picture());
    h.receiver->failed();
    h.receiver->failed();
    h.sync();
    const auto record = h.record();
    EXPECT_EQ(record.failure, "captureFailed");
    EXPECT_EQ(record.captureID, std::nullopt);
    EXPECT_EQ(h.failures, 1);

    // After a stop for storage the record keeps its first failure (the
    // owner is told again, and stops again).
    ReceiverHarness limited(1'048'577);
    limited.start();
    limited.frame(first, 0, picture());
    limited.receiver->failed();
    limited.sync();
    EXPECT_EQ(limited.record().failure, "storageLimit");
    // The limit had left the claim in place; failed() clears it without replacing the failure.
    EXPECT_EQ(limited.record().captureID, std::nullopt);
    EXPECT_EQ(limited.failures, 2);
}

TEST(ScreenFrameReceiver, AFailedWriteLeavesTheLastRecordPublishedWithStorageFailed) {
    ReceiverHarness h;
    h.failEncodingFrom(2);
    h.start();
    h.frame(first, 0, picture());
    const auto before = h.record();
    h.frame(first, 2, picture(90));
    // The change settles here, which makes the second encoder call, the one that throws.
    h.frame(first, 4, picture(90));

    EXPECT_EQ(h.failures, 1);
    auto after = h.record();
    EXPECT_EQ(after.failure, "storageFailed");
    // With the failure taken out, the records must be equal, so the failed keyframe left no entry
    // and no bytes in the total.
    after.failure.reset();
    EXPECT_EQ(after, before);
    // Stopped: later frames change nothing.
    h.frame(first, 6, picture(30));
    h.frame(first, 8, picture(30));
    EXPECT_EQ(h.failures, 1);
    EXPECT_EQ(h.encoded().size(), 2u);
}

TEST(ScreenFrameReceiver, AnotherGenerationTakingTheRecordStopsThisOne) {
    ReceiverHarness h;
    h.start();
    h.frame(first, 0, picture());
    // Puts another captureID into the record behind the receiver's back. The receiver finds out
    // when it next tries to keep a keyframe.
    ScreenContextStore::update(
        h.fixture.session(), h.sessionID(), [](ScreenContextRecord& record) { record.captureID = "ANOTHER"; },
        testsupport::testEnv());
    const auto taken = h.record();

    h.frame(first, 2, picture(90));
    h.frame(first, 4, picture(90));
    EXPECT_EQ(h.failures, 1);
    EXPECT_EQ(h.record(), taken);  // neither the keyframe nor "storageFailed" was written
    // Two names mean that the refused keyframe left no image behind.
    EXPECT_EQ(namesIn(h.fixture.session() / "screen").size(), 2u);  // context.json and the first image
}

TEST(ScreenFrameReceiver, AClaimThatFailsFailsTheCapture) {
    ReceiverHarness h;
    // Without the manifest the claim cannot succeed. make() still returns a receiver, and the
    // error arrives through the failure callback.
    std::filesystem::remove(h.fixture.session() / "manifest.json");
    h.start();
    h.sync();
    EXPECT_EQ(h.failures, 1);
    h.frame(first, 0, picture());
    // Looks at the folder itself, as record() would need the missing manifest.
    EXPECT_FALSE(entryExists(h.fixture.session() / "screen"));
}

}  // namespace ScreenFrameReceiverTests
}  // namespace auren
