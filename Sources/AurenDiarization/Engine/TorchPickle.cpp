/*
 * Interprets a pickle as a small stack machine that produces plain nodes instead of live objects.
 * run feeds each instruction to step, which passes containers, memo and calls on to stepStructure;
 * both append nodes to one flat list, and the stack, the marks, the memo and the nodes themselves
 * refer to values by index into it. Global names are checked against a fixed list, and a call is
 * answered by building a node, not by running anything. Each instruction and each stored value
 * draws on a work budget set from the pickle's length, and malformed input ends in an exception
 * naming the file.
 */
#include "AurenDiarization/Engine/TorchPickle.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

using PickleKind = PickleNode::Kind;
using PickleElement = SourceTensor::Element;

// The names a checkpoint may use, and what each is: besides the ordered
// dictionary, the tensor rebuild calls and the storage types, the set types
// (read as lists), getattr (only to name a member of an inert class, as an
// enum member is pickled) and the inert classes: the classes of the training
// libraries whose objects a published checkpoint carries beside its weights
// (the training task's description, the trainer's callbacks, torch's
// version text). Their objects are never built: they become object nodes
// that keep their arguments and state as plain values.
enum class PickleName { orderedDict, rebuildTensor, rebuildParameter, storageType, set, getattr, inertClass };

// The element has a meaning for storageType alone; the other names carry a value-initialised one
// that is not read.
struct PickleAllowedName {
    PickleName name;
    PickleElement element;
};

// The modules whose classes are inert: the package and its submodules.
bool pickleInertModule(const std::string& module) {
    static const char* const packages[] = {"pyannote", "pytorch_lightning", "lightning", "lightning_fabric",
                                           "torch.torch_version"};
    for (const char* package : packages) {
        const std::string_view prefix(package);
        // The dot after the prefix is required, so "lightning.pytorch" matches "lightning" while
        // "lightningx" does not.
        if (module == prefix || (module.size() > prefix.size() && module.starts_with(prefix) &&
                                 module[prefix.size()] == '.')) {
            return true;
        }
    }
    return false;
}

// Decides by exact module and name, and an empty result means refusal. It is asked twice for a
// global: when the pickle names it, and again through allowedName when something uses it.
std::optional<PickleAllowedName> pickleAllowedName(const std::string& module, const std::string& name) {
    if (module == "collections" && name == "OrderedDict") return PickleAllowedName{PickleName::orderedDict, {}};
    if (module == "builtins" || module == "__builtin__") {
        if (name == "set" || name == "frozenset") return PickleAllowedName{PickleName::set, {}};
        if (name == "getattr") return PickleAllowedName{PickleName::getattr, {}};
        // Ends the search for builtins here, so that any other builtin function is refused.
        return std::nullopt;
    }
    // Any non-empty name in an inert module passes, because such a class is only recorded as text.
    if (pickleInertModule(module) && !name.empty()) return PickleAllowedName{PickleName::inertClass, {}};
    if (module == "torch._utils" && name == "_rebuild_tensor_v2") {
        return PickleAllowedName{PickleName::rebuildTensor, {}};
    }
    if (module == "torch._utils" && name == "_rebuild_parameter") {
        return PickleAllowedName{PickleName::rebuildParameter, {}};
    }
    if (module != "torch") return std::nullopt;
    static const std::pair<const char*, PickleElement> storages[] = {
        {"HalfStorage", PickleElement::float16},   {"BFloat16Storage", PickleElement::bfloat16},
        {"FloatStorage", PickleElement::float32},  {"DoubleStorage", PickleElement::float64},
        {"CharStorage", PickleElement::int8},      {"ByteStorage", PickleElement::uint8},
        {"ShortStorage", PickleElement::int16},    {"IntStorage", PickleElement::int32},
        {"LongStorage", PickleElement::int64},     {"BoolStorage", PickleElement::boolean},
    };
    for (const auto& [storageName, element] : storages) {
        if (name == storageName) return PickleAllowedName{PickleName::storageType, element};
    }
    return std::nullopt;
}

// Runs one pickle, once: run moves the nodes out at the end. Nodes are added and not removed, so
// an index stays valid throughout, but a reference into nodes_ may dangle after add, which can
// reallocate the vector. The machine holds only a view of the bytes, so they must outlive it.
class PickleMachine {
public:
    PickleMachine(std::string_view bytes, const std::string& fileName)
        : bytes_(bytes),
          file_(fileName),
          budget_(TorchPickle::workAllowance + TorchPickle::workPerByte * bytes.size()) {}

