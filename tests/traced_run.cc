#include "tests/traced_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <stdexcept>

#include "tests/support/file_bytes.h"

namespace {

// Whether the child's descriptor `fd` is the file `target` (device and
// inode).
bool is_file(pid_t child, std::uint64_t fd, const struct stat& target) {
  struct stat status;
  const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
  return stat(link.c_str(), &status) == 0 && status.st_dev == target.st_dev &&
         status.st_ino == target.st_ino;
}

// The offset of the child's descriptor `fd` in its file.
std::uint64_t file_offset(pid_t child, std::uint64_t fd) {
  std::ifstream info("/proc/" + std::to_string(child) + "/fdinfo/" + std::to_string(fd));
  std::string key;
  std::uint64_t value = 0;
  while (info >> key >> value) {
    if (key == "pos:") return value;
  }
  return 0;
}

// Whether the call moves a file: lseek, or _llseek on 32-bit systems.
bool seeks(const __ptrace_syscall_info& call) {
#ifdef SYS__llseek
  if (call.entry.nr == SYS__llseek) return true;
#endif
  return call.entry.nr == SYS_lseek;
}

// Whether a seek is to an offset of the caller's choosing (SEEK_SET).
bool seeks_to_offset(const __ptrace_syscall_info& call) {
#ifdef SYS__llseek
  if (call.entry.nr == SYS__llseek) return call.entry.args[4] == SEEK_SET;
#endif
  return call.entry.args[2] == SEEK_SET;
}

// Lets every thread of `child` still traced go (`seen` those whose first
// stop has come; the current one is let go already; `born` those made whose
// first stop has not come yet), so that the child runs on untraced (a
// sanitizer's leak check refuses to run traced): each seen is sent SIGSTOP
// and let go at the stop it brings, the signal dropped; a thread's other
// stops are let run on to it, and a thread born or started meanwhile is let
// go at its first stop, a SIGSTOP of its own. True when the child ended
// meanwhile, its status in `status`.
bool let_go(pid_t child, const std::set<pid_t>& seen, const std::set<pid_t>& born, int& status) {
  std::set<pid_t> going = born;  // threads to let go
  for (const pid_t thread : seen) {
    if (syscall(SYS_tgkill, child, thread, SIGSTOP) == 0) going.insert(thread);
  }
  std::set<pid_t> gone;  // threads let go
  while (!going.empty()) {
    const pid_t thread = waitpid(-1, &status, __WALL);
    if (thread < 0) return false;
    if (!WIFSTOPPED(status)) {
      going.erase(thread);
      gone.insert(thread);
      if (thread == child) return true;
      continue;
    }
    const int signal = WSTOPSIG(status);
    const bool started = seen.count(thread) == 0;
    if (signal == SIGSTOP && (going.count(thread) != 0 || started)) {
      ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
      going.erase(thread);
      gone.insert(thread);
      continue;
    }
    if (status >> 8 == (SIGTRAP | PTRACE_EVENT_CLONE << 8)) {
      unsigned long made = 0;
      ptrace(PTRACE_GETEVENTMSG, thread, nullptr, &made);
      if (gone.count(static_cast<pid_t>(made)) == 0) going.insert(static_cast<pid_t>(made));
    }
    const bool trap = signal == SIGTRAP || signal == (SIGTRAP | 0x80);
    ptrace(PTRACE_CONT, thread, nullptr, trap ? 0 : signal);
  }
  return false;
}

int status_of(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

bool can_trace_runs() {
#if defined(CUBEDITHER_EMULATED) || !defined(__linux__)
  return false;
#else
  // A child that asks to be traced and stops: refused where ptrace is.
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(1);
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const bool traced = WIFSTOPPED(status);
  if (traced) ptrace(PTRACE_DETACH, child, nullptr, nullptr);
  waitpid(child, &status, 0);
  return traced;
#endif
}

traced_result run_stopped_at_read(const std::vector<std::string>& args, const std::string& path,
                                  read_stop stop, const std::function<void()>& change,
                                  bool stdin_from_path) {
  struct stat target;
  if (stat(path.c_str(), &target) != 0) throw std::runtime_error("no file " + path);
  const std::string out_path = temp_path("traced-run.out");
  const std::string err_path = temp_path("traced-run.err");
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(stdin_from_path ? path.c_str() : "/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd : {in, out, err}) close(fd);
    std::vector<char*> argv = {const_cast<char*>(CUBEDITHER_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  traced_result result;
  int status = 0;
  // The stop at exec; from there, every system call of every thread of the
  // child (a PNG's image data is read on a thread of its own) stops on its
  // way in and out, until the read.
  waitpid(child, &status, 0);
  bool ended = !WIFSTOPPED(status);
  if (!ended) {
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    std::set<pid_t> seen = {child};  // threads whose first stop has come
    // Threads made whose first stop has not come: one left traced at the
    // read would stop for good, and its process with it.
    std::set<pid_t> born;
    int reading = 1;
    pid_t thread = child;
    int signal_to_pass = 0;
    while (true) {
      ptrace(PTRACE_SYSCALL, thread, nullptr, signal_to_pass);
      thread = waitpid(-1, &status, __WALL);
      if (thread < 0) break;
      signal_to_pass = 0;
      if (!WIFSTOPPED(status)) {
        seen.erase(thread);
        if (thread != child) continue;  // a thread's end: the others go on
        ended = true;
        break;
      }
      const int signal = WSTOPSIG(status);
      if (signal != (SIGTRAP | 0x80)) {
        // A signal for the child is passed on; the traps of exec and clone,
        // and the stop a new thread starts with, are not.
        if (signal == SIGSTOP && seen.insert(thread).second) {
          born.erase(thread);
          continue;
        }
        if (status >> 8 == (SIGTRAP | PTRACE_EVENT_CLONE << 8)) {
          unsigned long made = 0;
          ptrace(PTRACE_GETEVENTMSG, thread, nullptr, &made);
          if (seen.count(static_cast<pid_t>(made)) == 0) born.insert(static_cast<pid_t>(made));
        }
        if (signal != SIGTRAP) signal_to_pass = signal;
        continue;
      }
      seen.insert(thread);
      __ptrace_syscall_info call{};
      if (ptrace(PTRACE_GET_SYSCALL_INFO, thread, sizeof call, &call) <= 0 ||
          call.op != PTRACE_SYSCALL_INFO_ENTRY ||
          (call.entry.nr != SYS_read && !seeks(call)) ||
          !is_file(child, call.entry.args[0], target)) {
        continue;
      }
      if (seeks(call) && seeks_to_offset(call)) reading = 2;
      if (call.entry.nr == SYS_read && reading == stop.reading &&
          file_offset(child, call.entry.args[0]) >= stop.offset) {
        change();
        result.stopped = true;
        // The read goes on, and sees the file as it is now.
        ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
        seen.erase(thread);
        ended = let_go(child, seen, born, status);
        break;
      }
    }
  }
  if (!ended) waitpid(child, &status, 0);
  result.run.status = status_of(status);
  result.run.out = read_file(out_path);
  result.run.err = read_file(err_path);
  return result;
}
