// SPDX-License-Identifier: MIT
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

ChildResult Wait(pid_t pid, int out_fd) {
  ChildResult result{0, ReadAll(out_fd)};
  close(out_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void IntoChild(int pipe_fds[2]) {
  close(pipe_fds[0]);
  dup2(pipe_fds[1], STDOUT_FILENO);
  close(pipe_fds[1]);
  int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, STDIN_FILENO);
  close(null_fd);
}

// The command line to start: the checker and this test program itself,
// which are built for the target, run under the emulator when there is one.
// The emulator gets this program's real path: its own /proc/self/exe would
// be the emulator.
std::vector<std::string> CommandFor(const std::vector<std::string>& argv) {
  std::vector<std::string> command = EmulatorWords();
  if (command.empty() || argv.empty() || (argv[0] != CheckerPath() && argv[0] != "/proc/self/exe"))
    return argv;
  for (const std::string& arg : argv) command.push_back(arg);
  if (argv[0] == "/proc/self/exe") {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) command[command.size() - argv.size()].assign(path, static_cast<size_t>(length));
  }
  return command;
}

}  // namespace

ChildResult RunInChild(const std::function<void()>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    IntoChild(pipe_fds);
    body();
    _exit(0);
  }
  close(pipe_fds[1]);
  return Wait(pid, pipe_fds[0]);
}

ChildResult RunProgram(const std::vector<std::string>& argv, int signal, int afterLines) {
  const std::vector<std::string> command = CommandFor(argv);
  std::vector<char*> args;
  for (const std::string& arg : command) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    IntoChild(pipe_fds);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (signal == 0) return Wait(pid, pipe_fds[0]);
  std::string first;
  char byte = 0;
  for (int lines = 0; lines < afterLines && read(pipe_fds[0], &byte, 1) == 1;) {
    first.push_back(byte);
    if (byte == '\n') ++lines;
  }
  kill(pid, signal);
  ChildResult result = Wait(pid, pipe_fds[0]);
  result.out.insert(0, first);
  return result;
}

// The words of TRKPROBE_EMULATOR, the emulator the built programs run under
// in a cross build; none on the host.
std::vector<std::string> EmulatorWords() {
  const char* text = std::getenv("TRKPROBE_EMULATOR");
  std::istringstream in(text != nullptr ? text : "");
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string CheckerPath() {
  const char* path = std::getenv("TRKPROBE");
  return path != nullptr ? path : "build/trkprobe";
}
