/*
 * Reads the text of a session's stored keyframes and writes it back into the screen context
 * record, one keyframe at a time. Both entry points wrap perform in a task: processBounded waits
 * under a time limit and reports whether the record is finished, process waits without one.
 * perform claims the record under a fresh generation, picks keyframes without lines, decodes each
 * image, runs the recogniser and stores the result through Claim::change. That call rechecks the
 * generation inside the update, so a batch that lost its claim stops at its next write.
 */
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"

#include <algorithm>
#include <limits>

#include "AurenAudio/Screen/AreaScaling.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Concurrency/Timeouts.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Live/ScreenText/KeyframeImage.hpp"
#include "AurenMeeting/Live/ScreenText/ScreenTextLanguages.hpp"
#include "AurenMeeting/Live/ScreenText/TesseractEngines.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"

namespace auren::MeetingScreenOCR {

namespace {

const std::string imageUnavailable = "imageUnavailable";

double fraction(double value) { return std::clamp(value, 0.0, 1.0); }

void checkCancelled(std::stop_token token) {
    if (token.stop_requested()) throw CancellationError();
}

// One batch's hold on the record, by its generation.
class Claim {
public:
    Claim(std::filesystem::path session, std::string sessionID, std::string generation, std::stop_token token,
          const SystemEnv& env)
        : session_(std::move(session)),
          sessionID_(std::move(sessionID)),
          generation_(std::move(generation)),
          token_(std::move(token)),
          env_(env) {}

    // Takes the record for this generation (ending any capture that still
    // names it) and returns it as claimed.
    ScreenContextRecord take() const {
        return ScreenContextStore::update(
            session_, sessionID_,
            [&](ScreenContextRecord& record) {
                checkCancelled(token_);
                record.captureID.reset();
                record.ocrID = generation_;
            },
            env_);
    }

    // Changes the record while it is still this generation's; a record
    // claimed by another generation is a cancellation.
    void change(const std::function<void(ScreenContextRecord&)>& body) const {
        ScreenContextStore::update(
            session_, sessionID_,
            [&](ScreenContextRecord& record) {
                checkCancelled(token_);
                // An absent ocrID also differs from the generation, so a batch whose claim was
                // released after a time-out fails here just like one that was displaced.
                if (record.ocrID != generation_) throw CancellationError();
                body(record);
            },
            env_);
    }

    // Clears the generation when the record still carries it; never fails
    // and never creates a record.
    void release() const noexcept { releaseRecord(session_, sessionID_, generation_, env_); }

