// SPDX-License-Identifier: MIT
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The longest a child may take, an emulator's slowness included: past it,
// its process group is killed and the run ends as killed by SIGKILL, which
// no test takes for a good ending.
constexpr std::chrono::seconds kBound{120};

// Milliseconds left until deadline, 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads up to size bytes as they come, waiting until deadline at most: 0 at
// the end of the output or past the deadline.
ssize_t ReadBefore(int fd, char* buffer, size_t size, Clock::time_point deadline) {
  struct pollfd ready = {fd, POLLIN, 0};
  if (poll(&ready, 1, MillisecondsLeft(deadline)) <= 0) return 0;
  const ssize_t got = read(fd, buffer, size);
  return got > 0 ? got : 0;
}

std::string ReadAll(int fd, Clock::time_point deadline) {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ReadBefore(fd, buffer, sizeof buffer, deadline)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  return text;
}

// Collects the child's ending, and ends its process group (whatever it
// started, and the child itself past the deadline) before it is collected.
ChildResult Wait(pid_t pid, int out_fd, Clock::time_point deadline) {
  ChildResult result{0, ReadAll(out_fd, deadline)};
  close(out_fd);
  siginfo_t info = {};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0 && MillisecondsLeft(deadline) > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Starts a child in a process group of its own, so that it and whatever it
// starts can be ended together; -1 when fork fails.
pid_t ForkInGroup() {
  const pid_t pid = fork();
  if (pid == 0) setpgid(0, 0);
  if (pid > 0) setpgid(pid, pid);
  return pid;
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
  const auto deadline = Clock::now() + kBound;
  const pid_t pid = ForkInGroup();
  if (pid == 0) {
    IntoChild(pipe_fds);
    body();
    _exit(0);
  }
  close(pipe_fds[1]);
  return Wait(pid, pipe_fds[0], deadline);
}

ChildResult RunProgram(const std::vector<std::string>& argv, int signal, int afterLines) {
  const std::vector<std::string> command = CommandFor(argv);
  std::vector<char*> args;
  for (const std::string& arg : command) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, ""};
  const auto deadline = Clock::now() + kBound;
  const pid_t pid = ForkInGroup();
  if (pid == 0) {
    IntoChild(pipe_fds);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (signal == 0) return Wait(pid, pipe_fds[0], deadline);
  std::string first;
  char byte = 0;
  for (int lines = 0; lines < afterLines && ReadBefore(pipe_fds[0], &byte, 1, deadline) == 1;) {
    first.push_back(byte);
    if (byte == '\n') ++lines;
  }
  kill(pid, signal);
  ChildResult result = Wait(pid, pipe_fds[0], deadline);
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
