// Runs the kvn program as a user's shell would: a child process with its
// own working folder and arguments, standard input from /dev/null (or a
// pseudo-terminal), standard output and error caught.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kvn_test {

struct Ran {
  int exitCode = -1;  // -1: did not end by itself (a signal), or could not start
  std::string out;
  std::string err;
};

inline std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  static const char program[] = KVN_PROGRAM;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

inline int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Waits for the child `*pid` to end, its exit code into `ran`; the child is
// then no more (`*pid` -1).
inline void Reap(pid_t* pid, Ran* ran) {
  int status = 0;
  waitpid(*pid, &status, 0);
  ran->exitCode = ExitCodeOf(status);
  *pid = -1;
}

// Reads both pipes to their ends.
inline void Drain(int outFd, int errFd, Ran* ran) {
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = (outFd >= 0 ? 1 : 0) + (errFd >= 0 ? 1 : 0);
  char buffer[4096];
  while (open > 0) {
    if (poll(fds, 2, 60000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? ran->out : ran->err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
}

// A child that is started, and may be signalled before it is waited for.
class Child {
 public:
  Child(const std::string& folder, const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    std::vector<char*> argv = Argv(args);
    pid_ = fork();
    if (pid_ == 0) {
      const int input = open("/dev/null", O_RDONLY);
      dup2(input, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      if (chdir(folder.c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
  }
  ~Child() { Wait(); }
  pid_t Pid() const { return pid_; }
  void Signal(int number) {
    if (pid_ > 0) kill(pid_, number);
  }
  // The reader of standard output and error goes away, as `| head -1` does
  // once it has its line: the child's next write to them breaks the pipe.
  void CloseOutputs() {
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
    outFd_ = errFd_ = -1;
  }
  Ran Wait() {
    if (pid_ > 0) {
      Drain(outFd_, errFd_, &ran_);
      CloseOutputs();
      Reap(&pid_, &ran_);
    }
    return ran_;
  }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  Ran ran_;
};

// A child on a pseudo-terminal of its own, which is its controlling terminal
// and its standard input, output and error; the test reads what it shows and
// may close the terminal as a user closes its window.
class TerminalChild {
 public:
  TerminalChild(const std::string& folder, const std::vector<std::string>& args) {
    std::vector<char*> argv = Argv(args);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~TerminalChild() { Wait(); }
  void Signal(int number) {
    if (pid_ > 0) kill(pid_, number);
  }
  // Reads what the terminal shows until `text` is among it; false when the
  // child ended first or after 20 s.
  bool WaitForText(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ran_.out.find(text) == std::string::npos) {
      if (master_ < 0 || std::chrono::steady_clock::now() > deadline) return false;
      if (ReadSome(200) == Shown::Ended) return false;
    }
    return true;
  }
  // The terminal goes, as when its window is closed: the system hangs it up
  // and sends SIGHUP to the program that it controls.
  void Close() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  Ran Wait() {
    if (pid_ > 0) {
      while (master_ >= 0 && ReadSome(60000) == Shown::Some) {
      }
      Close();
      Reap(&pid_, &ran_);
    }
    return ran_;
  }

 private:
  enum class Shown { Some, Nothing, Ended };
  // What the terminal shows within `ms`; Ended once it has nothing more to
  // show (EIO once the child has ended).
  Shown ReadSome(int ms) {
    struct pollfd fd = {master_, POLLIN, 0};
    const int ready = poll(&fd, 1, ms);
    if (ready == 0) return Shown::Nothing;
    if (ready < 0) return Shown::Ended;
    char buffer[1024];
    const ssize_t n = read(master_, buffer, sizeof(buffer));
    if (n <= 0) return Shown::Ended;
    ran_.out.append(buffer, static_cast<size_t>(n));
    return Shown::Some;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  Ran ran_;
};

inline Ran RunKvn(const std::string& folder, const std::vector<std::string>& args) {
  Child child(folder, args);
  return child.Wait();
}

// Runs kvn on a pseudo-terminal as its controlling terminal and standard
// input, output and error: each time the terminal shows a text of `answers`
// (first), the second is typed. Everything the terminal showed is `out`.
inline Ran RunKvnOnTerminal(const std::string& folder, const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& answers) {
  Ran ran;
  std::vector<char*> argv = Argv(args);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return ran;
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  size_t next = 0;
  size_t seenUpTo = 0;
  char buffer[1024];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    struct pollfd fd = {master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) break;
    if (poll(&fd, 1, 200) <= 0) continue;
    const ssize_t n = read(master, buffer, sizeof(buffer));
    if (n <= 0) break;  // EIO once the child has ended
    ran.out.append(buffer, static_cast<size_t>(n));
    if (next < answers.size()) {
      const size_t at = ran.out.find(answers[next].first, seenUpTo);
      if (at != std::string::npos) {
        seenUpTo = at + answers[next].first.size();
        // The child switches the echo off right after its prompt; give it
        // that moment, as a person would.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string typed = answers[next].second;
        if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
        ++next;
      }
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  ran.exitCode = ExitCodeOf(status);
  return ran;
}

inline bool WriteHostFile(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary);
  file << contents;
  return static_cast<bool>(file);
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

inline bool HostExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace kvn_test