    std::pair<std::vector<PickleNode>, std::size_t> run() {
        while (true) {
            const auto opcode = static_cast<unsigned char>(take(1)[0]);
            spend(1);
            if (opcode == '.') {
                // A well-formed pickle leaves exactly its root value and no open mark.
                if (stack_.size() != 1 || !marks_.empty()) fail("ends with a damaged value stack");
                return {std::move(nodes_), stack_.back()};
            }
            step(opcode);
        }
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw AurenError::invalidInput("The model file " + file_ + " " + what + ".");
    }

    std::string_view take(std::size_t count) {
        // Comparing with what remains avoids the overflow that position_ + count could have for a
        // huge count; position_ does not pass the end, so the subtraction cannot wrap.
        if (count > bytes_.size() - position_) fail("ends in the middle of its pickle");
        const auto piece = bytes_.substr(position_, count);
        position_ += count;
        return piece;
    }
    std::uint64_t unsignedArgument(std::size_t width) {
        const auto piece = take(width);
        std::uint64_t value = 0;
        // Little-endian, read from the last byte down: 34 12 gives 0x12 first, then 0x1234. A
        // width of 8 is the most that fits.
        for (std::size_t index = width; index > 0; --index) {
            value = (value << 8) | static_cast<unsigned char>(piece[index - 1]);
        }
        return value;
    }
    // Returns the text up to the next newline and steps over the newline itself.
    std::string_view line() {
        const auto end = bytes_.find('\n', position_);
        if (end == std::string_view::npos) fail("ends in the middle of its pickle");
        const auto piece = bytes_.substr(position_, end - position_);
        position_ = end + 1;
        return piece;
    }

    // Counts `work` against the pickle's budget.
    void spend(std::size_t work) {
        // Checked before subtracting, since the unsigned budget would otherwise wrap round to a
        // huge value.
        if (work > budget_) fail("asks for more work than its size allows");
        budget_ -= work;
    }

    std::size_t add(PickleNode node) {
        if (nodes_.size() >= TorchPickle::maximumValues) fail("holds too many values");
        // Charged by content as well as by instruction, because a short instruction can copy
        // something long, such as a name or an item list reached through the memo.
        spend(node.items.size() + node.text.size() + node.sizes.size() + node.strides.size());
        nodes_.push_back(std::move(node));
        return nodes_.size() - 1;
    }
    void push(std::size_t node) {
        // Needs a limit of its own: duplicating or recalling a value grows the stack without
        // adding a node.
        if (stack_.size() >= TorchPickle::maximumValues) fail("holds too many values");
        stack_.push_back(node);
    }
    std::size_t pop() {
        // Values under the last mark are out of reach, so no pop can shrink the stack below a
        // mark. popMark depends on this when it slices from the mark to the end.
        if (stack_.size() <= floor()) fail("has a damaged value stack");
        const auto node = stack_.back();
        stack_.pop_back();
        return node;
    }
    std::size_t top() const {
        if (stack_.size() <= floor()) fail("has a damaged value stack");
        return stack_.back();
    }
    // The stack height at the innermost open mark, or 0 when none is open.
    std::size_t floor() const { return marks_.empty() ? 0 : marks_.back(); }
    // The values above the last mark, which is removed.
    std::vector<std::size_t> popMark() {
        if (marks_.empty()) fail("has a damaged value stack");
        const auto mark = marks_.back();
        marks_.pop_back();
        std::vector<std::size_t> items(stack_.begin() + static_cast<std::ptrdiff_t>(mark), stack_.end());
        stack_.resize(mark);
        return items;
    }
    PickleNode& node(std::size_t index) { return nodes_[index]; }

