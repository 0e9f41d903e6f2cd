// tierstamp: drives the store library from a shell, the way the client uses it. Options, the
// help, and the dispatch to the subcommands (commands.cpp has the table). The program's entry,
// which hands over the arguments as UTF-8, is the system's: platform/entry_posix.cpp,
// platform/entry_win32.cpp.
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "TierstampContract.h"
#include "causes.h"
#include "commands.h"
#include "library.h"
#include "platform/code_page.h"
#include "platform/entry.h"
#include "platform/output.h"
#include "platform/system.h"
#include "report.h"

namespace {

constexpr const char kOverview[] =
    "usage: tierstamp [--lib FILE] [--code-page NAME] [--trace] COMMAND [ARGUMENTS]\n"
    "\n"
    "Drives the local store of the marking client from a shell: loads the store library as\n"
    "the client does and calls its operations. The library chosen is the store chosen: its\n"
    "database, " TIERSTAMP_DATABASE_FILE ", lies beside it.\n"
    "\n"
    "Options (before the command):\n"
    "  --lib FILE        the store library (default: %s)\n"
    "  --code-page NAME  the code page of the store's texts, for example GBK (default:\n"
    "                    %s); JSON and arguments\n"
    "                    are UTF-8 and are converted with %s, strictly\n"
    "  --trace           show the library's debug output and logger messages on stderr,\n"
    "                    one message per line\n"
    "  --help            this help; `tierstamp COMMAND --help`, or `tierstamp help COMMAND`,\n"
    "                    explains a command\n"
    "  --version         the version of tierstamp\n"
    "  --NAME=VALUE is the same as --NAME VALUE; -- ends the options. A command takes the\n"
    "  options that its line below shows, and no others: any other word, also one that\n"
    "  begins with --, is an argument.\n"
    "\n"
    "Commands:\n";

constexpr const char kClosing[] =
    "\n"
    "Records go in and come out as JSON objects whose members are the record's fields; a\n"
    "JSON argument given as - is read from standard input, as @FILE from FILE. Lists come\n"
    "out as JSON arrays.\n"
    "\n"
    "STATE (of the marking commands and of a record's State): 1 is a preliminary record, any\n"
    "other positive number a formal one; the store keeps the number given (2 usually, other\n"
    "values in stores of some clients).\n"
    "\n"
    "%s"
    "\n"
    "%s"
    "Example:\n"
    "  %s\n"
    "  %s\n";

// An empty action marks a command that consists of its group word alone.
std::string Name(const Command& command) {
  return *command.action ? std::string(command.group) + " " + command.action : command.group;
}

// The command's options and arguments, as the help shows them.
std::string Usage(const Command& command) {
  return std::string(command.options) + (*command.options && *command.usage ? " " : "") +
         command.usage;
}

std::string Synopsis(const Command& command) {
  const std::string usage = Usage(command);
  std::string line = "  " + Name(command) + (usage.empty() ? "" : " ") + usage;
  constexpr size_t kColumn = 38;
  if (line.size() < kColumn) line.resize(kColumn, ' ');
  else line += "\n" + std::string(kColumn, ' ');
  return line + command.summary + "\n";
}

void PrintOverview(output::Stream out) {
  output::Print(out, kOverview, tool_system::kDefaultLibrary, DefaultCodePageDescription().c_str(),
                kCodePageConverter);
  for (size_t i = 0; i < kCommandCount; ++i) output::Write(out, Synopsis(kCommands[i]));
  output::Print(out, kClosing, ExitCodeHelp().c_str(), tool_system::kExampleQuoting,
                tool_system::ExampleInSystemForm(
                    "tierstamp info set '{\"FileGUID\":\"5f0c1d2e\",\"State\":1,\"FileName\":"
                    "\"plan.docx\"}'").c_str(),
                tool_system::ExampleInSystemForm("tierstamp info get 1 5f0c1d2e").c_str());
}

void PrintGroup(output::Stream out, const std::string& group) {
  output::Print(out, "usage: tierstamp [OPTIONS] %s ACTION [ARGUMENTS]\n\nActions:\n",
                group.c_str());
  for (size_t i = 0; i < kCommandCount; ++i)
    if (group == kCommands[i].group) output::Write(out, Synopsis(kCommands[i]));
  output::Print(out, "\n`tierstamp %s ACTION --help` explains an action.\n", group.c_str());
}

void PrintCommand(const Command& command) {
  const std::string usage = Usage(command);
  output::Print(output::kOut, "usage: tierstamp [OPTIONS] %s%s%s\n\n", Name(command).c_str(),
                usage.empty() ? "" : " ", usage.c_str());
  std::string summary = command.summary;
  summary[0] = static_cast<char>(toupper(static_cast<unsigned char>(summary[0])));
  output::Print(output::kOut, "%s.\n\n%s", summary.c_str(), command.details);
  if (command.record)
    output::Print(output::kOut, "\nMembers of %s (JSON members named as its fields):\n%s",
                  command.record->name, DescribeMembers(*command.record).c_str());
  output::Print(output::kOut, "\nExample:\n  %s\n",
                tool_system::ExampleInSystemForm(command.example).c_str());
}

bool IsHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

// An entry with an empty action matches whatever word follows the group, because that word is then
// its first argument. The first match in table order wins, so such an entry would hide later ones
// of the same group.
const Command* Find(const std::string& group, const std::string& action) {
  for (size_t i = 0; i < kCommandCount; ++i)
    if (group == kCommands[i].group && (action == kCommands[i].action || !*kCommands[i].action))
      return &kCommands[i];
  return nullptr;
}

bool IsGroup(const std::string& group) {
  for (size_t i = 0; i < kCommandCount; ++i)
    if (group == kCommands[i].group) return true;
  return false;
}

// "--name=value" of an option before the command (--lib, --code-page) as the two words "--name"
// "value". The words from the command on are left as they are: each command splits the options
// that it declares (Arguments).
std::vector<std::string> SplitOptionValues(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word.empty() || word[0] != '-') break;  // the command
    words.push_back(word);
    if (word == "--") {
      ++i;
      break;
    }
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (name != "--lib" && name != "--code-page") continue;
    if (equals != std::string::npos) {
      words.back() = name;
      words.push_back(word.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      words.push_back(arguments[++i]);  // its value, whatever it looks like
    }
  }
  words.insert(words.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  return words;
}

// What the options before the command say. done is set when an option answered by itself
// (--help, --version): then exit is the exit code.
struct Options {
  std::string libraryPath;
  std::string codePageName;  // empty: the default of the system
  bool trace = false;
  bool done = false;
  int exit = kExitOk;
  size_t next = 0;  // the first word after the options
};

Options ReadOptions(const std::vector<std::string>& words) {
  Options options;
  // A reference into the result, so that next is right wherever the loop ends.
  size_t& i = options.next;
  // An empty word ends the options too: its element 0 is the terminating NUL, not a dash.
  for (; i < words.size() && words[i][0] == '-'; ++i) {
    const std::string& option = words[i];
    // The "--" itself is consumed, so the command is the word after it.
    if (option == "--") {
      ++i;
      break;
    }
    if (IsHelp(option)) {
      PrintOverview(output::kOut);
      options.done = true;
      return options;
    }
    if (option == "--version") {
      output::Print(output::kOut, "tierstamp %s\n", TIERSTAMP_VERSION);
      options.done = true;
      return options;
    }
    if (option == "--trace") {
      options.trace = true;
    } else if ((option == "--lib" || option == "--code-page") && i + 1 < words.size()) {
      // An empty value is refused because an empty string in Options stands for the default; it
      // would silently select the default library or code page.
      if (words[i + 1].empty()) InputError(option + " is empty: it needs a value");
      (option == "--lib" ? options.libraryPath : options.codePageName) = words[++i];
    } else if (option == "--lib" || option == "--code-page") {
      InputError(option + " needs a value");
    } else {
      InputError("unknown option " + option + " (see tierstamp --help)");
    }
  }
  return options;
}

// The command named by words[*i...] (its group and action), with *i moved past them; null when
// the words asked for help or named none, after printing what fits, with the exit code in *exit.
const Command* ReadCommand(const std::vector<std::string>& words, size_t* i, int* exit) {
  // No command at all is an input error, so the overview goes to standard error and the exit code
  // says so.
  if (*i >= words.size()) {
    PrintOverview(output::kErr);
    *exit = kExitInput;
    return nullptr;
  }
  std::string group = words[(*i)++];
  if (group == "help") {
    PrintOverview(output::kOut);
    *exit = kExitOk;
    return nullptr;
  }
  if (!IsGroup(group)) InputError("unknown command \"" + group + "\" (see tierstamp --help)");
  // The action is only looked at here; *i moves past it once the command is known to have one.
  std::string action = *i < words.size() ? words[*i] : "";
  const Command* command = Find(group, action);
  if (!command) {
    // "GROUP --help" gets here only for a group whose commands have actions. For a command without
    // one, Find has already matched and AsksForHelp sees the word.
    bool help = IsHelp(action);
    PrintGroup(help ? output::kOut : output::kErr, group);
    if (help) {
      *exit = kExitOk;
      return nullptr;
    }
    // InputError does not return, so command is not null below.
    InputError(action.empty() ? group + " needs an action"
                              : "unknown action \"" + action + "\" of " + group);
  }
  // Without an action of its own, the command keeps the word as its first argument.
  if (*command->action) ++*i;
  return command;
}

// True when an argument before a "--" asks for the command's help.
bool AsksForHelp(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // A "--help" after "--" is an ordinary argument of the command.
    if (argument == "--") break;
    if (IsHelp(argument)) return true;
  }
  return false;
}

