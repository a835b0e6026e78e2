#pragma once

#include "AurenCLI/Commands/Read/ReadSource.hpp"
#include "AurenContent/Web/WebLoadTiming.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// An https article as the source of `murmel read`: loaded off screen and
// reduced to its article, inside the interruptible work.
namespace ReadArticle {

// 30 s to load, 1 s to settle, 6 s of retries, at least 50 words.
WebLoadTiming::Options options();

// The article of the address (the extractor's errors unchanged), after the
// line "<title> (<count> words, <address>)" on standard error, the address
// sanitized; the address's host is the fallback name. Runs on the GUI
// thread's executor; `env` outlives the task.
Task<ReadSource::LoadedDocument> load(WebURL url, const SystemEnv* env);

}  // namespace ReadArticle

}  // namespace auren