    void pushSimple(PickleKind kind, std::int64_t integer = 0) {
        PickleNode value;
        value.kind = kind;
        value.integer = integer;
        push(add(std::move(value)));
    }
    void pushText(PickleKind kind, std::size_t length) {
        PickleNode value;
        value.kind = kind;
        value.text = std::string(take(length));
        push(add(std::move(value)));
    }
    void pushContainer(PickleKind kind, std::vector<std::size_t> items) {
        PickleNode value;
        value.kind = kind;
        value.items = std::move(items);
        push(add(std::move(value)));
    }
    std::size_t length(std::size_t width) {
        const auto value = unsignedArgument(width);
        // Checked at full 64-bit width before the cast. This compares with the whole pickle; take
        // then checks against what is left of it.
        if (value > bytes_.size()) fail("ends in the middle of its pickle");
        return static_cast<std::size_t>(value);
    }
    void memoize(std::uint64_t key) {
        // At the limit, an existing key may still be overwritten, as that does not grow the memo.
        if (memo_.size() >= TorchPickle::maximumValues && !memo_.contains(key)) fail("holds too many values");
        // Stores the index and leaves the value on the stack.
        memo_[key] = top();
    }
    void recall(std::uint64_t key) {
        const auto found = memo_.find(key);
        if (found == memo_.end()) fail("refers to a value it never stored");
        // Pushes the same index, not a copy, so a container filled after it was memoized shows its
        // items wherever it is recalled.
        push(found->second);
    }
    // Reads a byte count of the given width, then a two's-complement little-endian integer of that
    // many bytes. A count of 0 means the value 0.
    void pushLong(std::size_t width) {
        const auto count = static_cast<std::size_t>(unsignedArgument(width));
        if (count > 8) fail("holds an integer too large to read");
        const auto piece = take(count);
        std::uint64_t value = 0;
        for (std::size_t index = count; index > 0; --index) {
            value = (value << 8) | static_cast<unsigned char>(piece[index - 1]);
        }
        // The top bit of the last byte is the sign: FF becomes -1, while FF 00 stays 255. Eight
        // bytes are left out because they already fill the value, and a shift by 64 would be
        // undefined.
        if (count > 0 && count < 8 && (static_cast<unsigned char>(piece[count - 1]) & 0x80) != 0) {
            value |= ~std::uint64_t{0} << (8 * count);  // sign extension
        }
        pushSimple(PickleKind::integer, static_cast<std::int64_t>(value));
    }
    void pushGlobal(const std::string& module, const std::string& name) {
        // Refused at the point of naming, even if the pickle would not go on to use the name.
        if (!pickleAllowedName(module, name)) fail("names " + module + "." + name + ", which a checkpoint may not use");
        PickleNode value;
        value.kind = PickleKind::global;
        // Joined with a dot, which allowedName splits off again at the last one.
        value.text = module + "." + name;
        push(add(std::move(value)));
    }
    // An object of an inert class (or a member of one): its class and its
    // arguments, kept as they are.
    void pushObject(const std::string& className, std::vector<std::size_t> items) {
        PickleNode value;
        value.kind = PickleKind::object;
        value.text = className;
        value.items = std::move(items);
        push(add(std::move(value)));
    }
    bool isInertClass(std::size_t index) {
        const auto allowed = allowedName(index);
        return allowed && allowed->name == PickleName::inertClass;
    }
    // NEWOBJ and NEWOBJ_EX: only an inert class is "instantiated".
    void newObject(bool withKeywords) {
        std::vector<std::size_t> items;
        // Keywords lie on top of the arguments, and those on top of the class, so the pops run in
        // that order.
        if (withKeywords) items.push_back(pop());
        const auto arguments = pop();
        const auto callable = pop();
        if (!isInertClass(callable) || !isKind(arguments, PickleKind::tuple)) fail("calls something a checkpoint may not call");
        // The arguments go in front, giving the items as arguments, then keywords if there are
        // any.
        items.insert(items.begin(), arguments);
        pushObject(nodes_[callable].text, std::move(items));
    }
    void setItems(std::size_t dict, const std::vector<std::size_t>& pairs) {
        if (node(dict).kind != PickleKind::dict || pairs.size() % 2 != 0) fail("adds items to a value that is no dictionary");
        auto& items = node(dict).items;
        // Keys and values alternate in one flat list. Pairs are appended without looking for an
        // earlier equal key, so a key set twice stays there twice.
        items.insert(items.end(), pairs.begin(), pairs.end());
    }
    void appendItems(std::size_t list, const std::vector<std::size_t>& added) {
        if (node(list).kind != PickleKind::list) fail("appends to a value that is no list");
        auto& items = node(list).items;
        items.insert(items.end(), added.begin(), added.end());
    }

