#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace auren::HTMLReader {

// An element's `style` attribute read as a CSS declaration block, as far as
// it tells whether the element's `display` is `none`: comments, escapes,
// quoted strings, `!important`, values dropped as invalid, and custom
// properties with `var()` references, fallbacks and cycles. Style sheets are
// not consulted: a custom property the block does not define leaves the
// question open.
class InlineStyle {
public:
    struct Declaration {
        // Lower case, but a custom property ("--name") keeps its case.
        std::string property;
        // Trimmed, escapes resolved.
        std::string value;
        bool important = false;

        bool operator==(const Declaration&) const = default;
    };

    // The outcome of replacing a value's `var()` references.
    struct Substitution {
        struct Value {
            std::string text;
            bool operator==(const Value&) const = default;
        };
        // A reference that can never resolve.
        struct Invalid {
            bool operator==(const Invalid&) const = default;
        };
        // A reference whose value the block does not give.
        struct Unresolved {
            bool operator==(const Unresolved&) const = default;
        };
        std::variant<Value, Invalid, Unresolved> outcome;

        bool operator==(const Substitution&) const = default;
    };

    explicit InlineStyle(std::string_view style);

    const std::vector<Declaration>& declarations() const noexcept { return declarations_; }

    // Whether the block makes the element's display `none`.
    bool hidesElement() const;

    // Comments dropped (each one a space; an unclosed one with the rest),
    // strings and escapes kept as written.
    static std::string strippingComments(std::string_view text);
    // The pieces between the ";" outside strings and brackets.
    static std::vector<std::string> split(std::string_view text);
    static std::optional<Declaration> declaration(std::string_view text);
    // CSS escapes resolved.
    static std::string unescaped(std::string_view text);
    // Whether the value is a valid `display` value.
    static bool isDisplayValue(std::string_view value);

    // Nested replacements past this depth leave the value unresolved.
    static constexpr std::size_t maximumDepth = 32;
    // Replaced text past this many bytes, and references past this many
    // lookups in one question, leave the value unresolved: a block whose
    // references repeat each other would otherwise double its text at every
    // level.
    static constexpr std::size_t maximumReplacedBytes = 65'536;
    static constexpr std::size_t maximumLookups = 4'096;

private:
    // The outcome of replacing the references of `value` while the custom
    // properties of `resolving` are being replaced (outermost first), and the
    // names found in cycles.
    struct Replaced {
        Substitution substitution;
        std::set<std::u32string> cycles;
    };

    struct Budget;
    Replaced substituted(const std::u32string& value, const std::vector<std::u32string>& resolving,
                         Budget& budget) const;
    std::optional<std::u32string> chosenCustom(const std::u32string& name) const;

    std::vector<Declaration> declarations_;
};

}  // namespace auren::HTMLReader
