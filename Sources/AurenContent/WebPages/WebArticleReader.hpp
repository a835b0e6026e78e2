#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenContent/Web/WebLoadTiming.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The page reader: the small program (murmel-web-article) that the tool
// starts for `murmel read https://…`, so that only the process that loads a
// page links the web engine. It takes one https address, loads the page off
// screen, reduces it to its article and writes one WebArticleMessage on
// standard output. Whatever the engine logs goes to standard error, which
// the tool does not show.
namespace WebArticleReader {

// 30 s to load, 1 s to settle, 6 s of retries, at least 50 words.
WebLoadTiming::Options options();

// Why the web engine is not started for the user `user`: its sandbox does
// not run as root, and it is never turned off here for a user who did not
// turn it off himself (QTWEBENGINE_DISABLE_SANDBOX, `sandboxDisabled`).
std::optional<std::string> refusal(uid_t user, bool sandboxDisabled);

// The program's run over its arguments (without the program's name): 0 with
// the article's message written, 1 with the failure's, 2 for arguments that
// are not one address (a sentence on standard error).
int main(const std::vector<std::string>& arguments, const SystemEnv& env);

}  // namespace WebArticleReader

}  // namespace auren