    // What a global node names; looking costs the length of its name.
    std::optional<PickleAllowedName> allowedName(std::size_t index) {
        const auto& value = nodes_[index];
        if (value.kind != PickleKind::global) return std::nullopt;
        spend(value.text.size());
        // Splits at the last dot, since modules contain dots themselves:
        // "torch._utils._rebuild_tensor_v2" gives "torch._utils" and "_rebuild_tensor_v2".
        const auto dot = value.text.rfind('.');
        return pickleAllowedName(value.text.substr(0, dot), value.text.substr(dot + 1));
    }
    bool isKind(std::size_t index, PickleKind kind) const { return nodes_[index].kind == kind; }

    // Serves for both sizes and strides; signs and ranges are not looked at here.
    std::vector<std::int64_t> integerTuple(std::size_t index) {
        if (!isKind(index, PickleKind::tuple)) fail("rebuilds a tensor with a damaged shape");
        std::vector<std::int64_t> values;
        for (const auto item : nodes_[index].items) {
            if (!isKind(item, PickleKind::integer)) fail("rebuilds a tensor with a damaged shape");
            values.push_back(nodes_[item].integer);
        }
        return values;
    }

    // Answers a call instruction: the argument tuple is on top, the callable below it. Each
    // permitted name has its own small replacement for the call, which leaves one value on the
    // stack.
    void reduce() {
        const auto arguments = pop();
        const auto callable = pop();
        const auto allowed = allowedName(callable);
        if (!allowed || !isKind(arguments, PickleKind::tuple)) fail("calls something a checkpoint may not call");
        spend(nodes_[arguments].items.size());
        // A copy, not a reference, because the branches below add nodes and that may move the
        // tuple.
        const auto items = nodes_[arguments].items;
        switch (allowed->name) {
            case PickleName::orderedDict:
                if (!items.empty()) fail("calls something a checkpoint may not call");
                pushContainer(PickleKind::dict, {});
                return;
            case PickleName::rebuildParameter:
                if (items.empty() || !isKind(items[0], PickleKind::tensor)) fail("rebuilds a parameter without a tensor");
                // A parameter is represented by its tensor itself, at the same index; the
                // remaining arguments are dropped.
                push(items[0]);
                return;
            case PickleName::rebuildTensor: rebuildTensor(items); return;
            case PickleName::storageType: fail("calls something a checkpoint may not call");
            case PickleName::set: {
                // set() or set([items]): the items as a list.
                if (items.size() > 1 || (items.size() == 1 && !isKind(items[0], PickleKind::list))) {
                    fail("calls something a checkpoint may not call");
                }
                // Copies the item indexes into a new list, so later additions to the set do not
                // change the list it was made from. Duplicates are kept.
                pushContainer(PickleKind::list, items.empty() ? std::vector<std::size_t>{} : nodes_[items[0]].items);
                return;
            }
            case PickleName::getattr:
                // getattr(<inert class>, "<member>"), an enum member.
                if (items.size() != 2 || !(isInertClass(items[0]) || isKind(items[0], PickleKind::object)) ||
                    !isKind(items[1], PickleKind::text)) {
                    fail("calls something a checkpoint may not call");
                }
                // The result is an object whose text is the dotted path, so getattr on it works
                // again: member "b" of "m.C.a" gives "m.C.a.b".
                pushObject(nodes_[items[0]].text + "." + nodes_[items[1]].text, {});
                return;
            // The whole argument tuple becomes the object's single item.
            case PickleName::inertClass: pushObject(nodes_[callable].text, {arguments}); return;
        }
    }
    // Takes storage, offset, sizes and strides in that order and ignores further arguments.
    // Whether the view fits in its storage is not decided here; TorchCheckpoint checks that before
    // copying elements.
    void rebuildTensor(const std::vector<std::size_t>& items) {
        if (items.size() < 4 || !isKind(items[0], PickleKind::storage) || !isKind(items[1], PickleKind::integer)) {
            fail("rebuilds a tensor from something other than a storage");
        }
        PickleNode tensor;
        tensor.kind = PickleKind::tensor;
        tensor.storage = items[0];
        tensor.element = nodes_[items[0]].element;
        tensor.offset = nodes_[items[1]].integer;
        tensor.sizes = integerTuple(items[2]);
        tensor.strides = integerTuple(items[3]);
        // Code that walks the axes indexes both lists with one counter, so they must be equally
        // long.
        if (tensor.sizes.size() != tensor.strides.size()) fail("rebuilds a tensor with a damaged shape");
        push(add(std::move(tensor)));
    }
    // Turns torch's storage tuple into a storage node: the tag "storage", the type, the entry's
    // key, the location and the element count. The location at index 3 is not read.
    void persistentRecord() {
        const auto record = pop();
        const auto& items = nodes_[record].items;
        // The order of the tests matters: the item count is settled before any item is indexed.
        const bool shaped = isKind(record, PickleKind::tuple) && items.size() == 5 && isKind(items[0], PickleKind::text) &&
                            nodes_[items[0]].text == "storage" && isKind(items[2], PickleKind::text) &&
                            isKind(items[4], PickleKind::integer);
        const auto type = shaped ? allowedName(items[1]) : std::nullopt;
        if (!type || type->name != PickleName::storageType) fail("holds a persistent record that is not a storage");
        PickleNode storage;
        storage.kind = PickleKind::storage;
        storage.element = type->element;
        storage.text = nodes_[items[2]].text;
        // The count as the pickle claims it; it is compared with the entry's real size only when
        // TorchCheckpoint loads the storage.
        storage.integer = nodes_[items[4]].integer;
        push(add(std::move(storage)));
    }
    // Takes the state off the stack and leaves the object it belongs to on top. Anything but an
    // inert object or a dictionary is refused, tensors included.
    void build() {
        const auto state = pop();
        // An ordered dictionary's attributes are dropped; an inert object
        // keeps its state among its items, unused.
        if (isKind(top(), PickleKind::object)) {
            node(top()).items.push_back(state);
            return;
        }
        if (!isKind(top(), PickleKind::dict)) fail("sets the state of something other than a dictionary");
    }

