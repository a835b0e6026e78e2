#include "AurenStorage/Session/JournalLineCount.hpp"

#include <limits>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONTokenizer.hpp"
#include "AurenStorage/Files/JournalLines.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"

namespace auren::JournalLineCount {

namespace {

// The tokenizer's events of one line, checked against what the strict reader
// of an ArchiveEvent accepts: one object whose "sequence" is a whole number
// of 64 bits, "at" a date, "kind" a text and "details" an object of texts
// under keys in rising order (so none is given twice), each once, and other
// keys with any value. Stops at the first event it cannot vouch for, which
// leaves the line to the strict reader.
class EventLineCheck {
public:
    bool null() { return skipped(); }
    bool boolean(bool) { return skipped(); }
    bool integer(std::int64_t value) { return whole(value >= 0, static_cast<std::uint64_t>(value), value < 0); }
    bool unsignedInteger(std::uint64_t value) { return whole(true, value, false); }
    bool number(double) { return skipped(); }
    bool string(std::string_view value) {
        if (skipping()) return skipped();
        switch (place_) {
            case Place::at:
                if (!ISO8601::parse(value)) return false;
                return took(seenAt);
            case Place::kind:
                kindEmpty_ = value.empty();
                return took(seenKind);
            case Place::detail:
                place_ = Place::details;
                return true;
            default:
                return false;
        }
    }
    bool key(std::string_view value) {
        if (skipDepth_ > 0) return true;
        if (place_ == Place::details) {
            if (detailKeys_ > 0 && !(std::string_view(lastDetailKey_) < value)) return false;
            lastDetailKey_.assign(value);
            ++detailKeys_;
            place_ = Place::detail;
            return true;
        }
        if (place_ != Place::members) return false;
        if (value == "sequence") return expect(Place::sequence, seenSequence);
        if (value == "at") return expect(Place::at, seenAt);
        if (value == "kind") return expect(Place::kind, seenKind);
        if (value == "details") return expect(Place::detailsValue, seenDetails);
        place_ = Place::other;
        return true;
    }
    bool startObject() {
        if (skipping()) return enterSkipped();
        if (place_ == Place::start) {
            place_ = Place::members;
            return true;
        }
        if (place_ != Place::detailsValue) return false;
        place_ = Place::details;
        return true;
    }
    bool endObject() {
        if (skipDepth_ > 0) return leaveSkipped();
        if (place_ == Place::details) return took(seenDetails);
        if (place_ != Place::members) return false;
        place_ = Place::end;
        return true;
    }
    bool startArray() {
        if (skipping()) return enterSkipped();
        return false;
    }
    bool endArray() {
        if (skipDepth_ > 0) return leaveSkipped();
        return false;
    }

    // Whether the line was vouched for whole, and what counting it needs.
    bool complete() const { return place_ == Place::end && seen_ == (seenSequence | seenAt | seenKind | seenDetails); }
    std::int64_t sequence() const { return sequence_; }
    bool kindEmpty() const { return kindEmpty_; }

private:
    enum class Place { start, members, sequence, at, kind, detailsValue, details, detail, other, end };
    static constexpr unsigned seenSequence = 1, seenAt = 2, seenKind = 4, seenDetails = 8;

    // The value of a key this check does not read, or inside one.
    bool skipping() const { return skipDepth_ > 0 || place_ == Place::other; }
    bool skipped() {
        if (!skipping()) return false;
        if (skipDepth_ == 0) place_ = Place::members;
        return true;
    }
    bool enterSkipped() {
        ++skipDepth_;
        return true;
    }
    bool leaveSkipped() {
        if (--skipDepth_ == 0) place_ = Place::members;
        return true;
    }
    bool expect(Place place, unsigned bit) {
        if ((seen_ & bit) != 0) return false;
        place_ = place;
        return true;
    }
    bool took(unsigned bit) {
        seen_ |= bit;
        place_ = Place::members;
        return true;
    }
    bool whole(bool nonNegative, std::uint64_t magnitude, bool negative) {
        if (skipping()) return skipped();
        if (place_ != Place::sequence) return false;
        if (nonNegative && magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        // A negative sequence reads, and does not count.
        sequence_ = negative ? -1 : static_cast<std::int64_t>(magnitude);
        return took(seenSequence);
    }

    Place place_ = Place::start;
    unsigned seen_ = 0;
    std::size_t skipDepth_ = 0;
    std::size_t detailKeys_ = 0;
    std::string lastDetailKey_;
    std::int64_t sequence_ = 0;
    bool kindEmpty_ = true;
};

// A line as the recorder writes it (AurenJSON::line of an ArchiveEvent:
// sorted keys, no white space), read without the tokenizer: its texts of
// printable ASCII without quotes or backslashes (so each is its own JSON
// text), its detail keys in rising order, its date one ISO8601::parse takes
// and its sequence a whole number of at most 18 digits without a leading
// zero. Nothing for any other line, even one that reads.
struct WrittenLine {
    std::int64_t sequence = 0;
    bool kindEmpty = true;
};

class WrittenLineReading {
public:
    explicit WrittenLineReading(std::string_view line) : line_(line) {}

