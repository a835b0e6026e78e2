#pragma once

#include <string>
#include <vector>

namespace auren {

struct SystemEnv;

// The desktop app's process entry.
namespace AurenAppMain {

// Installs the system spell checker; with any argument "--check" prints the
// check document and returns; returns at once, silently, while another copy
// holds the app's lock; otherwise runs the app until it quits. Returns the
// process's exit status, 0 in every one of these cases.
int main(int argc, char** argv, const SystemEnv& env);

}  // namespace AurenAppMain

}  // namespace auren