    void step(unsigned char opcode);
    void stepStructure(unsigned char opcode);

    std::string_view bytes_;
    std::size_t position_ = 0;
    std::string file_;
    std::vector<PickleNode> nodes_;
    // Indexes into nodes_; the same index may appear several times.
    std::vector<std::size_t> stack_;
    // Stack heights at the open marks, the innermost last.
    std::vector<std::size_t> marks_;
    std::unordered_map<std::uint64_t, std::size_t> memo_;
    // Work still allowed; it only shrinks.
    std::size_t budget_;
};

// The instructions of framing, marks and plain values.
void PickleMachine::step(unsigned char opcode) {
    switch (opcode) {
        // The protocol number and the frame length are read only to step over them: instructions
        // are recognised alike under any protocol, and frames do not affect the reading.
        case 0x80: unsignedArgument(1); return;  // PROTO
        case 0x95: unsignedArgument(8); return;  // FRAME
        case '(':
            if (marks_.size() >= TorchPickle::maximumValues) fail("holds too many values");
            // A mark is kept as a stack height, not as a value on the stack.
            marks_.push_back(stack_.size());
            return;
        case '0': pop(); return;
        case '1': popMark(); return;
        case '2': push(top()); return;
        case 'N': pushSimple(PickleKind::none); return;
        case 0x88: pushSimple(PickleKind::boolean, 1); return;
        case 0x89: pushSimple(PickleKind::boolean, 0); return;
        // The cast to 32 bits restores the sign, so FF FF FF FF is -1; the one- and two-byte forms
        // below are unsigned.
        case 'J': pushSimple(PickleKind::integer, static_cast<std::int32_t>(unsignedArgument(4))); return;
        case 'K': pushSimple(PickleKind::integer, static_cast<std::int64_t>(unsignedArgument(1))); return;
        case 'M': pushSimple(PickleKind::integer, static_cast<std::int64_t>(unsignedArgument(2))); return;
        case 0x8a: pushLong(1); return;
        case 0x8b: pushLong(4); return;
        case 'G': {
            // unsignedArgument assembles little-endian, so the bytes are swapped back: 1.0 is
            // stored as 3F F0 and six zeros, and becomes 0x3FF0000000000000.
            const auto bits = __builtin_bswap64(unsignedArgument(8));  // big-endian
            PickleNode value;
            value.kind = PickleKind::real;
            value.real = std::bit_cast<double>(bits);
            push(add(std::move(value)));
            return;
        }
        case 'X': pushText(PickleKind::text, length(4)); return;
        case 0x8c: pushText(PickleKind::text, length(1)); return;
        case 0x8d: pushText(PickleKind::text, length(8)); return;
        case 'T': pushText(PickleKind::text, length(4)); return;
        case 'U': pushText(PickleKind::text, length(1)); return;
        case 'B': pushText(PickleKind::bytes, length(4)); return;
        case 'C': pushText(PickleKind::bytes, length(1)); return;
        case 0x8e: pushText(PickleKind::bytes, length(8)); return;
        default: stepStructure(opcode);
    }
}

