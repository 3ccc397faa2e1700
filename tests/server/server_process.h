// velmora-server run as a child process by the tests: start it with arguments (and optional
// standard input), read its output lines, wait for its exit.
//
//   Child server = Start({"--config", conf, "--listen", "127.0.0.1:0"});
//   int port = ServingPort(server);  // from its first output line
//   kill(server.pid, SIGTERM); Wait(server);
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::testing {

inline const std::filesystem::path kProgram = std::filesystem::path(VELMORA_BINARY_DIR) / "server" / "velmora-server";

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
};

// Starts the program; `input`, when given, is its standard input (else /dev/null).
inline Child Start(const std::vector<std::string>& args, const std::string* input = nullptr) {
  int pipe_fds[2];
  int input_fds[2];
  if (pipe(pipe_fds) != 0 || pipe(input_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    if (input != nullptr) {
      dup2(input_fds[0], STDIN_FILENO);
    } else {
      int none = open("/dev/null", O_RDONLY);
      dup2(none, STDIN_FILENO);
    }
    close(input_fds[0]);
    close(input_fds[1]);
    dup2(pipe_fds[1], STDOUT_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDERR_FILENO);
    close(pipe_fds[0]);
    std::vector<char*> argv;
    std::string program = kProgram.string();
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  close(input_fds[0]);
  // The input is a line or two: it fits the pipe's buffer, so this never waits for the child.
  if (input != nullptr && write(input_fds[1], input->data(), input->size()) < 0) ADD_FAILURE() << "input not written";
  close(input_fds[1]);
  return Child{pid, pipe_fds[0]};
}

// Reads the child's output until a line break or the end (waits up to a minute for slow machines).
inline std::string ReadLine(int fd) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 60000) > 0 && read(fd, &c, 1) == 1) {
    if (c == '\n') break;
    line += c;
  }
  return line;
}

inline int Wait(const Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int RunProgram(const std::vector<std::string>& args) { return Wait(Start(args)); }
inline int RunProgram(const std::vector<std::string>& args, const std::string& input) { return Wait(Start(args, &input)); }

// The port the server reports on its first output line, or 0.
inline int ServingPort(const Child& server) {
  std::string line = ReadLine(server.out);
  size_t at = line.find("http://127.0.0.1:");
  return at == std::string::npos ? 0 : std::stoi(line.substr(at + 17));
}

}  // namespace velmora::testing
