// kvn: Kryvon's archives from a terminal. The arguments, the help, and the
// dispatch to the commands.
#include <cstdio>
#include <cstring>

#include "kvn/commands.h"
#include "kvn/terminal.h"
#include "resources/version.h"

namespace {

const char kUsage[] =
    "Aufruf: kvn c ARCHIV PFAD...        Archiv aus Dateien und Ordnern erstellen\n"
    "        kvn x ARCHIV [-o ORDNER]    Archiv wiederherstellen (in ORDNER, sonst hier)\n"
    "        kvn l ARCHIV                gespeicherte Namen und Größen auflisten\n"
    "        kvn t ARCHIV                Key prüfen und Archiv ohne Schreiben durchlesen\n";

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

int UsageError(const char* text) {
  Say(text);
  WriteText(stderr, kUsage);
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const char* operands[4096];
  int operandCount = 0;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
      if (operandCount == static_cast<int>(sizeof(operands) / sizeof(operands[0]))) {
        return UsageError("Zu viele Pfade.");
      }
      operands[operandCount++] = argument;
    } else if (std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      WriteText(stdout, kUsage);
      WriteText(stdout, kHelp);
      return kExitDone;
    } else if (std::strcmp(argument, "--version") == 0) {
      std::printf("kvn %d.%d.%d.%d\n", KRYVON_VERSION_MAJOR, KRYVON_VERSION_MINOR, KRYVON_VERSION_RELEASE,
                  KRYVON_VERSION_BUILD);
      return kExitDone;
    } else if (std::strcmp(argument, "-q") == 0) {
      options.quiet = true;
    } else if (std::strcmp(argument, "--key-file") == 0 || std::strcmp(argument, "-o") == 0) {
      if (i + 1 >= argc) return UsageError(argument[1] == 'o' ? "-o ohne Ordner." : "--key-file ohne Datei.");
      (argument[1] == 'o' ? options.outputFolder : options.keyFile) = argv[++i];
    } else if (std::strncmp(argument, "--key=", 6) == 0 || std::strcmp(argument, "--key") == 0 ||
               std::strcmp(argument, "-k") == 0) {
      return UsageError(
          "Der Key wird nie als Argument angegeben: er stünde in jeder Prozessliste. Geben Sie "
          "ihn am Terminal ein oder verwenden Sie --key-file DATEI.");
    } else {
      std::fflush(stdout);
      WriteText(stderr, "kvn: Unbekannte Option \"");
      WriteName(stderr, argument);
      WriteText(stderr, "\".\n");
      WriteText(stderr, kUsage);
      return kExitFailed;
    }
  }
  if (operandCount == 0) return UsageError("Kein Befehl angegeben.");
  const char* command = operands[0];
  const bool known = std::strlen(command) == 1 && std::strchr("cxlt", command[0]) != nullptr;
  if (!known) return UsageError("Unbekannter Befehl: erlaubt sind c, x, l und t.");
  if (operandCount < 2) return UsageError("Kein Archiv angegeben.");
  if (options.outputFolder != nullptr && command[0] != 'x') return UsageError("-o gilt nur für x.");
  CatchInterrupt();
  if (command[0] == 'c') {
    if (operandCount < 3) return UsageError("Keine Dateien oder Ordner angegeben.");
    return CreateArchiveCommand(operands[1], operands + 2, operandCount - 2, options);
  }
  if (operandCount > 2) return UsageError("Zu viele Argumente.");
  return ReadArchiveCommand(command[0], operands[1], options);
}
