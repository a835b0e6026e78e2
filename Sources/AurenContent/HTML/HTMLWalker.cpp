#include "AurenContent/HTML/HTMLWalker.hpp"

#include "AurenContent/HTML/InlineStyle.hpp"

namespace auren::HTMLReader {

bool Walker::hidesElement(std::string_view style) { return InlineStyle(style).hidesElement(); }

}  // namespace auren::HTMLReader
