// The desktop app `Murmel`.
#include "AurenApp/Entry/AurenAppMain.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

int main(int argc, char** argv) { return auren::AurenAppMain::main(argc, argv, auren::SystemEnv::host()); }
