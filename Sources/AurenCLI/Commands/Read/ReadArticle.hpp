#pragma once

#include <filesystem>
#include <stop_token>

#include "AurenCLI/Commands/Read/ReadSource.hpp"
#include "AurenContent/Web/WebArticle.hpp"
#include "AurenContent/Web/WebURL.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// An https article as the source of `murmel read`: loaded off screen by the
// page reader (murmel-web-article, the one program of the tool that links
// the web engine) and reduced to its article, inside the interruptible work.
namespace ReadArticle {

// The page reader of the tool at `tool`: beside it (the build tree, bin/),
// else in libexec/murmel/ beside its folder.
std::filesystem::path pageReader(const std::filesystem::path& tool);

// The article the page reader at `reader` reads from the address: its
// failure's sentence as the AurenError it was; io "The web page could not be
// loaded: the page reader ended without an answer (exit status <n>)." when
// it gave none. Nothing the reader or its web engine logs is shown. When
// `stop` is requested the reader is killed and CancellationError thrown.
WebArticle readPage(const WebURL& url, const std::filesystem::path& reader, std::stop_token stop);

// The article of the address (the extractor's errors unchanged), after the
// line "<title> (<count> words, <address>)" on standard error, the address
// sanitized; the address's host is the fallback name. `env` outlives the task.
Task<ReadSource::LoadedDocument> load(WebURL url, const SystemEnv* env);

}  // namespace ReadArticle

}  // namespace auren
