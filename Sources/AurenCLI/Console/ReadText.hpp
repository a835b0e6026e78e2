#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>


namespace auren {

// The most standard input readText reads: 16 MB, as much as `say` takes from
// a text file.
inline constexpr std::size_t maximumInputBytes = 16'777'216;

// The text of commands that speak or read text: the arguments joined with one
// space when there are any (as they are, unchecked: one empty argument gives
// an empty text); otherwise all of `input` (standard input), decoded as
// DocumentText does (a byte-order mark selects UTF-8, -16 or -32, otherwise
// strict UTF-8; carriage-return line ends become line feeds) and returned
// untrimmed. Throws AurenError::invalidInput "Provide text as arguments or
// pipe it on stdin." when `input` is a terminal, "Input is empty or is not
// UTF-8 text." when it does not decode or holds only white space and line
// breaks, "Standard input is larger than 16 MB." past maximumInputBytes (read
// no further), and AurenError::io when it cannot be read.
std::string readText(const std::vector<std::string>& arguments, int input = STDIN_FILENO);

// The bytes of `input` up to its end, but never more than `maximumBytes`:
// a caller that refuses inputs over a cap asks for one byte more than it
// allows, so that a longer input is recognised without being read whole.
// Throws AurenError::io "Cannot read <name>: <reason>." when a read fails.
std::string readAtMost(int input, std::size_t maximumBytes, const std::string& name);

}  // namespace auren