    std::optional<WrittenLine> read() {
        std::string_view at;
        if (!literal(R"({"at":")") || !text(at) || !ISO8601::parse(at) || !literal(R"(,"details":{)")) return {};
        if (!literal("}")) {
            std::string_view last;
            for (bool first = true;; first = false) {
                std::string_view key;
                std::string_view value;
                if (!literal("\"") || !text(key) || (!first && !(last < key)) || !literal(":\"") || !text(value)) return {};
                last = key;
                if (literal("}")) break;
                if (!literal(",")) return {};
            }
        }
        std::string_view kind;
        if (!literal(R"(,"kind":")") || !text(kind) || !literal(R"(,"sequence":)")) return {};
        const std::size_t digits = position_;
        std::int64_t sequence = 0;
        while (position_ < line_.size() && line_[position_] >= '0' && line_[position_] <= '9') {
            if (position_ - digits == 18) return {};
            sequence = sequence * 10 + (line_[position_] - '0');
            ++position_;
        }
        const std::size_t count = position_ - digits;
        if (count == 0 || (count > 1 && line_[digits] == '0')) return {};
        if (!literal("}") || position_ != line_.size()) return {};
        return WrittenLine{sequence, kind.empty()};
    }

private:
    bool literal(std::string_view expected) {
        if (line_.substr(position_, expected.size()) != expected) return false;
        position_ += expected.size();
        return true;
    }
    // The text up to the next quote, which is passed: printable ASCII only.
    bool text(std::string_view& found) {
        const std::size_t end = line_.find('"', position_);
        if (end == std::string_view::npos) return false;
        for (std::size_t index = position_; index < end; ++index) {
            const auto byte = static_cast<unsigned char>(line_[index]);
            if (byte < 0x20 || byte > 0x7E || byte == '\\') return false;
        }
        found = line_.substr(position_, end - position_);
        position_ = end + 1;
        return true;
    }

    std::string_view line_;
    std::size_t position_ = 0;
};

}  // namespace

std::int64_t unreadableLines(std::string_view bytes) {
    std::int64_t unreadable = 0;
    std::optional<std::int64_t> lastCounted;
    // The torn tail is never decoded.
    (void)JournalLines::forEachLine(bytes, [&](std::string_view line) {
        bool read = false;
        std::int64_t sequence = 0;
        bool kindEmpty = true;
        if (const std::optional<WrittenLine> written = WrittenLineReading(line).read()) {
            read = true;
            sequence = written->sequence;
            kindEmpty = written->kindEmpty;
        } else if (!line.empty()) {
            EventLineCheck check;
            bool vouched = false;
            try {
                vouched = JSONTokenizer::read(line, check) == JSONTokenizer::Outcome::read && check.complete();
            } catch (const std::exception&) {
                vouched = false;
            }
            if (vouched) {
                read = true;
                sequence = check.sequence();
                kindEmpty = check.kindEmpty();
            } else if (const std::optional<ArchiveEvent> event = AurenJSON::decodeIfValid<ArchiveEvent>(line)) {
                read = true;
                sequence = event->sequence;
                kindEmpty = event->kind.empty();
            }
        }
        const bool counts = read && !kindEmpty && sequence >= 1 && sequence != std::numeric_limits<std::int64_t>::max() &&
                            (!lastCounted || sequence >= *lastCounted);
        if (counts) {
            lastCounted = sequence;
        } else {
            ++unreadable;
        }
    });
    return unreadable;
}

}  // namespace auren::JournalLineCount
