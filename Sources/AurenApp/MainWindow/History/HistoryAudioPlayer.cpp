/*
 * Plays one sound file at a time and reports each step through onChange. toggle() either pauses or
 * resumes the loaded sound, or drops it by stop() and builds a new player and output. While a
 * sound plays, the ticker drives tick(), which lets the owner refresh its position and notices the
 * end. Errors signalled by the player go through failed(), which records them and returns to idle.
 */
#include "AurenApp/MainWindow/History/HistoryAudioPlayer.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string_view>

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

HistoryAudioPlayer::HistoryAudioPlayer() : ticker_(std::make_unique<QTimer>()) {
    ticker_->setInterval(static_cast<int>(tickInterval.count()));
    ticker_->setTimerType(Qt::PreciseTimer);
    QObject::connect(ticker_.get(), &QTimer::timeout, [this] { tick(); });
}

HistoryAudioPlayer::~HistoryAudioPlayer() {
    ticker_->stop();
    if (player_) {
        // Cut off first, so that signals sent by stop() cannot reach a half-destroyed object.
        QObject::disconnect(player_.get(), nullptr, nullptr, nullptr);
        player_->stop();
    }
}

std::string HistoryAudioPlayer::clock(double seconds) {
    const double value = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    // The cap keeps the cast within the range of long long. For ordinary values the fraction is
    // dropped: 75.9 gives "1:15", and -3 gives "0:00".
    const long long whole = value >= 9.0e15 ? 9'000'000'000'000'000LL : static_cast<long long>(value);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

bool HistoryAudioPlayer::isPlaying() const {
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

bool HistoryAudioPlayer::ticking() const { return ticker_->isActive(); }

double HistoryAudioPlayer::currentTime() const {
    return player_ ? static_cast<double>(player_->position()) / 1000.0 : 0.0;
}

double HistoryAudioPlayer::duration() const {
    return player_ ? static_cast<double>(player_->duration()) / 1000.0 : 0.0;
}

std::optional<std::string> HistoryAudioPlayer::failure(const UUID& dictation) const {
    if (failure_ && failure_->first == dictation) return failure_->second;
    return std::nullopt;
}

void HistoryAudioPlayer::toggle(const UUID& id, const std::filesystem::path& url) {
    // Any toggle forgets the kept failure, also one of another dictation.
    failure_.reset();
    if (id_ == id && player_) {
        if (isPlaying()) {
            player_->pause();
            ticker_->stop();
        } else {
            startPlaying();
        }
        if (onChange) onChange();
        return;
    }
    stop();
    std::ifstream file(url, std::ios::binary);
    if (!file) throw AurenError::io("The audio file " + url.filename().string() + " could not be opened.");
    // An MPEG-4 file opens with its file-type box; the media player would
    // wait on anything else for ever.
    char head[8] = {};
    // Bytes 0 to 3 are the box's size and bytes 4 to 7 its type, hence the offset. A file shorter
    // than 8 bytes fails the read and counts as damaged too.
    if (!file.read(head, sizeof head) || std::string_view(head + 4, 4) != "ftyp") {
        throw AurenError::io("The audio file " + url.filename().string() + " is damaged.");
    }
    file.close();
    player_ = std::make_unique<QMediaPlayer>();
    output_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(output_.get());
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred,
                     [this](QMediaPlayer::Error error, const QString&) {
                         if (error != QMediaPlayer::NoError) failed();
                     });
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) failed();
    });
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(url.string())));
    id_ = id;
    startPlaying();
    if (onChange) onChange();
}

void HistoryAudioPlayer::startPlaying() {
    player_->play();
    // Checked before the ticker starts, so a sound that does not start leaves no ticker running.
    if (player_->playbackState() != QMediaPlayer::PlayingState) throw AurenError::io(couldNotPlay);
    ticker_->start();
}

void HistoryAudioPlayer::stop() {
    ticker_->stop();
    if (player_) {
        QObject::disconnect(player_.get(), nullptr, nullptr, nullptr);
        player_->stop();
        // Dropped from the event loop: a signal of the player may be on its way.
        player_.release()->deleteLater();
        // Posted after the player's deletion, so the player goes before the output it plays to.
        output_.release()->deleteLater();
    }
    id_.reset();
    if (onChange) onChange();
}

void HistoryAudioPlayer::failed() {
    // id_ is set only after setSource(), so an error signalled inside that call is passed over
    // here.
    if (!id_) return;
    // Stored before stop(), which clears id_.
    failure_ = std::make_pair(*id_, std::string(couldNotPlay));
    stop();
}

void HistoryAudioPlayer::tick() {
    if (onChange) onChange();
    // Tested after the callback, because onChange may itself have called stop().
    if (!player_) {
        ticker_->stop();
        return;
    }
    if (isPlaying() && player_->mediaStatus() != QMediaPlayer::EndOfMedia) return;
    // Played to the end: back to the start, paused.
    ticker_->stop();
    player_->pause();
    player_->setPosition(0);
    // The first call ran before the rewind, so the owner needs another to show the paused sound at
    // 0.
    if (onChange) onChange();
}

}  // namespace auren
