/*
 * Turns the events of a JSON text into writes straight into the fields of a record. An event is
 * offered first to the tree being gathered, then to the value being skipped, and only then to the
 * innermost open frame. A key leaves its member's place in pending_, and the value event after it
 * takes that place through nextSlot(). The slot's ops then store a scalar, push a frame for a
 * nested record, list or table, or begin a tree. A handler returns false to decline the text,
 * which can leave the target partly filled, so decodeWhole hands out the record only when read()
 * succeeds.
 */
#include "AurenCore/JSON/JSONStreamReader.hpp"

#include <algorithm>
#include <cstring>
#include <exception>

#include "AurenCore/Base/SideBySide.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONTokenizer.hpp"

namespace auren {

using nlohmann::json;

JSONMemberTable::JSONMemberTable(std::vector<JSONMemberEntry> members) : entries(std::move(members)) {
    std::sort(entries.begin(), entries.end(),
              [](const JSONMemberEntry& a, const JSONMemberEntry& b) { return a.name < b.name; });
    // Each member owns one bit of a 64-bit mask, here and in Frame::seen, so a 65th would have
    // none. Equal names are neighbours after the sort, so comparing neighbours finds every
    // duplicate.
    usable = entries.size() <= 64 &&
             std::adjacent_find(entries.begin(), entries.end(), [](const JSONMemberEntry& a, const JSONMemberEntry& b) {
                 return a.name == b.name;
             }) == entries.end();
    if (!usable) return;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].required) requiredBits |= std::uint64_t{1} << i;
    }
}

