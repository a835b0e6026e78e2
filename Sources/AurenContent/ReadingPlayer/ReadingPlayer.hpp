#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenContent/ReadingPlayback/PartQueuePlayback.hpp"
#include "AurenContent/ReadingPlayer/OpenedPlayback.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

class Executor;
class ReadingPartFeed;
class ReadingSegmentOutput;
class TaskTimer;

// The one object a reading's listener talks to: at most one loaded reading,
// by its entry id, played either from its finished file (a file player
// opened on the verified descriptor) or, while it is being made, part by
// part from its feed, handed over to the finished file once that exists.
// Its state is read through the queries, changes come through the
// listeners (also twice a second while sound plays), every playback failure
// becomes one sentence, and answers to older requests are dropped. Lives on
// the main executor; nothing it hands out keeps it alive.
class ReadingPlayer final : public std::enable_shared_from_this<ReadingPlayer> {
public:
    static constexpr const char* couldNotStart = "The audio could not start playing.";
    static constexpr const char* couldNotContinue = "The audio could not continue playing.";
    static constexpr const char* finishedFileUnopened = "The finished audio file could not be opened.";
    static constexpr const char* stoppedUndecodable = "The audio stopped before its end: it could not be decoded.";

    // Opens a finished reading's file from its open descriptor (openAudio
    // in the app); may throw. Runs as a job of its own on the main executor.
    using Open = std::function<OpenedPlayback(UniqueFD)>;
    // Makes the output of a part-queue playback; runs on the main executor.
    using MakeOutput = std::function<std::shared_ptr<ReadingSegmentOutput>()>;
    // Opens a reading's finished output (through ReadingLibrary::openVerified
    // in the app); an invalid descriptor when there is none. Must not capture
    // what a coroutine cannot own: it returns a Task made by a coroutine
    // taking its arguments by value.
    using FileOpener = std::function<Task<UniqueFD>()>;

    struct Request {
        std::shared_ptr<Executor> main;
        // The ticker's clock: the main executor's worker pool timer in the app.
        std::shared_ptr<TaskTimer> timer;
        Open open;
        MakeOutput makeOutput;
        // Decodes one part of a growing reading (readPart in the app).
        PartQueuePlayback::Reader read;
    };

    // The position of the loaded reading, in seconds.
    struct Position {
        double current = 0;
        double duration = 0;
        bool isFinal = true;
        bool operator==(const Position&) const = default;
    };

    // Nothing is loaded.
    static std::shared_ptr<ReadingPlayer> make(Request request);
    ~ReadingPlayer();

    ReadingPlayer(const ReadingPlayer&) = delete;
    ReadingPlayer& operator=(const ReadingPlayer&) = delete;

    // Set by the owner. The state changed (also every tick while playing).
    std::function<void()> onChange;
    // A failure sentence to show.
    std::function<void(const std::string& message)> onError;
    // A failure of the loaded reading's playback (before onError).
    std::function<void(const UUID& id, const std::string& message)> onFailure;
    // The reading played to its end.
    std::function<void(const UUID& id)> onEnded;
    // The reading was unloaded, whatever unloaded it; once per loaded reading.
    std::function<void(const UUID& id)> onUnloaded;

    const std::optional<UUID>& entryID() const noexcept { return entryID_; }
    bool isPlaying() const;
    std::optional<Position> position() const;
    bool isWaiting() const;
    // The loaded reading plays from its parts.
    bool playsParts() const;
    // The loaded playback; null when nothing is loaded.
    const std::shared_ptr<ReadingPlayback>& playback() const noexcept { return player_; }
    // The ticker runs.
    bool isTicking() const;

    // Pauses or resumes the reading `id` when it is the loaded one; false
    // otherwise. A resume that is refused fails the reading with
    // couldNotContinue (still true).
    bool toggleLoaded(const UUID& id);
    // Moves within the reading `id` when it is the loaded one, clamped to
    // 0 ... max(duration − 0.25, 0); false otherwise or for a time that is
    // not finite.
    bool seek(const UUID& id, double time);

    // Plays the finished reading `id`, from `from` seconds when given: an
    // already loaded one is sought (or toggled); otherwise `file` is awaited,
    // opened and started in place of whatever was loaded. False when `file`
    // gave nothing; true when a newer request came meanwhile (what was
    // opened is stopped). Throws the error of `open` and AurenError::
    // unavailable couldNotStart when the playback refuses to start; nothing
    // stays loaded then.
    Task<bool> play(UUID id, std::optional<double> from, FileOpener file);
    // Plays the reading `id` that is being made, from its parts in `feed`;
    // once the finished file is published, `finishedFile` opens it and the
    // playback continues there at the same place. Toggles an already loaded
    // one. Throws AurenError::unavailable couldNotStart when the parts'
    // playback refuses to start (nothing stays loaded), and the errors of
    // `makeOutput`.
    void play(const UUID& id, std::shared_ptr<ReadingPartFeed> feed, FileOpener finishedFile);

    // Stops and drops the loaded reading and the ticker, calls onChange and
    // onUnloaded when one was loaded. Does not count as a request.
    void unload();
    // Pauses the loaded reading when it plays; a new request either way.
    void pause();
    // A new request, then unload.
    void stop();

private:
    explicit ReadingPlayer(Request request);

    static Task<bool> playFile(std::weak_ptr<ReadingPlayer> weak, UUID id, std::optional<double> from,
                               FileOpener file);
    static Task<OpenedPlayback> openOnMain(std::shared_ptr<Executor> main, Open open, UniqueFD descriptor);
    static Task<void> handOff(std::weak_ptr<ReadingPlayer> weak, std::weak_ptr<ReadingPlayback> parts, UUID id,
                              double place, FileOpener file);
    static Task<void> tickLoop(std::weak_ptr<ReadingPlayer> weak, std::shared_ptr<TaskTimer> timer);

    void partsEnded(const std::weak_ptr<ReadingPlayback>& parts, const PartQueuePlayback::End& end);
    void partsHandedOff(const std::weak_ptr<ReadingPlayback>& parts, const UUID& id, double place,
                        const FileOpener& file);
    // Listens to a file player for the player, on the main executor.
    void listenTo(const std::shared_ptr<ReadingPlayback>& playback);
    void fileFinished(const std::weak_ptr<ReadingPlayback>& file, bool successfully);
    void fileDecodeError(const std::weak_ptr<ReadingPlayback>& file, const std::optional<std::string>& description);
    bool isLoaded(const std::shared_ptr<ReadingPlayback>& playback) const;
    static double clamped(const ReadingPlayback& playback, double time);
    void ended(const std::shared_ptr<ReadingPlayback>& playback, const std::optional<std::string>& failure);
    void fail(const std::string& message);
    void restartTicker();
    void cancelTicker();
    void changed();

    const std::weak_ptr<Executor> main_;
    const std::shared_ptr<TaskTimer> timer_;
    const Open open_;
    const MakeOutput makeOutput_;
    const PartQueuePlayback::Reader read_;

    std::optional<UUID> entryID_;
    std::shared_ptr<ReadingPlayback> player_;
    std::optional<LaunchedTask<void>> ticker_;
    std::uint64_t request_ = 0;
};

}  // namespace auren
