// kvn: Kryvon's archives from a terminal. The arguments, the help, and the
// dispatch to the commands.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "archiving/worker_count.h"
#include "kvn/commands.h"
#include "kvn/messages.h"
#include "kvn/terminal.h"
#include "resources/version.h"
#include "selection/code_page.h"

namespace {

// Goes to standard error after a wrong call and to standard output ahead of kHelp, so it has to
// make sense on its own.
const char kUsage[] =
    "Aufruf: kvn c ARCHIV PFAD...        Archiv aus Dateien und Ordnern erstellen\n"
    "        kvn x ARCHIV [-o ORDNER]    Archiv wiederherstellen (in ORDNER, sonst hier)\n"
    "        kvn l ARCHIV                gespeicherte Namen und Größen auflisten\n"
    "        kvn t ARCHIV                Key prüfen und Archiv ohne Schreiben durchlesen\n";

// Printed by --help alone, right after kUsage, hence the empty line at its start. The highest
// thread count, 8, is written out here and in the error text for --threads, while ThreadCount
// checks against kMaxWorkers: whoever changes that constant must change both texts.
const char kHelp[] =
    "\n"
    "Ein Ordner steht für alle Dateien darunter, gespeichert mit ihrem Pfad relativ zu ihm;\n"
    "eine Datei wird unter ihrem Namen gespeichert. Leere Dateien speichert ein Archiv nicht.\n"
    "Ein vorhandenes ARCHIV wird bei c ersetzt.\n"
    "\n"
    "Optionen:\n"
    "  --key-file DATEI  den Key aus DATEI lesen: ihr ganzer Inhalt, ohne ein CR LF oder LF\n"
    "                    am Ende (nur eines). Ohne diese Option wird der Key am Terminal\n"
    "                    ohne Echo abgefragt, bei c zweimal.\n"
    "  -o ORDNER         Ausgabeordner für x; er wird angelegt, wenn er fehlt\n"
    "  -q                keine Fortschrittszeile\n"
    "  --threads N       N Threads (1 bis 8), die bei c die nächsten Dateien vorauslesen\n"
    "                    und bei x die Dateien schreiben; ohne: einer je Prozessor,\n"
    "                    bei c höchstens 8, bei x höchstens 2\n"
    "  --help            diese Hilfe\n"
    "  --version         die Version\n"
    "\n"
    "Der Key: 1 bis 126 Zeichen (Windows-1252), nie leer, nie als Argument.\n"
    "\n"
    "Exit-Codes: 0 alles erledigt, 1 Einträge ausgelassen (jeder auf stderr genannt),\n"
    "            2 falscher Key oder beschädigtes Archiv, 3 Aufruf- oder E/A-Fehler, Strg+C.\n"
    "\n"
    "Achtung: Die Verschlüsselung ist ein einfaches XOR mit dem Key. Für Geheimes ist\n"
    "Kryvon nicht geeignet.\n";

// The value of --threads: 1 to kMaxWorkers, written as digits alone;
// 0 for anything else.
int ThreadCount(const wchar_t* text) {
  // One digit from 1 to 9 passes, so "4" goes on, while "0", "04", "+4" and "12" give 0. An empty
  // text fails the first test, its zero being below '1', so text[1] is not read past the end. A
  // kMaxWorkers above 9 would need a parser for more digits.
  if (text[0] < L'1' || text[0] > L'9' || text[1] != L'\0') return 0;
  const int count = text[0] - L'0';
  return count <= kMaxWorkers ? count : 0;
}

// Hands back the exit code so that main can leave with a single return; the message comes first,
// then the usage.
int UsageError(const char* text) {
  Say(text);
  WriteText(stderr, kUsage);
  return kExitFailed;
}

// An argument in Windows-1252, the form in which the program names files,
// and as the system gave it, for messages.
struct Argument {
  std::string text;  // empty unless inCodePage
  // False when the conversion found no fit. `text` is then empty and equals no option or command,
  // so whoever uses it as a path must look here first.
  bool inCodePage;
  // Borrowed from the wide strings given to ProgramArguments: they must outlive the Argument and
  // stay unchanged.
  const wchar_t* wide;
};

std::vector<Argument> ProgramArguments(const std::vector<std::wstring>& wide) {
  std::vector<Argument> arguments;
  for (const std::wstring& each : wide) {
    // One byte for each wide character, as Windows-1252 needs no more, and one for the zero.
    std::string text(each.size() + 1, '\0');
    const bool fits = Windows1252FromWide(each.c_str(), &text[0], text.size()) == NameFit::Fits;
    // Cuts the buffer back to the text before its zero: "-q" gets 3 bytes and is resized to 2.
    text.resize(fits ? std::strlen(text.c_str()) : 0);
    arguments.push_back({text, fits, each.c_str()});
  }
  return arguments;
}

// A path that Windows-1252 cannot spell could only be opened through a
// look-alike that names another file: refused.
bool RefusedOutsideCodePage(const Argument* argument, const char* what) {
  // Null stands for an option that was not given, so there is nothing to refuse.
  if (argument == nullptr || argument->inCodePage) return false;
  SayArgument(what, argument->wide, " ist nicht in Windows-1252 darstellbar und kann nicht verwendet werden.");
  return true;
}

// kvn c: a path to store that the code page cannot spell is left out and
// named, as the walk leaves out such names.
int Create(const Argument* const* operands, int operandCount, const Options& options) {
  std::vector<const char*> paths;
  int notInCodePage = 0;
  // Operand 0 is the command and operand 1 the archive; the paths to store start at 2.
  for (int i = 2; i < operandCount; ++i) {
    if (operands[i]->inCodePage) {
      paths.push_back(operands[i]->text.c_str());
    } else {
      SayArgument("Ausgelassen: ", operands[i]->wide, ": Name nicht in Windows-1252 darstellbar.");
      ++notInCodePage;
    }
  }
  // All paths may have been left out by now. The command is called even so, with a path count of 0
  // and the number left out.
  return CreateArchiveCommand(operands[1]->text.c_str(), paths.data(), static_cast<int>(paths.size()),
                              notInCodePage, options);
}

}  // namespace