namespace {

// The bytes at `p` that fill a `Word`.
template <class Word>
Word jsonMemberBytes(const char* p) noexcept {
    Word bytes = 0;
    // Copying the bytes avoids an unaligned or wrongly typed read, since a name may start at any
    // address.
    std::memcpy(&bytes, p, sizeof bytes);
    return bytes;
}

// Names are short: compared in place rather than through a call, a name of
// 4 to 16 bytes as two words that may overlap.
bool jsonMemberNamed(std::string_view name, std::string_view key) noexcept {
    const std::size_t n = name.size();
    if (n != key.size()) return false;
    const char* a = name.data();
    const char* b = key.data();
    // With n = 11 the first words cover bytes 0 to 7 and the second words bytes 3 to 10, so every
    // byte is compared and none past the end is read.
    if (n >= 8 && n <= 16) {
        return jsonMemberBytes<std::uint64_t>(a) == jsonMemberBytes<std::uint64_t>(b) &&
               jsonMemberBytes<std::uint64_t>(a + n - 8) == jsonMemberBytes<std::uint64_t>(b + n - 8);
    }
    if (n >= 4 && n < 8) {
        return jsonMemberBytes<std::uint32_t>(a) == jsonMemberBytes<std::uint32_t>(b) &&
               jsonMemberBytes<std::uint32_t>(a + n - 4) == jsonMemberBytes<std::uint32_t>(b + n - 4);
    }
    if (n > 16) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

// With five members and hint 3, the order tried is 3, 4, 0, 1, 2. A hint equal to entries.size(),
// left after the last member matched, goes straight to the second loop.
std::size_t JSONMemberTable::find(std::string_view key, std::size_t hint) const noexcept {
    // Keys in the writer's order come at the hint or after it.
    for (std::size_t i = hint; i < entries.size(); ++i) {
        if (jsonMemberNamed(entries[i].name, key)) return i;
    }
    for (std::size_t i = 0; i < hint && i < entries.size(); ++i) {
        if (jsonMemberNamed(entries[i].name, key)) return i;
    }
    return entries.size();
}

// A value gathered into a tree as nlohmann's own parser builds it.
struct JSONStreamReader::Tree {
    Tree(void* target, FinishFunction finish) : target(target), finish(finish), builder(value, true) {}

    void* target;
    FinishFunction finish;
    // The builder keeps a reference to this value, so it must be declared before the builder and
    // the Tree must not move; tree_ therefore holds it by pointer.
    json value;
    nlohmann::detail::json_sax_dom_parser<json> builder;
    // Containers open inside the tree, its outermost one included.
    std::size_t depth = 0;
};

std::size_t JSONStreamReader::partsFor(std::size_t size) {
    if (size < partsThreshold) return 1;
    return partsFor(size, usableCores());
}

std::size_t JSONStreamReader::partsFor(std::size_t size, std::size_t cores) noexcept {
    if (size < partsThreshold) return 1;
    // A text of 1 MiB with 8 cores gives min(10, 8, 5) = 5 parts, as 1048576 / 196608 rounds down
    // to 5. The outer max turns a core count of 0 into 1.
    return std::max<std::size_t>(1, std::min({maximumParts, cores, size / bytesPerPart}));
}

JSONStreamReader::JSONStreamReader(JSONStreamSlot root) : root_(root) {}

JSONStreamReader::~JSONStreamReader() = default;

bool JSONStreamReader::read(std::string_view text) {
    try {
        // A finished text has closed every frame and tree and has taken the root slot, which
        // nextSlot() clears on first use.
        return JSONTokenizer::read(text, *this) == JSONTokenizer::Outcome::read && frames_.empty() && !tree_ &&
               root_.ops == nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

JSONStreamSlot JSONStreamReader::nextSlot() {
    if (frames_.empty()) {
        const JSONStreamSlot root = root_;
        root_ = {};
        pendingRequired_ = true;
        return root;
    }
    Frame& frame = frames_.back();
    if (frame.element != nullptr) {
        pendingRequired_ = false;  // an element: its own type says whether null fits
        // This appends an element, which may move the earlier ones. That is fine because an
        // element's own frames are popped before the next element is asked for.
        return frame.element(frame.target);
    }
    const JSONStreamSlot slot = pending_;
    pending_ = {};
    return slot;
}

bool JSONStreamReader::scalar(const JSONStreamScalar& value) {
    if (tree_) return false;  // the tree's events are handed on before they get here
    if (skipDepth_ > 0) return true;
    if (frames_.empty() && root_.ops == nullptr) return false;
    const JSONStreamSlot slot = nextSlot();
    if (slot.ops == nullptr) return true;  // a member no one reads
    // Checked before the ops run, because an optional field or a type read through a tree could
    // accept the null that a required member must refuse.
    if (value.kind == JSONStreamScalar::Kind::null && pendingRequired_) return false;
    return slot.ops->scalar(slot.target, value);
}

// Skipped and gathered containers count too, so the limit covers the whole text; endObject() and
// endArray() take the level back.
bool JSONStreamReader::enter() { return ++depth_ <= AurenJSON::maximumDepth; }

bool JSONStreamReader::null() {
    if (tree_) return tree_->builder.null();
    return scalar({});
}

bool JSONStreamReader::boolean(bool value) {
    if (tree_) return tree_->builder.boolean(value);
    return scalar({.kind = JSONStreamScalar::Kind::boolean, .boolean = value});
}

bool JSONStreamReader::integer(std::int64_t value) {
    if (tree_) return tree_->builder.number_integer(value);
    return scalar({.kind = JSONStreamScalar::Kind::integer, .integer = value});
}

bool JSONStreamReader::unsignedInteger(std::uint64_t value) {
    if (tree_) return tree_->builder.number_unsigned(value);
    return scalar({.kind = JSONStreamScalar::Kind::unsignedInteger, .unsignedInteger = value});
}

bool JSONStreamReader::number(double value) {
    if (tree_) return tree_->builder.number_float(value, json::string_t());
    return scalar({.kind = JSONStreamScalar::Kind::number, .number = value});
}

bool JSONStreamReader::string(std::string_view value) {
    if (tree_) {
        // The builder takes its text by non-const reference, so the view is copied first.
        json::string_t text(value);
        return tree_->builder.string(text);
    }
    return scalar({.kind = JSONStreamScalar::Kind::string, .text = value});
}

bool JSONStreamReader::startObject() { return open(true); }

bool JSONStreamReader::open(bool object) {
    if (!enter()) return false;
    if (tree_) {
        ++tree_->depth;
        // The size -1 is nlohmann's mark for a count not known in advance.
        return object ? tree_->builder.start_object(static_cast<std::size_t>(-1))
                      : tree_->builder.start_array(static_cast<std::size_t>(-1));
    }
    if (skipDepth_ > 0) {
        ++skipDepth_;
        return true;
    }
    if (frames_.empty() && root_.ops == nullptr) return false;
    const JSONStreamSlot slot = nextSlot();
    if (slot.ops == nullptr) {
        // Counts the open containers of the skipped value; events are ignored until its closing
        // event brings this back to 0.
        skipDepth_ = 1;
        return true;
    }
    return object ? slot.ops->beginObject(slot.target, *this) : slot.ops->beginArray(slot.target, *this);
}

bool JSONStreamReader::key(std::string_view value) {
    if (tree_) {
        json::string_t text(value);
        return tree_->builder.key(text);
    }
    if (skipDepth_ > 0) return true;
    Frame& frame = frames_.back();
    if (frame.entry != nullptr) {
        pending_ = frame.entry(frame.target, value);
        pendingRequired_ = false;  // an entry: its own type says whether null fits
        return pending_.ops != nullptr;
    }
    const JSONMemberTable& members = *frame.members;
    const std::size_t index = members.find(value, frame.next);
    // The hint stays where it was, so an unknown key does not disturb the search for the next one.
    if (index == members.entries.size()) {
        pending_ = {};
        return true;
    }
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((frame.seen & bit) != 0) return false;  // a key given twice: the strict reader decides
    frame.seen |= bit;
    frame.next = index + 1;
    const JSONMemberEntry& entry = members.entries[index];
    // The offset was measured on another record of the same type, and is applied here to the one
    // being filled.
    pending_ = {static_cast<char*>(frame.target) + entry.offset, entry.ops};
    pendingRequired_ = entry.required;
    return true;
}

// Called with a tree being collected: closes one level of it, and hands the
// tree to its member once the outermost level is closed.
bool JSONStreamReader::closeTree(bool object) {
    if (!(object ? tree_->builder.end_object() : tree_->builder.end_array())) return false;
    if (--tree_->depth > 0) return true;
    // Taken out of tree_ first, so later events go to the frames again, while the local keeps the
    // tree alive for finish.
    const std::unique_ptr<Tree> tree = std::move(tree_);
    return tree->finish(tree->target, tree->value);
}

bool JSONStreamReader::endObject() {
    --depth_;
    if (tree_) return closeTree(true);
    if (skipDepth_ > 0) {
        --skipDepth_;
        return true;
    }
    const Frame& frame = frames_.back();
    if (frame.members == nullptr) {  // a table
        frames_.pop_back();
        return true;
    }
    const JSONMemberTable& members = *frame.members;
    // Worked out before pop_back(), which ends the life of the frame. With requiredBits 101 and
    // seen 001 in binary, the third member is missing and the record is declined.
    const bool complete = (frame.seen & members.requiredBits) == members.requiredBits;
    frames_.pop_back();
    return complete;
}

bool JSONStreamReader::startArray() { return open(false); }

bool JSONStreamReader::endArray() {
    --depth_;
    if (tree_) return closeTree(false);
    if (skipDepth_ > 0) {
        --skipDepth_;
        return true;
    }
    frames_.pop_back();
    return true;
}

// The frame keeps both pointers, so the record must stay in place and the table must live until
// the object closes.
void JSONStreamReader::beginRecord(void* target, const JSONMemberTable& members) {
    frames_.push_back(Frame{target, &members, nullptr, nullptr, 0, 0});
}

void JSONStreamReader::beginElements(void* target, ElementFunction element) {
    frames_.push_back(Frame{target, nullptr, element, nullptr, 0, 0});
}

void JSONStreamReader::beginEntries(void* target, EntryFunction entry) {
    frames_.push_back(Frame{target, nullptr, nullptr, entry, 0, 0});
}

bool JSONStreamReader::beginTree(void* target, FinishFunction finish, bool object) {
    tree_ = std::make_unique<Tree>(target, finish);
    // open() saw no tree when this container began and did not count it, so it is counted here.
    tree_->depth = 1;
    return object ? tree_->builder.start_object(static_cast<std::size_t>(-1))
                  : tree_->builder.start_array(static_cast<std::size_t>(-1));
}

namespace jsonstream {

// Signed and unsigned integers stay distinct, and text is copied because its view lasts only until
// the next event.
json scalarTree(const JSONStreamScalar& value) {
    switch (value.kind) {
        case JSONStreamScalar::Kind::null: return json(nullptr);
        case JSONStreamScalar::Kind::boolean: return json(value.boolean);
        case JSONStreamScalar::Kind::integer: return json(value.integer);
        case JSONStreamScalar::Kind::unsignedInteger: return json(value.unsignedInteger);
        case JSONStreamScalar::Kind::number: return json(value.number);
        case JSONStreamScalar::Kind::string: return json(std::string(value.text));
    }
    return json(nullptr);
}

}  // namespace jsonstream

}  // namespace auren