// The instructions that build containers, refer to the memo, name and call.
void PickleMachine::stepStructure(unsigned char opcode) {
    switch (opcode) {
        case ']': pushContainer(PickleKind::list, {}); return;
        case '}': pushContainer(PickleKind::dict, {}); return;
        case ')': pushContainer(PickleKind::tuple, {}); return;
        case 't': pushContainer(PickleKind::tuple, popMark()); return;
        case 'l': pushContainer(PickleKind::list, popMark()); return;
        case 'd': {
            auto pairs = popMark();
            // Items are read later as pairs, so a key without its value is refused.
            if (pairs.size() % 2 != 0) fail("has a damaged value stack");
            pushContainer(PickleKind::dict, std::move(pairs));
            return;
        }
        case 0x85:
        case 0x86:
        case 0x87: {
            // The opcodes 0x85, 0x86 and 0x87 stand for tuples of one, two and three values. They
            // are popped last first, so the vector is filled from its end.
            std::vector<std::size_t> items(static_cast<std::size_t>(opcode - 0x84));
            for (auto index = items.size(); index > 0; --index) items[index - 1] = pop();
            pushContainer(PickleKind::tuple, std::move(items));
            return;
        }
        case 'a': {
            const auto item = pop();
            appendItems(top(), {item});
            return;
        }
        case 'e': {
            // Taken in a statement of its own: the list lies under the mark, so top() finds it
            // only once the mark and its items are gone.
            const auto items = popMark();
            appendItems(top(), items);
            return;
        }
        case 's': {
            // The value was pushed after its key and so comes off first.
            const auto value = pop();
            const auto key = pop();
            setItems(top(), {key, value});
            return;
        }
        case 'u': {
            const auto pairs = popMark();
            setItems(top(), pairs);
            return;
        }
        case 'q': memoize(unsignedArgument(1)); return;
        case 'r': memoize(unsignedArgument(4)); return;
        // The key is implied: the number of entries so far, starting at 0.
        case 0x94: memoize(memo_.size()); return;
        case 'h': recall(unsignedArgument(1)); return;
        case 'j': recall(unsignedArgument(4)); return;
        case 'c': {
            // Module and name must be read in this order, as each call to line moves the position
            // on.
            const std::string module(line());
            const std::string name(line());
            pushGlobal(module, name);
            return;
        }
        case 0x93: {
            // The name was pushed after the module and so is on top.
            const auto name = pop();
            const auto module = pop();
            if (!isKind(module, PickleKind::text) || !isKind(name, PickleKind::text)) fail("names something unreadable");
            pushGlobal(nodes_[module].text, nodes_[name].text);
            return;
        }
        case 'R': reduce(); return;
        case 0x81: newObject(false); return;  // NEWOBJ
        case 0x92: newObject(true); return;   // NEWOBJ_EX
        case 0x8f: pushContainer(PickleKind::list, {}); return;  // EMPTY_SET, read as a list
        case 0x90: {                                             // ADDITEMS
            const auto items = popMark();
            appendItems(top(), items);
            return;
        }
        case 0x91: pushContainer(PickleKind::list, popMark()); return;  // FROZENSET
        case 'b': build(); return;
        case 'Q': persistentRecord(); return;
        default: fail("uses a pickle instruction a checkpoint may not use");
    }
}

}  // namespace

// The result owns copies of all its texts, so the bytes may be released after this returns.
TorchPickle TorchPickle::parse(std::string_view bytes, const std::string& fileName) {
    PickleMachine machine(bytes, fileName);
    auto [nodes, root] = machine.run();
    TorchPickle pickle;
    pickle.nodes_ = std::move(nodes);
    pickle.root_ = root;
    return pickle;
}

}  // namespace auren
