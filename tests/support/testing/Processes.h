#pragma once

// Processes and threads as the tests see them: what runs below this process, and bodies run in
// a child process of their own.

#include <sys/types.h>

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// One process as /proc shows it.
struct ProcessStatus {
    pid_t pid;
    char state;  // 'Z' for a zombie
    pid_t parent;
    pid_t group;

    bool IsRunning() const { return state != 'Z' && state != 'X'; }
};
std::vector<ProcessStatus> AllProcesses();
// The processes whose parent is this process, zombies included.
std::vector<pid_t> ChildProcesses();
// Every process below this one: its children, and what they started, children first.
std::vector<pid_t> Descendants();
// The descendants of this process that are still running; dead orphans it adopted do not count.
std::vector<pid_t> RunningDescendants();
// The processes of a process group that are still running.
std::vector<pid_t> RunningProcessesInGroup(pid_t group);
// Makes this process adopt the orphans of its descendants, so that a program's child that
// outlives the program still counts as left behind.
void AdoptOrphans();
// Blocked reading its standard input, as a synthesiser started ahead is until it is given a
// text.
bool WaitsForInput(pid_t pid);
// The threads of this process.
qsizetype ThreadCount();

// Runs body in a child process and gives its exit code; the negated signal number when a signal
// ended it, as SIGALRM does after boundSeconds (a hang); nothing when no child could be made.
std::optional<int> RunInChild(const std::function<int()>& body, unsigned boundSeconds = 60);

// AddressSanitizer maps terabytes of shadow memory and ends the process when an allocation
// fails, so a limit on the address space cannot be tested under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Runs body in a child process whose address space may grow by no more than headroom bytes,
// and gives what body returned there, or how the child ended when it did not return. Tests that
// use it skip under AddressSanitizer (kAddressSanitizer).
QString InChildWithMemoryLimit(std::size_t headroom, const std::function<QString()>& body);
