#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Base/UUID.hpp"

class QAudioOutput;
class QMediaPlayer;
class QTimer;

namespace auren {

// Plays the kept audio of one dictation at a time for the History section
// (Qt Multimedia's media player on the default audio output), with a tick
// every 0.2 s while it plays so that its owner can show the position. Used
// on the GUI thread only.
//
// Idle (no sound) -> playing (sound and ticker) <-> paused (sound, no
// ticker) -> idle by stop(). Playing to the end leaves the sound paused at
// 0 s, so the next toggle of the same dictation plays it again. A sound that
// fails after it was opened (a damaged file) is dropped and its failure kept
// for that dictation until the next toggle.
class HistoryAudioPlayer {
public:
    static constexpr std::chrono::milliseconds tickInterval{200};
    static constexpr const char* couldNotPlay = "The audio could not be played.";

    HistoryAudioPlayer();
    ~HistoryAudioPlayer();
    HistoryAudioPlayer(const HistoryAudioPlayer&) = delete;
    HistoryAudioPlayer& operator=(const HistoryAudioPlayer&) = delete;

    // The same dictation: pauses it while it plays, else plays it from where
    // it stands; then calls onChange. Another dictation: stop() (one change),
    // opens `url`, plays it and calls onChange. Throws AurenError::io when the
    // file cannot be opened (the player is then idle) or playing does not
    // start (the sound stays loaded).
    void toggle(const UUID& id, const std::filesystem::path& url);
    // Ends playback and forgets the sound; calls onChange, also when idle.
    void stop();

    // Called after every change of playing state and at every tick.
    std::function<void()> onChange;

    // The dictation whose sound is loaded.
    const std::optional<UUID>& id() const noexcept { return id_; }
    bool hasSound() const noexcept { return player_ != nullptr; }
    bool isPlaying() const;
    bool ticking() const;
    // Seconds; 0 without a sound (the duration also until it is known).
    double currentTime() const;
    double duration() const;
    // The sentence of a failed playback of `dictation`, when its last one failed.
    std::optional<std::string> failure(const UUID& dictation) const;

    // "M:SS": whole seconds of max(seconds, 0) (0 when not finite), minutes
    // not limited to 59.
    static std::string clock(double seconds);

private:
    void startPlaying();
    void tick();
    void failed();

    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QTimer> ticker_;
    std::optional<UUID> id_;
    std::optional<std::pair<UUID, std::string>> failure_;
};

}  // namespace auren
