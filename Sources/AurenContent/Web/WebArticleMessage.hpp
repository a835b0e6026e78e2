#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "AurenContent/Web/WebArticle.hpp"

namespace auren {

// What the page reader (murmel-web-article, the one program that links the
// web engine) writes on its standard output for the tool: one JSON object,
// {"article": {...}} with the article read, or {"error": {"kind": "<AurenError
// case>", "message": "..."}} with the sentence that says why the page could
// not be loaded. The tool reads nothing else the reader writes.
namespace WebArticleMessage {

std::string article(const WebArticle& article);
// An AurenError keeps its case and message; any other error is an io error
// with its text.
std::string failure(const std::exception_ptr& error);

// The article of a message; the error it carries is thrown as the AurenError
// it was. A message that is not one of the two is invalidInput "The page
// reader's answer cannot be read.".
WebArticle read(std::string_view message);

}  // namespace WebArticleMessage

}  // namespace auren
