#pragma once

namespace auren {

// What a row of the Reading list asks of the list for its reading.
struct ReadingRowAction {
    enum class Kind { seek, play, stop, retry, showText, share, reveal, chapterFiles, deleteReading };

    Kind kind = Kind::play;
    // `seek`: the position in seconds.
    double position = 0;

    static ReadingRowAction seek(double position) { return {Kind::seek, position}; }
    static ReadingRowAction play() { return {Kind::play}; }
    static ReadingRowAction stop() { return {Kind::stop}; }
    static ReadingRowAction retry() { return {Kind::retry}; }
    static ReadingRowAction showText() { return {Kind::showText}; }
    static ReadingRowAction share() { return {Kind::share}; }
    static ReadingRowAction reveal() { return {Kind::reveal}; }
    static ReadingRowAction chapterFiles() { return {Kind::chapterFiles}; }
    static ReadingRowAction deleteReading() { return {Kind::deleteReading}; }

    bool operator==(const ReadingRowAction&) const = default;
};

}  // namespace auren
