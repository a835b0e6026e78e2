#pragma once

#include <string_view>

// The script sources the build embeds (the generated WebEmbeddedScripts.cpp
// of the build folder): Mozilla Readability as the npm package pinned in
// package-lock.json ships it, and this folder's ArticlePageFunctions.js and
// ArticleExtractionMain.js.
namespace auren::WebEmbeddedScripts {

// The bytes of Readability.js, as installed.
std::string_view readabilityBytes();
// The bytes of ArticlePageFunctions.js and of ArticleExtractionMain.js.
std::string_view pageFunctionBytes();
std::string_view mainBodyBytes();

}  // namespace auren::WebEmbeddedScripts