// Refuses a code page that the system does not know or that cannot carry the store's texts.
void CheckCodePage(const CodePage& codePage, const std::string& name) {
  // iconv reads "NAME//TRANSLIT" and "NAME//IGNORE" as leave to replace or drop characters.
  if (name.find('/') != std::string::npos)
    InputError("code page \"" + name + "\": a name takes no suffix such as //TRANSLIT or " +
               "//IGNORE; texts are converted strictly, and one that does not convert is refused");
  if (!codePage.notInstalled().empty()) InputError(codePage.notInstalled());
  if (!codePage.valid())
    InputError("unknown code page \"" + name + "\" (" + kCodePageNames + ")");
  if (!codePage.storeCompatible())
    InputError("code page \"" + name + "\" cannot hold the store's texts: it must write " +
               "ASCII as ASCII, read it back unchanged and never write a NUL byte (" +
               kCompatibleCodePages + " do)");
}

// Runs the command; a failure that came from the database names its cause when one is found.
void RunCommand(const Command& command, StoreLibrary& library, const CodePage& codePage,
                std::vector<std::string> rest) {
  Context context{library, codePage};
  Arguments arguments(std::move(rest), command.options);
  try {
    command.run(context, arguments);
  } catch (const Failure& failure) {
    std::string message = Name(command) + ": " + failure.what();
    if (failure.fromDatabase()) {
      std::string database = context.database.empty() ? library.DatabasePath() : context.database;
      Probe probe = failure.code() == kExitStatusBase + 4 ? Probe::kRead : Probe::kWrite;
      std::string cause = FindDatabaseCause(database, probe, context.database.empty());
      // A statement of the store that did not run to its end may have met a damaged page.
      if (cause.empty() && failure.code() == kExitStatusBase + TIERSTAMP_STEP_FAILED)
        cause = DamageCause(database);
      if (!cause.empty()) message += "; cause: " + cause;
    }
    throw Failure(failure.code(), message);
  }
}

