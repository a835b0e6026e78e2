#pragma once

#include <unistd.h>

#include <string>
#include <vector>


namespace auren {

// The text of commands that speak or read text: the arguments joined with one
// space when there are any (as they are, unchecked: one empty argument gives
// an empty text); otherwise all of `input` (standard input), decoded as
// DocumentText does (a byte-order mark selects UTF-8, -16 or -32, otherwise
// strict UTF-8; carriage-return line ends become line feeds) and returned
// untrimmed. Throws AurenError::invalidInput "Provide text as arguments or
// pipe it on stdin." when `input` is a terminal, "Input is empty or is not
// UTF-8 text." when it does not decode or holds only white space and line
// breaks, and AurenError::io when it cannot be read.
std::string readText(const std::vector<std::string>& arguments, int input = STDIN_FILENO);

}  // namespace auren
