/*
 * Runs the built program, or a shell command, as a child process and returns what it wrote and how
 * it ended; it also provides a per-process temporary directory and a check for failed runs. spawn
 * sets up the child's standard input (fed from a string, opened from a file, or closed) and its
 * standard output (a pipe, or a file), forks and execs. exchange then polls the pipes from the
 * parent, writing the input and collecting both outputs until every pipe closes, and finally waits
 * for the child. run_cubedither can route a run through /bin/sh after a prefix, quoting each
 * argument, and run_shell sets CUBEDITHER to the binary's path before the command.
 */
#include "tests/run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

// Feeds `input` to the child and collects its standard output and error.
run_result exchange(pid_t child, int in, int out, int err, const std::string& input) {
  run_result result;
  std::size_t written = 0;
  // Empty input is closed at once, so the child sees end of file instead of waiting.
  if (in >= 0 && input.empty()) {
    close(in);
    in = -1;
  }
  while (out >= 0 || err >= 0 || in >= 0) {
    pollfd fds[3];
    int count = 0;
    if (in >= 0) fds[count++] = {in, POLLOUT, 0};
    if (out >= 0) fds[count++] = {out, POLLIN, 0};
    if (err >= 0) fds[count++] = {err, POLLIN, 0};
    // A watchdog for a run that hangs: under the 32-bit emulator a run that
    // holds its output (a palette's lists on two batches) writes nothing
    // for half a minute, and on a loaded machine for over a minute.
    if (poll(fds, static_cast<nfds_t>(count), 300000) <= 0) break;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in) {
        // Writes may be partial, so `written` tracks how much has been sent and each write resumes
        // from there.
        const ssize_t n = write(in, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // A failed write (the child closed its input, which returns an error because SIGPIPE is
        // ignored) or a complete write closes the pipe.
        if (n <= 0 || written == input.size()) {
          close(in);
          in = -1;
        }
        continue;
      }
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& target = fds[i].fd == out ? result.out : result.err;
      if (n > 0) {
        target.append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        (fds[i].fd == out ? out : err) = -1;
      }
    }
  }
  for (int fd : {in, out, err}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A death by signal is reported as 128 plus the signal, as shells do: SIGPIPE's 13 gives 141.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

run_result spawn(const std::vector<std::string>& argv, const run_options& options) {
  signal(SIGPIPE, SIG_IGN);  // the child may close its input early
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2];
  // Input comes from a pipe only when it is neither read from a file nor closed.
  const bool pipe_input = options.stdin_path.empty() && !options.close_stdin;
  if ((pipe_input && pipe(in_pipe) != 0) || pipe(err_pipe) != 0 ||
      (options.stdout_path.empty() && pipe(out_pipe) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child == 0) {
    // The child restores the default, so the program under test dies on a write to a closed pipe
    // as it would under a shell.
    signal(SIGPIPE, SIG_DFL);
    if (options.close_stdin) {
      close(0);
    } else if (!pipe_input) {
      const int fd = open(options.stdin_path.c_str(), O_RDONLY);
      dup2(fd, 0);
      close(fd);
    } else {
      dup2(in_pipe[0], 0);
      close(in_pipe[0]);
      close(in_pipe[1]);
    }
    if (options.stdout_path.empty()) {
      dup2(out_pipe[1], 1);
      close(out_pipe[0]);
      close(out_pipe[1]);
    } else {
      const int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      close(fd);
    }
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    close(err_pipe[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a full path.
    execv(args[0], args.data());
    // _exit skips the atexit handlers and buffer flushing the forked copy of the test process
    // would otherwise run.
    _exit(127);
  }
  // The parent closes the child's ends so that end of file arrives once the child exits.
  if (pipe_input) close(in_pipe[0]);
  if (options.stdout_path.empty()) close(out_pipe[1]);
  close(err_pipe[1]);
  if (options.close_stdout_reader && options.stdout_path.empty()) {
    // The output is larger than a pipe holds, so a write meets no reader.
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  return exchange(child, pipe_input ? in_pipe[1] : -1,
                  options.stdout_path.empty() ? out_pipe[0] : -1, err_pipe[0],
                  options.input);
}

// Wraps text in single quotes for /bin/sh and writes each quote as '\'': it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace

run_result run_cubedither(const std::vector<std::string>& args, const run_options& options) {
  if (!options.shell_prefix.empty()) {
    // exec replaces the shell, so the status returned is the program's own.
    std::string command = options.shell_prefix + "; exec " + quoted(CUBEDITHER_BINARY);
    for (const std::string& arg : args) {
      command += ' ';
      command += quoted(arg);
    }
    run_options plain = options;
    plain.shell_prefix.clear();
    return spawn({"/bin/sh", "-c", command}, plain);
  }
  std::vector<std::string> argv = {CUBEDITHER_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn(argv, options);
}

run_result run_shell(const std::string& command, const std::string& input) {
  run_options options;
  options.input = input;
  // The command can name the program under test as $CUBEDITHER.
  return spawn({"/bin/sh", "-c", "CUBEDITHER=" + quoted(CUBEDITHER_BINARY) + "; " + command},
               options);
}

namespace {

// The test process's own directory under /tmp, removed when it exits.
struct temp_directory {
  temp_directory() {
    // mkdtemp replaces the XXXXXX with a unique suffix in place.
    char pattern[] = "/tmp/cubedither-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~temp_directory() {
    std::error_code ignored;
    // Removal happens when the static is destroyed at exit, and its errors are ignored.
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

std::string temp_path(const std::string& name) {
  // Created on the first call only, so processes that never ask for a path make no directory.
  static const temp_directory directory;
  return directory.path + "/" + name;
}

// A failure must exit with status 1, write nothing to standard output, and write exactly `message`
// to standard error.
void expect_failure(const run_result& result, const std::string& message) {
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, message);
}
