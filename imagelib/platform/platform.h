// What differs between the platforms the library runs on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

// Puts standard input, output and error in binary mode (no newline
// translation) where the platform has a text mode.
void set_binary_streams();

// Sets the process up for the limits it may run under, before any thread
// starts: a file size limit fails the write that passes it, which is then
// reported, instead of ending the process by a signal; and threads share
// one malloc arena, so that the address space a run takes, and so what
// an address-space limit lets it do, does not depend on its threads.
void set_up_process();

// Whether `bytes` more of address space can be had now: mapped, without a
// page touched or committed, and given back at once. True where the
// platform cannot tell.
bool address_space_free(std::uint64_t bytes);

// Lets a pipe that `stream` reads from hold more data, so that the program
// writing it can run ahead while the reader works; a hint, without effect
// on other streams or where the platform has no such setting.
void enlarge_input_pipe(std::FILE* stream);

// The suffix that the platform's programs carry (".exe"), which reports
// leave out so that they read the same everywhere; "" where there is none.
const char* executable_suffix();

// The path separators of the platform's file names.
const char* path_separators();

// The running process's id, which keeps its temporary file names apart
// from another process's.
unsigned long process_id();

// A new file, opened for writing and reading in binary mode; nullptr (and
// errno set) when it cannot be made or already exists.
std::FILE* create_new_file(const char* path);

// What tells one state of a regular file from another: which file it is
// (its device and number there), its size, the time its data was last
// written and the time its data or attributes last changed, which no one
// can set back (restoring the first does not restore the second).
struct file_stamp {
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t file_number = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
  bool operator==(const file_stamp&) const = default;
};

// The stamp of the file `stream` reads, when it is a regular file (which can
// be read again); nothing for a pipe, a terminal or a device.
std::optional<file_stamp> regular_file_stamp(std::FILE* stream);

// The offset in its file of the next byte `stream` gives, and a move to
// such an offset (false when the stream cannot be moved).
std::optional<std::uint64_t> stream_position(std::FILE* stream);
bool set_stream_position(std::FILE* stream, std::uint64_t offset);

// The processors this process may run on: those of its affinity mask,
// fewer where a CPU quota allows less time (on Linux, the cgroup's), and
// at least 1. By platform: usable_cpus_posix.cc, usable_cpus_win32.cc.
unsigned usable_cpus();
