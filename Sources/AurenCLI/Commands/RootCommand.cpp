/*
 * Assembles the tool's subcommands over the host's services and runs the one that the arguments
 * choose. main() sets up what is shared by the whole process first, the worker pool, the spelling
 * and the name tagger, then runs the startup resume step, and only then builds the tree with
 * makeTree() and hands it the arguments. Single commands are added to the tree here, while groups
 * attach themselves through their own attach functions.
 */
#include "AurenCLI/Commands/RootCommand.hpp"

#include "AurenCLI/Commands/Doctor.hpp"
#include "AurenCLI/Commands/History/History.hpp"
#include "AurenCLI/Commands/Pronunciations/Pronunciations.hpp"
#include "AurenCLI/Commands/Record/Record.hpp"
#include "AurenCLI/Commands/Say/Say.hpp"
#include "AurenCLI/Commands/Session/Session.hpp"
#include "AurenCLI/Commands/Setup.hpp"
#include "AurenCLI/Commands/People/People.hpp"
#include "AurenCLI/Commands/Read/Read.hpp"
#include "AurenCLI/Commands/Speakers/Speakers.hpp"
#include "AurenCLI/Commands/StartupForgetResume.hpp"
#include "AurenCLI/Commands/Tidy/Tidy.hpp"
#include "AurenCLI/Commands/Transcribe.hpp"
#include "AurenCLI/Commands/Voices/Voices.hpp"
#include "AurenCLI/Commands/Words/Words.hpp"
#include "AurenCLI/Entry/Auren.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/DictationText/NameTagger.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"
#include "AurenSpelling/HunspellNameTagger.hpp"
#include "AurenSpelling/SystemSpellChecker.hpp"

namespace auren::RootCommand {

std::unique_ptr<CommandTree> makeTree() {
    auto tree = std::make_unique<CommandTree>(Auren::name, Auren::abstract, Auren::version);
    // A reference into the tree, which stays on the heap when the unique_ptr is returned. The
    // order of the calls below is the order of the help, so a new command goes where it should be
    // listed.
    CLI::App& root = tree->root();
    // The root's table, in help order.
    tree->add(root, Doctor::name, Doctor::abstract, std::make_unique<Doctor>(DoctorSources::live()));
    tree->add(root, Setup::name, Setup::abstract, std::make_unique<Setup>(Setup::Services::live()));
    tree->add(root, Transcribe::name, Transcribe::abstract, std::make_unique<Transcribe>(SpeechService::live()));
    Record::attach(*tree, root);
    Session::attach(*tree, root);
    Speakers::attach(*tree, root);
    People::attach(*tree, root);
    Voices::attach(*tree, root, VoicesList::Services::live(SystemEnv::host()));
    tree->add(root, Say::name, Say::abstract, std::make_unique<Say>(Say::Services::live(SystemEnv::host())));
    tree->add(root, Read::name, Read::abstract, std::make_unique<Read>(Read::Services::live(SystemEnv::host())));
    History::attach(*tree, root, SystemEnv::host());
    Words::attach(*tree, root, SystemEnv::host());
    Pronunciations::attach(*tree, root, SystemEnv::host());
    tree->add(root, Tidy::name, Tidy::abstract, std::make_unique<Tidy>(Tidy::Services::live(SystemEnv::host())));
    return tree;
}

int main(const std::vector<std::string>& arguments) {
    // The process's worker pool and its timer thread: every thread that
    // commands send work to is one of its own, and it joins them all before
    // the tool returns.
    WorkerPool workers;
    // Declared after the pool, so it is destroyed before it: the process scope never refers to a
    // pool that has gone.
    WorkerPool::ProcessScope processPool(workers);
    // Both installs come before the resume step and makeTree(), so code reached from either finds
    // them in place.
    SystemSpelling::install(SystemSpellChecker::live());
    NameTagger::install(HunspellNameTagger::maker());
    StartupForgetResume::run(arguments, processEnvironment());
    // The tree is a temporary that lives until run() has returned. Its commands are therefore
    // destroyed before the process scope and the pool, which are locals of this function.
    return makeTree()->run(arguments);
}

}  // namespace auren::RootCommand
