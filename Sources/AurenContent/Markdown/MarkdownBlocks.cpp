#include "AurenContent/Markdown/MarkdownBlocks.hpp"

#include <libxml/HTMLparser.h>
#include <md4c.h>

#include <charconv>
#include <exception>
#include <limits>
#include <map>
#include <unordered_set>
#include <vector>

#include "AurenCore/Text/ScalarEncoding.hpp"

namespace auren::MarkdownReader {

namespace {

constexpr std::string_view markdownReplacementCharacter = "\xEF\xBF\xBD";

// An entity as md4c hands it over ("&amp;", "&#233;", "&#xE9;") as text:
// numeric ones by their value (U+FFFD for 0, a surrogate or a value past
// U+10FFFF), named ones through the HTML entities libxml2 knows; a name it
// does not know stays as written.
std::string markdownEntityText(std::string_view entity) {
    if (entity.size() < 3 || entity.front() != '&' || entity.back() != ';') return std::string(entity);
    std::string_view inner = entity.substr(1, entity.size() - 2);
    if (inner.front() == '#') {
        inner.remove_prefix(1);
        int base = 10;
        if (!inner.empty() && (inner.front() == 'x' || inner.front() == 'X')) {
            base = 16;
            inner.remove_prefix(1);
        }
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(inner.data(), inner.data() + inner.size(), value, base);
        if (inner.empty() || end != inner.data() + inner.size()) return std::string(entity);
        if (error != std::errc() || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return std::string(markdownReplacementCharacter);
        std::string text;
        UTF8::appendScalar(text, static_cast<char32_t>(value));
        return text;
    }
    // HTML 4's table lacks the one entity XML adds.
    if (inner == "apos") return "'";
    const std::string name(inner);
    const htmlEntityDesc* known = ::htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    if (known == nullptr) return std::string(entity);
    std::string text;
    UTF8::appendScalar(text, static_cast<char32_t>(known->value));
    return text;
}

// One block md4c has opened and not yet closed.
struct MarkdownOpenBlock {
    MD_BLOCKTYPE type = MD_BLOCK_DOC;
    std::int64_t identity = 0;
    // A heading's level.
    std::int64_t level = 0;
    // An ordered list's start and the items entered so far.
    std::int64_t start = 1;
    std::int64_t items = 0;
    // A list item of an ordered list: its number; none for a bulleted one.
    std::optional<std::int64_t> ordinal;
};

// Where the text of the blocks open now goes.
struct MarkdownRunPlace {
    std::int64_t identity = -1;
    Block::Kind kind = Block::Kind::paragraph;
    std::int64_t level = 0;
    std::optional<std::int64_t> cell;
    std::string prefix;
};

// md4c's callbacks walked into blocks: each text callback is one run, placed
// by the blocks open around it, innermost first.
class MarkdownBlockWalker {
public:
    std::exception_ptr failure;

    explicit MarkdownBlockWalker(const BlockVisit& visit) : visit_(visit) {}

    // Hands over the last block.
    void finish() {
        if (hasBlock_) visit_(block_);
        hasBlock_ = false;
    }

    void enter(MD_BLOCKTYPE type, const void* detail) {
        MarkdownOpenBlock opened{.type = type, .identity = nextIdentity_++};
        switch (type) {
            case MD_BLOCK_H:
                opened.level = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
                break;
            case MD_BLOCK_OL:
                opened.start = static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start;
                break;
            case MD_BLOCK_LI:
                if (!open_.empty() && open_.back().type == MD_BLOCK_OL) {
                    MarkdownOpenBlock& list = open_.back();
                    opened.ordinal = list.start + list.items++;
                }
                break;
            case MD_BLOCK_CODE:
            case MD_BLOCK_HR:
            case MD_BLOCK_HTML:
                ++hidden_;
                break;
            default:
                break;
        }
        open_.push_back(opened);
        placeKnown_ = false;
    }

    void leave(MD_BLOCKTYPE type) {
        if (type == MD_BLOCK_CODE || type == MD_BLOCK_HR || type == MD_BLOCK_HTML) --hidden_;
        if (!open_.empty()) open_.pop_back();
        placeKnown_ = false;
    }

    void enterSpan(MD_SPANTYPE type) {
        if (type == MD_SPAN_IMG) ++images_;
    }

    void leaveSpan(MD_SPANTYPE type) {
        if (type == MD_SPAN_IMG) --images_;
    }

    void text(MD_TEXTTYPE type, std::string_view characters) {
        // Raw HTML is markup, not text; code blocks, rules and images are not read.
        if (type == MD_TEXT_HTML || hidden_ > 0 || images_ > 0) return;
        // Only the document is open: the text has no block to belong to.
        if (open_.size() < 2) return;
        switch (type) {
            case MD_TEXT_NULLCHAR:
                append(markdownReplacementCharacter);
                break;
            case MD_TEXT_BR:
                append("\n");
                break;
            case MD_TEXT_SOFTBR:
                append(" ");
                break;
            case MD_TEXT_ENTITY: {
                // A book repeats the same few entities: each is looked up once.
                auto found = entities_.find(characters);
                if (found == entities_.end())
                    found = entities_.emplace(std::string(characters), markdownEntityText(characters)).first;
                append(found->second);
                break;
            }
            default:
                if (!characters.empty()) append(characters);
                break;
        }
    }

private:
    const BlockVisit& visit_;
    // The block the latest text went into, handed over when another begins;
    // its text keeps its capacity from one block to the next.
    Block block_;
    bool hasBlock_ = false;
    std::vector<MarkdownOpenBlock> open_;
    std::int64_t nextIdentity_ = 0;
    int hidden_ = 0;
    int images_ = 0;
    std::map<std::string, std::string, std::less<>> entities_;
    // The list items that have their number already.
    std::unordered_set<std::int64_t> numbered_;
    // The place of the runs inside the blocks open now, made at the first
    // run after a block opened or closed.
    MarkdownRunPlace place_;
    bool placeKnown_ = false;

    void findPlace() {
        place_ = MarkdownRunPlace{.identity = open_.back().identity};
        bool itemSeen = false;
        // Innermost first; the document itself is no component.
        for (std::size_t index = open_.size() - 1; index >= 1; --index) {
            const MarkdownOpenBlock& block = open_[index];
            switch (block.type) {
                case MD_BLOCK_H:
                    place_.kind = Block::Kind::heading;
                    place_.level = block.level;
                    break;
                case MD_BLOCK_LI:
                    if (itemSeen) break;
                    itemSeen = true;
                    if (block.ordinal && numbered_.insert(block.identity).second)
                        place_.prefix = std::to_string(*block.ordinal) + ". ";
                    break;
                case MD_BLOCK_TR:
                    place_.identity = block.identity;
                    place_.kind = Block::Kind::row;
                    place_.level = 0;
                    break;
                case MD_BLOCK_TH:
                case MD_BLOCK_TD:
                    place_.cell = block.identity;
                    break;
                default:
                    break;
            }
        }
        placeKnown_ = true;
    }

    void append(std::string_view characters) {
        if (!placeKnown_) findPlace();
        if (hasBlock_ && block_.identity == place_.identity) {
            if (place_.kind == Block::Kind::row && place_.cell && block_.cell != place_.cell) block_.text += "; ";
            block_.text += characters;
            block_.cell = place_.cell;
            return;
        }
        finish();
        block_.identity = place_.identity;
        block_.kind = place_.kind;
        block_.level = place_.level;
        block_.cell = place_.cell;
        block_.text.assign(place_.prefix);
        block_.text += characters;
        hasBlock_ = true;
    }
};

// md4c's callbacks, which must not let an exception through its C frames:
// one is kept and the parse stopped.
template <class Step>
int markdownStep(void* walker, Step step) {
    auto* self = static_cast<MarkdownBlockWalker*>(walker);
    try {
        step(*self);
        return 0;
    } catch (...) {
        self->failure = std::current_exception();
        return 1;
    }
}

}  // namespace

bool readBlocks(std::string_view markdown, const BlockVisit& visit) {
    if (markdown.size() > std::numeric_limits<MD_SIZE>::max()) return false;
    MD_PARSER parser{};
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* walker) {
        return markdownStep(walker, [&](MarkdownBlockWalker& self) { self.enter(type, detail); });
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* walker) {
        return markdownStep(walker, [&](MarkdownBlockWalker& self) { self.leave(type); });
    };
    parser.enter_span = [](MD_SPANTYPE type, void*, void* walker) {
        return markdownStep(walker, [&](MarkdownBlockWalker& self) { self.enterSpan(type); });
    };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* walker) {
        return markdownStep(walker, [&](MarkdownBlockWalker& self) { self.leaveSpan(type); });
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* walker) {
        return markdownStep(walker, [&](MarkdownBlockWalker& self) { self.text(type, std::string_view(text, size)); });
    };
    MarkdownBlockWalker walker(visit);
    const char* text = markdown.empty() ? "" : markdown.data();
    const int result = ::md_parse(text, static_cast<MD_SIZE>(markdown.size()), &parser, &walker);
    if (walker.failure) std::rethrow_exception(walker.failure);
    if (result != 0) return false;
    walker.finish();
    return true;
}

}  // namespace auren::MarkdownReader
