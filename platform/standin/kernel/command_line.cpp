// Stand-in: the program's command line and its splitting into arguments,
// by the rules of Windows' CommandLineToArgvW: blanks and tabs separate
// arguments outside double quotes; 2n backslashes before a quote are n
// backslashes and the quote opens or closes; 2n+1 are n and a literal quote;
// other backslashes are themselves. The program's name (the first argument)
// ends at the next blank, or inside quotes at the closing quote.
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "standin/win32.h"

namespace {
std::mutex commandLineLock;
std::wstring commandLine = L"kryvon.exe";

std::vector<std::wstring> Split(const wchar_t* line) {
  std::vector<std::wstring> arguments;
  const wchar_t* at = line;
  // The program's name.
  std::wstring name;
  if (*at == L'"') {
    for (++at; *at && *at != L'"'; ++at) name += *at;
    if (*at == L'"') ++at;
  } else {
    for (; *at && *at != L' ' && *at != L'\t'; ++at) name += *at;
  }
  arguments.push_back(name);
  for (;;) {
    while (*at == L' ' || *at == L'\t') ++at;
    if (!*at) break;
    std::wstring argument;
    bool quoted = false;
    while (*at && (quoted || (*at != L' ' && *at != L'\t'))) {
      size_t backslashes = 0;
      while (*at == L'\\') {
        ++backslashes;
        ++at;
      }
      if (*at == L'"') {
        argument.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          argument += L'"';
        } else if (quoted && at[1] == L'"') {
          argument += L'"';  // "" inside quotes: a quote
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        argument.append(backslashes, L'\\');
        if (*at && (quoted || (*at != L' ' && *at != L'\t'))) argument += *at++;
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}
}  // namespace

namespace standin {
void SetCommandLine(const std::wstring& line) {
  std::lock_guard<std::mutex> guard(commandLineLock);
  commandLine = line;
}
}  // namespace standin

LPWSTR GetCommandLineW(void) {
  std::lock_guard<std::mutex> guard(commandLineLock);
  return &commandLine[0];
}

// One block: the pointers, then the texts.
LPWSTR* CommandLineToArgvW(LPCWSTR line, int* count) {
  if (line == nullptr || count == nullptr) return nullptr;
  const std::vector<std::wstring> arguments = Split(line);
  size_t characters = 0;
  for (const std::wstring& argument : arguments) characters += argument.size() + 1;
  const size_t pointers = (arguments.size() + 1) * sizeof(LPWSTR);
  char* block = static_cast<char*>(std::malloc(pointers + characters * sizeof(wchar_t)));
  if (block == nullptr) return nullptr;
  LPWSTR* table = reinterpret_cast<LPWSTR*>(block);
  wchar_t* text = reinterpret_cast<wchar_t*>(block + pointers);
  for (size_t i = 0; i < arguments.size(); ++i) {
    table[i] = text;
    std::wmemcpy(text, arguments[i].c_str(), arguments[i].size() + 1);
    text += arguments[i].size() + 1;
  }
  table[arguments.size()] = nullptr;
  *count = static_cast<int>(arguments.size());
  return table;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
