#pragma once

#include <QMetaType>

#include <memory>
#include <utility>

#include "AurenCore/Speakers/WordRef.hpp"

namespace auren {

// The fixed word a revert item of the turn table's menu carries (held by a
// shared pointer in the item's data); made only with its word.
class WordFixChoice {
public:
    explicit WordFixChoice(WordRef word) : word(std::move(word)) {}

    const WordRef word;
};

}  // namespace auren

Q_DECLARE_METATYPE(std::shared_ptr<const auren::WordFixChoice>)
