/*
 * Plays one audio file from an open descriptor through QMediaPlayer and tells a listener about the
 * end and about errors. The constructor sets up the file, the audio output and then the player,
 * which uses the other two. `release` takes them down again and serves the destructor, `stop` and
 * a failed load; after it the times read 0 and the playback controls have no effect.
 */
#include "AurenContent/ReadingMedia/ReadingMediaPlayback.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>

#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

// The sound server's default sink as Qt knows it; Qt's own default where
// the server cannot be asked or Qt does not list the sink.
QAudioDevice readingMediaDevice() {
    std::optional<std::string> name;
    try {
        PulseConnection connection("Murmel", "auren-reading-io");
        name = connection.serverInfo().defaultSinkName;
    } catch (const std::exception&) {
    }
    if (name) {
        for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
            // Relies on Qt using the server's sink name as the device id; where it does not, the
            // loop ends without a match.
            if (device.id().toStdString() == *name) return device;
        }
    }
    return QMediaDevices::defaultAudioOutput();
}

}  // namespace

ReadingMediaPlayback::ReadingMediaPlayback(UniqueFD descriptor) : file_(std::make_unique<QFile>()) {
    // When opening fails, `descriptor` is still the owner and closes the file as the exception
    // leaves.
    if (!descriptor.valid() || !file_->open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        throw AurenError::io("The audio file could not be read.");
    }
    // Without this, two owners would close the same number, the second time perhaps after it was
    // given to another file.
    descriptor.release();  // the file closes it from now on
    output_ = std::make_unique<QAudioOutput>(readingMediaDevice());
    player_ = std::make_unique<QMediaPlayer>();
    player_->setAudioOutput(output_.get());
    // Both connections capture `this`, so they must not outlive the object; `release` cuts them.
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged,
                     [this](QMediaPlayer::MediaStatus status) { statusChanged(static_cast<int>(status)); });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred,
                     [this](QMediaPlayer::Error error, const QString&) { errorOccurred(static_cast<int>(error)); });
    player_->setSourceDevice(file_.get());
    // No listener can be set during construction, so a load that fails at once has to be read from
    // the player here.
    if (player_->error() != QMediaPlayer::NoError || player_->mediaStatus() == QMediaPlayer::InvalidMedia) {
        // Copied first, as `release` destroys the player that holds the text. The destructor does
        // not run after a throwing constructor, hence the explicit call.
        const std::string reason = player_->errorString().toStdString();
        release();
        throw AurenError::io(reason.empty() ? "The audio file could not be read." : reason);
    }
}

ReadingMediaPlayback::~ReadingMediaPlayback() { release(); }

void ReadingMediaPlayback::release() {
    if (player_) {
        // Cut before anything else, so that stopping and changing the source cannot call back into
        // an object being taken down.
        QObject::disconnect(player_.get(), nullptr, nullptr, nullptr);
        player_->stop();
        // The player lets go of the source (its reading threads end) before
        // the file is closed.
        player_->setSourceDevice(nullptr);
    }
    // The player goes before the output and the file it was given. After `stop` the destructor
    // comes through here a second time, so the pointers may already be empty.
    player_.reset();
    output_.reset();
    if (file_) file_->close();
    listener_ = {};
    stopped_ = true;
}

bool ReadingMediaPlayback::isPlaying() const {
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState &&
           player_->mediaStatus() != QMediaPlayer::EndOfMedia;
}

double ReadingMediaPlayback::currentTime() const {
    // Qt counts in milliseconds, this class in seconds: 1500 becomes 1.5.
    return player_ ? static_cast<double>(player_->position()) / 1000.0 : 0.0;
}

double ReadingMediaPlayback::duration() const {
    return player_ ? static_cast<double>(std::max<qint64>(player_->duration(), 0)) / 1000.0 : 0.0;
}

bool ReadingMediaPlayback::play() {
    if (stopped_ || !player_) return false;
    player_->play();
    return player_->playbackState() == QMediaPlayer::PlayingState && player_->error() == QMediaPlayer::NoError;
}

void ReadingMediaPlayback::pause() {
    if (player_) player_->pause();
}

void ReadingMediaPlayback::stop() { release(); }

void ReadingMediaPlayback::seek(double time) {
    // NaN and infinity have no meaningful llround result and are ignored. A negative time goes to
    // the start, and 1.2346 seconds becomes 1235 milliseconds.
    if (!player_ || !std::isfinite(time)) return;
    player_->setPosition(static_cast<qint64>(std::llround(std::max(time, 0.0) * 1000.0)));
}

void ReadingMediaPlayback::setListener(Listener listener) { listener_ = std::move(listener); }

void ReadingMediaPlayback::statusChanged(int status) {
    if (status != QMediaPlayer::EndOfMedia) return;
    // Called through a copy, because the listener may call `stop` or set another listener, which
    // would replace the function while it runs.
    const auto finished = listener_.finished;
    if (finished) finished(true);
}

void ReadingMediaPlayback::errorOccurred(int error) {
    if (error == QMediaPlayer::NoError || !player_) return;
    const std::string text = player_->errorString().toStdString();
    const auto decodeError = listener_.decodeError;
    if (decodeError) decodeError(text.empty() ? std::nullopt : std::optional<std::string>(text));
}

}  // namespace auren
