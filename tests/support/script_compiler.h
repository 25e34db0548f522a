// Resource scripts of a test, compiled as the native build compiles
// resources/kryvon.rc: by cmake/CompileResources.cmake, which runs windres
// and refuses what windres warns about. Native build only; the test target
// defines KRYVON_CMAKE_COMMAND, KRYVON_WINDRES and KRYVON_COMPILE_RESOURCES
// (the script's path).
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline bool ReadHostFile(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  *contents = bytes.str();
  return true;
}

// A fresh host folder for the scripts of one test, removed with everything
// in it when the object goes.
class ScriptCompiler {
 public:
  ScriptCompiler() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kryvon-windres-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~ScriptCompiler() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  ScriptCompiler(const ScriptCompiler&) = delete;
  ScriptCompiler& operator=(const ScriptCompiler&) = delete;

  bool Ready() const { return !folder_.empty(); }
  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

  bool Write(const std::string& name, const std::string& contents) {
    if (folder_.empty()) return false;
    std::ofstream out(PathOf(name), std::ios::binary);
    out << contents;
    return static_cast<bool>(out);
  }

  // Compiles `script` (written as fixture.rc beside the other files written)
  // into `res`; false with what the step reported in `messages`.
  bool Compile(const std::string& script, std::string* res, std::string* messages) {
    std::string input = PathOf("fixture.rc"), output = PathOf("fixture.res"), log = PathOf("fixture.log");
    res->clear();
    messages->clear();
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    if (!Write("fixture.rc", script)) {
      *messages = "cannot write " + input;
      return false;
    }
    std::string command = std::string("'") + KRYVON_CMAKE_COMMAND + "' '-DWINDRES=" + KRYVON_WINDRES +
                          "' '-DINPUT=" + input + "' '-DINCLUDE=" + folder_ + "' '-DOUTPUT=" + output + "' -P '" +
                          KRYVON_COMPILE_RESOURCES + "' >'" + log + "' 2>&1";
    bool compiled = std::system(command.c_str()) == 0;
    ReadHostFile(log, messages);
    if (!compiled) return false;
    if (!ReadHostFile(output, res)) {
      *messages += "\nno " + output;
      return false;
    }
    return true;
  }

  // Whether the step left a .res file behind.
  bool LeftOutput() const {
    std::error_code ignored;
    return std::filesystem::exists(PathOf("fixture.res"), ignored) ||
           std::filesystem::exists(PathOf("fixture.res.partial"), ignored);
  }

 private:
  std::string folder_;
};
