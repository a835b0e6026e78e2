/*
 * Builds a chapter's JSON functions from one list of its fields, title and start.
 */
#include "AurenSynthesis/AudioBook/AudioBookChapter.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto audioBookChapterFields = AUREN_JSON_FIELDS(AudioBookChapter, title, start);

AUREN_JSON_TREE_FUNCTIONS(AudioBookChapter, audioBookChapterFields)

}  // namespace auren
