#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// Who added a term to the word list. Unknown values read without error and
// are written back unchanged.
struct WordListSource : OpenStringCode<WordListSource> {
    using OpenStringCode::OpenStringCode;
    static const WordListSource user;    // typed on the command line or in the word-list pane
    static const WordListSource review;  // added from a meeting review
};
inline const WordListSource WordListSource::user{"user"};
inline const WordListSource WordListSource::review{"review"};

}  // namespace auren
