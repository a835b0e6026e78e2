#pragma once

#include <memory>

#include "AurenContent/ReadingPlayer/ReadingFilePlayback.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

class QAudioOutput;
class QFile;
class QMediaPlayer;

namespace auren {

// A finished reading's file played by Qt Multimedia's media player on the
// sound server's default sink, reading only through the descriptor it was
// given, never through a path. Lives on the GUI thread, where it was made;
// its listener is told there.
class ReadingMediaPlayback final : public ReadingFilePlayback {
public:
    // Takes `descriptor` (open for reading, at the start of the file) and
    // loads the audio from it. Throws AurenError::io with the player's error
    // text when the audio cannot be loaded; the descriptor is closed then.
    explicit ReadingMediaPlayback(UniqueFD descriptor);
    ~ReadingMediaPlayback() override;

    ReadingMediaPlayback(const ReadingMediaPlayback&) = delete;
    ReadingMediaPlayback& operator=(const ReadingMediaPlayback&) = delete;

    bool isPlaying() const override;
    double currentTime() const override;
    double duration() const override;
    // False when the player does not play afterwards.
    bool play() override;
    void pause() override;
    // For good: the player lets the source go and the descriptor is closed.
    void stop() override;
    void seek(double time) override;

    void setListener(Listener listener) override;

private:
    void statusChanged(int status);
    void errorOccurred(int error);
    void release();

    std::unique_ptr<QFile> file_;
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    Listener listener_;
    bool stopped_ = false;
};

}  // namespace auren
