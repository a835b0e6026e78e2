/*
 * Keeps the word checks last read, the handle of a running read and the answers given from them. A
 * reread goes through dropForReread, begin, running and ended in that order, and the stored handle
 * is what keeps a second read from starting meanwhile.
 */
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordCheckReads.hpp"

#include <utility>

namespace auren {

ReviewWordCheckReads::ReviewWordCheckReads(Reader reader, std::optional<ReviewWordChecks> opened)
    : reader_(std::move(reader)), checks_(std::move(opened)) {}

const ReviewWordChecks* ReviewWordCheckReads::ready(const SpeakerSessionSnapshot& snapshot) const {
    // Checks read for another snapshot are withheld but not discarded.
    if (!checks_ || checks_->key != ReviewWordChecks::keyOf(snapshot)) return nullptr;
    return &*checks_;
}

void ReviewWordCheckReads::take(std::optional<ReviewWordChecks> checks) {
    checks_ = std::move(checks);
    answers_.clear();
}

bool ReviewWordCheckReads::dropForReread() {
    checks_.reset();
    if (read_) {
        stale_ = true;
        return false;
    }
    return true;
}

const ReviewWordCheckReads::Reader& ReviewWordCheckReads::begin() {
    stale_ = false;
    ++reads_;
    return reader_;
}

ReviewWordCheckReads::End ReviewWordCheckReads::ended(std::optional<ReviewWordChecks> read,
                                                      const SpeakerSessionSnapshot& shown, bool closed) {
    // Cleared before the outcome is chosen, so that after any result a new read can start.
    read_.reset();
    if (closed) return End::dropped;
    // Staleness comes before the key: an overtaken read is repeated even if its key matches
    // `shown`.
    if (stale_) return End::readAgain;
    if (!read || read->key != ReviewWordChecks::keyOf(shown)) return End::dropped;
    take(std::move(read));
    return End::taken;
}

void ReviewWordCheckReads::cancelRead() {
    // The handle stays until ended clears it, so a cancelled read still counts as running.
    if (read_) read_->cancel();
}

const std::optional<std::string>* ReviewWordCheckReads::answer(const std::string& key) const {
    const auto known = answers_.find(key);
    return known == answers_.end() ? nullptr : &known->second;
}

void ReviewWordCheckReads::remember(std::string key, std::optional<std::string> answer) {
    answers_.insert_or_assign(std::move(key), std::move(answer));
}

}  // namespace auren