// Options and operands may come mixed: the loop sorts them, and only afterwards are the operands
// read as command, archive and paths, so "x A -o B" and "-o B x A" mean the same. A call that does
// not fit its command is refused before any command runs.
int main(int argc, char** argv) {
  // Declared before `arguments` and never changed, because the wide pointers in there lead into
  // these strings.
  const std::vector<std::wstring> wide = WideArguments(argc, argv);
  const std::vector<Argument> arguments = ProgramArguments(wide);
  Options options;
  const Argument* keyFile = nullptr;
  const Argument* outputFolder = nullptr;
  // The command and the archive take two of these places, which leaves c at most 4094 paths.
  const Argument* operands[4096];
  int operandCount = 0;
  bool optionsEnded = false;
  const int count = static_cast<int>(arguments.size());
  for (int i = 0; i < count; ++i) {
    const Argument& each = arguments[i];
    const char* argument = each.text.c_str();
    // The wide form decides what is an option, since `text` is empty for an argument outside the
    // code page: a dash followed by a Cyrillic letter still ends as an unknown option and is not
    // taken for a path. A lone "-" and an empty argument are operands, and after "--" everything
    // is, so that a file named "-q" can be stored.
    if (optionsEnded || each.wide[0] != L'-' || std::wcscmp(each.wide, L"-") == 0) {
      if (operandCount == static_cast<int>(sizeof(operands) / sizeof(operands[0]))) {
        return UsageError("Zu viele Pfade.");
      }
      operands[operandCount++] = &each;
    } else if (std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      // Ends the run as soon as the loop gets here: mistakes in earlier arguments have been
      // reported, later ones are not looked at.
      WriteText(stdout, kUsage);
      WriteText(stdout, kHelp);
      return kExitDone;
    } else if (std::strcmp(argument, "--version") == 0) {
      std::printf("kvn %d.%d.%d.%d\n", KRYVON_VERSION_MAJOR, KRYVON_VERSION_MINOR, KRYVON_VERSION_RELEASE,
                  KRYVON_VERSION_BUILD);
      return kExitDone;
    } else if (std::strcmp(argument, "-q") == 0) {
      options.quiet = true;
    } else if (std::strcmp(argument, "--threads") == 0) {
      if (i + 1 >= count) return UsageError("--threads ohne Anzahl.");
      // 0 marks a wrong count here, but the check after the loop reads 0 as no --threads at all,
      // so it must not get past the next line.
      options.threads = ThreadCount(arguments[++i].wide);
      if (options.threads == 0) return UsageError("--threads erwartet eine Anzahl von 1 bis 8.");
    } else if (std::strcmp(argument, "--key-file") == 0 || std::strcmp(argument, "-o") == 0) {
      // The second character tells the two apart: 'o' in "-o", another dash in "--key-file". The
      // next argument is taken as the value whatever it looks like, even with a leading dash, and
      // a repeated option replaces the earlier value.
      if (i + 1 >= count) return UsageError(argument[1] == 'o' ? "-o ohne Ordner." : "--key-file ohne Datei.");
      (argument[1] == 'o' ? outputFolder : keyFile) = &arguments[++i];
    } else if (std::strncmp(argument, "--key=", 6) == 0 || std::strcmp(argument, "--key") == 0 ||
               std::strcmp(argument, "-k") == 0) {
      // Tested ahead of the unknown options to point to the ways that do exist. The message does
      // not repeat the argument, since the Key itself may stand after "--key=".
      return UsageError(
          "Der Key wird nie als Argument angegeben: er stünde in jeder Prozessliste. Geben Sie "
          "ihn am Terminal ein oder verwenden Sie --key-file DATEI.");
    } else {
      // UsageError cannot be used here: it takes a Windows-1252 text, and the option may hold
      // characters that only the wide form has.
      std::fflush(stdout);
      WriteText(stderr, "kvn: Unbekannte Option \"");
      WriteWide(stderr, each.wide);
      WriteText(stderr, "\".\n");
      WriteText(stderr, kUsage);
      return kExitFailed;
    }
  }
  if (operandCount == 0) return UsageError("Kein Befehl angegeben.");
  const char* command = operands[0]->text.c_str();
  // The length test is needed because strchr also finds the terminating zero: an empty command
  // would otherwise count as known. A command outside the code page has an empty text as well and
  // is refused here.
  const bool known = std::strlen(command) == 1 && std::strchr("cxlt", command[0]) != nullptr;
  if (!known) return UsageError("Unbekannter Befehl: erlaubt sind c, x, l und t.");
  if (operandCount < 2) return UsageError("Kein Archiv angegeben.");
  if (outputFolder != nullptr && command[0] != 'x') return UsageError("-o gilt nur für x.");
  if (options.threads != 0 && command[0] != 'c' && command[0] != 'x') return UsageError("--threads gilt nur für c und x.");
  if (command[0] == 'c' && operandCount < 3) return UsageError("Keine Dateien oder Ordner angegeben.");
  if (command[0] != 'c' && operandCount > 2) return UsageError("Zu viele Argumente.");
  // One path that cannot be spelled ends the run here, for without it the command has nothing
  // right to work on. The paths to store are not checked here; Create leaves them out one by one.
  if (RefusedOutsideCodePage(operands[1], "Der Pfad der Archivdatei ") ||
      RefusedOutsideCodePage(outputFolder, "Der Pfad des Ausgabeordners ") ||
      RefusedOutsideCodePage(keyFile, "Der Pfad der Key-Datei ")) {
    return kExitFailed;
  }
  // Both pointers lead into `arguments`, which lives until main returns.
  if (keyFile != nullptr) options.keyFile = keyFile->text.c_str();
  if (outputFolder != nullptr) options.outputFolder = outputFolder->text.c_str();
  // Up to here Ctrl+C simply ends kvn, and nothing has been made yet. It has to come before the
  // command, which may leave files half written.
  CatchInterrupt();
  const int code = command[0] == 'c' ? Create(operands, operandCount, options)
                                     : ReadArchiveCommand(command[0], operands[1]->text.c_str(), options);
  // Nothing of the run is left half done: a closed console may end us now.
  RunCleanedUp();
  return code;
}