int Run(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = SplitOptionValues(arguments);
  Options options = ReadOptions(words);
  if (options.done) return options.exit;
  size_t i = options.next;
  // "help COMMAND ..." is "COMMAND ... --help".
  if (i + 1 < words.size() && words[i] == "help" && words[i + 1][0] != '-') {
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
    words.push_back("--help");
  }
  int exit = kExitOk;
  const Command* command = ReadCommand(words, &i, &exit);
  if (!command) return exit;
  std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  if (AsksForHelp(rest)) {
    PrintCommand(*command);
    return kExitOk;
  }
  const std::string codePageName =
      options.codePageName.empty() ? DefaultCodePageName() : options.codePageName;
  const CodePage codePage(codePageName);
  CheckCodePage(codePage, codePageName);
  StoreLibrary library(options.libraryPath, options.trace);
  RunCommand(*command, library, codePage, std::move(rest));
  return kExitOk;
}

}  // namespace

int RunTierstamp(const std::vector<std::string>& arguments) {
  int code = kExitOk;
  // Every failure becomes a message and an exit code here. Failure is caught first because it
  // carries its own code; other exceptions share kExitOtherStatus.
  try {
    code = Run(arguments);
  } catch (const Failure& failure) {
    output::Print(output::kErr, "tierstamp: %s\n", failure.what());
    code = failure.code();
  } catch (const std::exception& error) {
    output::Print(output::kErr, "tierstamp: %s\n", error.what());
    code = kExitOtherStatus;
  }
  // Reached on success and failure alike, since standard output is buffered until Finish. Lost
  // output replaces even a success code with kExitOutput.
  return output::Finish(code);
}