    // Static, so that processBounded can release by generation without holding a Claim. The first
    // read avoids an update when there is no record or another owner; the comparison is repeated
    // inside the update because another batch may claim the record in between.
    static void releaseRecord(const std::filesystem::path& session, const std::string& sessionID,
                              const std::string& generation, const SystemEnv& env) noexcept {
        try {
            const auto stored = ScreenContextStore::read(session, sessionID, env);
            if (!stored || stored->ocrID != generation) return;
            ScreenContextStore::update(
                session, sessionID,
                [&](ScreenContextRecord& record) {
                    if (record.ocrID == generation) record.ocrID.reset();
                },
                env);
        } catch (...) {
            // A release that fails leaves the claim for the next batch to replace.
        }
    }

private:
    std::filesystem::path session_;
    std::string sessionID_;
    std::string generation_;
    std::stop_token token_;
    const SystemEnv& env_;
};

void setLines(ScreenContextRecord& record, const std::string& keyframeID, std::vector<ScreenTextLine> lines) {
    // Looked up by identifier in the record being updated, because positions from the claimed
    // snapshot need not hold there any more. A keyframe that has gone is ignored and its lines are
    // dropped.
    const auto keyframe = std::find_if(record.frames.begin(), record.frames.end(),
                                       [&](const ScreenKeyframe& frame) { return frame.id == keyframeID; });
    if (keyframe != record.frames.end()) keyframe->lines = std::move(lines);
}

// An empty list counts as lines, so a picture without text is finished; a record without keyframes
// is finished too.
bool allHaveLines(const ScreenContextRecord& record) {
    return std::all_of(record.frames.begin(), record.frames.end(),
                       [](const ScreenKeyframe& frame) { return frame.lines.has_value(); });
}

void perform(const BoundedBatch& work, const std::string& generation, std::stop_token token) {
    const std::filesystem::path& session = work.session;
    const std::string& sessionID = work.sessionID;
    const std::int64_t maximumFrames = work.maximumFrames;
    const SystemEnv& env = work.env;
    checkCancelled(token);
    const auto record = ScreenContextStore::read(session, sessionID, env);
    // Leaves before claiming when there is nothing to do, so a finished record keeps its captureID
    // and ocrID untouched.
    if (!record || maximumFrames <= 0 || allHaveLines(*record)) return;

    const Claim claim(session, sessionID, generation, token, env);
    const ScreenContextRecord claimed = claim.take();
    try {
        // Positions in the claimed snapshot, in record order. With eleven keyframes, the first
        // three done and a limit of 8, it holds 3 to 10.
        std::vector<std::size_t> pending;
        for (std::size_t index = 0; index < claimed.frames.size(); ++index) {
            if (static_cast<std::int64_t>(pending.size()) >= maximumFrames) break;
            if (!claimed.frames[index].lines) pending.push_back(index);
        }
        for (const std::size_t index : pending) {
            checkCancelled(token);
            const ScreenKeyframe& keyframe = claimed.frames[index];
            const auto bytes = AtomicFile::readIfPresent(ScreenContextStore::image(keyframe.id, session),
                                                         ScreenContextStore::maximumImageBytes, env);
            if (!bytes) {
                // The image is gone for good: the keyframe is done, without text.
                claim.change([&](ScreenContextRecord& changed) {
                    changed.failure = imageUnavailable;
                    // The empty braces become an empty list, not an absent one, so the keyframe
                    // has lines afterwards and is not picked again.
                    setLines(changed, keyframe.id, {});
                });
                continue;
            }
            const auto image = KeyframeImage::decode(*bytes);
            if (!image) {
                // Only the failure is recorded here. The lines stay absent, so the keyframe
                // remains pending and processBounded returns false while it does.
                claim.change([&](ScreenContextRecord& changed) { changed.failure = imageUnavailable; });
                continue;
            }
            auto lines = work.recognizer(*image, work.languages);
            checkCancelled(token);
            claim.change([&](ScreenContextRecord& changed) { setLines(changed, keyframe.id, std::move(lines)); });
        }
    } catch (...) {
        claim.release();
        throw;
    }
    claim.release();
}

// The batch as a task body: calls the batch's end hook however it ends.
std::function<void(std::stop_token)> batchTask(BoundedBatch work, std::string generation) {
    return [work = std::move(work), generation = std::move(generation)](std::stop_token token) {
        // Makes its call from the destructor, so the hook fires on a normal return and on an
        // exception alike, after perform has ended.
        struct EndHook {
            const std::function<void()>& call;
            ~EndHook() {
                if (call) call();
            }
        } hook{work.options.onBatchEnd};
        perform(work, generation, token);
    };
}

}  // namespace

std::vector<ScreenTextLine> recognize(const ScreenImage& image, const std::vector<std::string>& languages) {
    const auto grey = AreaScaling::grey(image, image.width, image.height);
    if (!grey) throw AurenError::invalidInput("The screen picture to read is not a valid picture.");
    const auto found = TesseractEngines::recognize(*grey, static_cast<int>(image.width),
                                                   static_cast<int>(image.height),
                                                   ScreenTextLanguages::dataNames(languages).value_or("eng"),
                                                   maximumObservations);
    const auto width = static_cast<double>(image.width);
    const auto height = static_cast<double>(image.height);
    std::vector<ScreenTextLine> lines;
    std::size_t used = 0;
    for (const auto& line : found) {
        // Room left for this line: the per-line limit or what remains of the picture's total,
        // whichever is smaller. After 3900 characters a line may have 100. The inner min keeps the
        // unsigned subtraction from wrapping; at 4000 the room is 0, and further lines come out
        // empty and are skipped.
        const std::size_t room = std::min(ScreenContextStore::maximumLineCharacters,
                                          maximumImageCharacters - std::min(used, maximumImageCharacters));
        const std::string text = Graphemes::prefix(Unicode::trimmedWhitespace(line.text), room);
        if (text.empty()) continue;
        used += Graphemes::count(text);
        // Tesseract measures boxes in pixels from the top while the stored ones start at the
        // bottom, hence the flip. In a picture 1000 high, a line from top 100 to bottom 150 gets a
        // lower edge of 1 - 0.15 = 0.85 and a height of 0.05. A confidence of 90 becomes 0.9.
        lines.push_back(ScreenTextLine{text, fraction(line.left / width), fraction(1.0 - line.bottom / height),
                                       fraction((line.right - line.left) / width),
                                       fraction((line.bottom - line.top) / height),
                                       static_cast<float>(fraction(line.confidence / 100.0))});
    }
    return lines;
}

bool processBounded(const BoundedBatch& batch, WorkerPool& workers, std::stop_token token) {
    // Created here rather than in the task, so the claim can still be released below when the wait
    // ends before the task does.
    const std::string generation = newUUIDString();
    BoundedBatch work = batch;
    work.maximumFrames = std::max<std::int64_t>(batch.maximumFrames, 0);
    const auto outcome = awaitWithTimeout(workers, batch.options.timeLimit.value_or(batch.timeout),
                                          {.deadline = batch.options.deadline}, batchTask(std::move(work), generation),
                                          token);
    // A batch cut off by the time limit may not have released the record.
    Claim::releaseRecord(batch.session, batch.sessionID, generation, batch.env);
    if (const auto error = outcome.error()) std::rethrow_exception(error);
    if (outcome.isCancelled()) throw CancellationError();
    if (outcome.isTimedOut()) return false;
    const auto record = ScreenContextStore::read(batch.session, batch.sessionID, batch.env);
    return !record || allHaveLines(*record);
}

void process(const BoundedBatch& whole, std::stop_token token) {
    BoundedBatch work = whole;
    work.maximumFrames = std::numeric_limits<std::int64_t>::max();
    const auto task = startTask(WorkerPool::current(), batchTask(std::move(work), newUUIDString()));
    // If the token is already stopped, the callback runs during construction and cancels the task
    // before the wait begins.
    const std::stop_callback forward(token, [task] { task.cancel(); });
    task.get();
}

}  // namespace auren::MeetingScreenOCR
