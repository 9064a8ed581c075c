// Start-up and idle cost of the real koefuda program on an X display with a window manager
// (run it under scripts/with-xvfb.sh, ideally also under scripts/with-pulseaudio.sh).
//
// Start-up: from just before the program is spawned to the moment the X server maps its
// top-level window (MapNotify) and to the window's first Expose event, both seen by this
// process through the X server, so the figures include the dynamic linker, Qt's start-up, the
// speech control's voice discovery and the window's construction.
//
// Idle: after the window has been shown and left alone for a moment, the CPU time and the
// context switches of every thread of the program, and the CPU time of its children, over
// ten seconds in which nothing is spoken. Each context switch of a sleeping thread is a
// wake-up.
//
//   startup_bench [RUNS [KOEFUDA]]      (KOEFUDA: the program built with this benchmark)
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawn, so that the program inherits this process's environment and finds the
// same X display.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// Bounds the wait for both the mapping and the first expose of one run, not for each of them.
constexpr auto kPatience = std::chrono::seconds(20);
constexpr auto kSettle = std::chrono::seconds(2);
constexpr auto kIdle = std::chrono::seconds(10);

// Times count from the moment given to WaitForWindow. Either is empty when its event did not come
// in time, and window stays 0 unless a mapping was seen, even after an expose.
struct Shown {
    std::optional<double> mappedMs;
    std::optional<double> exposedMs;
    xcb_window_t window = 0;
};

// Watches the X server over one connection kept for all the runs. It has to exist before the
// program is spawned, since only windows created after the root's events are selected are
// followed.
class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Reports the creation and mapping of the root's direct children. Unlike the redirect
        // mask, which one client at a time may hold, it can be selected beside a window manager.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        // Waiting for the atoms' replies also ensures that the server has handled the event
        // selection sent before them, so no window of a program spawned later is missed.
        netWmPid_ = Atom("_NET_WM_PID");
        protocols_ = Atom("WM_PROTOCOLS");
        deleteWindow_ = Atom("WM_DELETE_WINDOW");
        xcb_flush(connection_);
    }
    ~Display() { xcb_disconnect(connection_); }

    bool Ok() const { return !xcb_connection_has_error(connection_); }

    // Follows the windows created from now on until one belonging to pid is mapped and exposed.
    Shown WaitForWindow(pid_t pid, Clock::time_point started) {
        Shown shown;
        const Clock::time_point deadline = Clock::now() + kPatience;
        while (!(shown.mappedMs && shown.exposedMs) && Clock::now() < deadline) {
            // Waiting for a reply in PidOf can move events from the socket into xcb's own queue,
            // where poll would not see them. The queue is therefore asked first, and poll is
            // reached only when it is empty.
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (!event) {
                // Sleeps for at most 100 ms at a time, so that the deadline is still checked when
                // no event comes.
                pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            // Taken before PidOf makes its round trip to the server, which would otherwise be
            // added to the figure.
            const double at = Milliseconds(Clock::now() - started).count();
            // The top bit only marks events sent by another client with SendEvent, so it is masked
            // off before the type is compared.
            switch (event->response_type & 0x7F) {
                case XCB_CREATE_NOTIFY: {
                    const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                    // Expose events are reported only to clients that select them on the window
                    // itself. The structure mask keeps the mapping visible too if the window
                    // manager moves the window into a frame, where it is no longer a child of the
                    // root.
                    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
                    xcb_change_window_attributes(connection_, created->window, XCB_CW_EVENT_MASK,
                                                 &mask);
                    xcb_flush(connection_);
                    break;
                }
                case XCB_MAP_NOTIFY: {
                    const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    // A mapping may be reported twice, through the root and through the window,
                    // and the first report counts. The pid keeps out the windows of other
                    // programs, such as the window manager's frames.
                    if (!shown.mappedMs && PidOf(mapped->window) == pid) {
                        shown.mappedMs = at;
                        shown.window = mapped->window;
                    }
                    break;
                }
                case XCB_EXPOSE: {
                    const auto* exposed = reinterpret_cast<xcb_expose_event_t*>(event);
                    if (!shown.exposedMs && PidOf(exposed->window) == pid) shown.exposedMs = at;
                    break;
                }
                default:
                    break;
            }
            free(event);
        }
        return shown;
    }

    // Asks the window to close, as its close button does.
    void Close(xcb_window_t window) {
        // Follows the WM_PROTOCOLS convention: the program receives a request and ends by itself,
        // so that main can check its exit status.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols_;
        message.data.data32[0] = deleteWindow_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, false, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

private:
    xcb_atom_t Atom(const char* name) {
        // The false argument has the server create an atom it does not know yet, so XCB_ATOM_NONE
        // is left only for a failed request.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, false, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return atom;
    }

    // Gives 0 when the window is gone or carries no _NET_WM_PID of one 32-bit value. No spawned
    // program has pid 0, so such a window matches none.
    pid_t PidOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, false, window, netWmPid_, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        pid_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4) {
            pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        }
        free(reply);
        return pid;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t netWmPid_ = XCB_ATOM_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
};

// Gives an empty string when the file cannot be opened, as when a thread or process ends between
// being listed and being read. CpuTicks and StatusValue turn that into 0.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// utime + stime of a /proc stat line, in clock ticks.
long long CpuTicks(const std::string& stat) {
    // The command name stands in parentheses and may itself hold spaces and parentheses, so the
    // fields are counted from the last one: in "12 (a b) c) S 1" they go on at "S".
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // The first field after the name is the state, field 3 of the line, which makes utime field 14
    // and stime field 15.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

long long StatusValue(const std::string& status, const std::string& key) {
    // "voluntary_ctxt_switches:" is also the tail of "nonvoluntary_ctxt_switches:". The first
    // match is the right one because the kernel writes the voluntary line first.
    const std::size_t at = status.find(key + ":");
    return at == std::string::npos ? 0 : std::stoll(status.substr(at + key.size() + 1));
}

// Both counts are totals since the thread started, so the use over a period is the difference
// between two samples.
struct ThreadSample {
    std::string name;
    long long ticks = 0;
    long long switches = 0;
};

// Keyed by thread id, since several threads may share a name. The map is empty when the process no
// longer exists.
std::map<std::string, ThreadSample> SampleThreads(pid_t pid) {
    std::map<std::string, ThreadSample> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return threads;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        ThreadSample sample;
        sample.name = ReadFile(task + "/comm");
        // Cuts the newline that ends comm. With nothing else in the text, npos + 1 wraps to 0 and
        // the whole name is erased.
        sample.name.erase(sample.name.find_last_not_of('\n') + 1);
        sample.ticks = CpuTicks(ReadFile(task + "/stat"));
        const std::string status = ReadFile(task + "/status");
        sample.switches = StatusValue(status, "voluntary_ctxt_switches") +
                          StatusValue(status, "nonvoluntary_ctxt_switches");
        threads[entry->d_name] = sample;
    }
    closedir(dir);
    return threads;
}

// CPU ticks of the processes whose parent is pid.
long long ChildrenTicks(pid_t pid) {
    long long ticks = 0;
    DIR* dir = opendir("/proc");
    while (dirent* entry = readdir(dir)) {
        // Only the entries named by a number are processes.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string stat = ReadFile(std::string("/proc/") + entry->d_name + "/stat");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream fields(stat.substr(end + 2));
        std::string state;
        pid_t parent = 0;
        // The parent's pid directly follows the state. Only direct children match, not their own
        // children.
        fields >> state >> parent;
        if (parent == pid) ticks += CpuTicks(stat);
    }
    closedir(dir);
    return ticks;
}

struct Figures {
    std::vector<double> values;
    void Print(const char* what) {
        if (values.empty()) {
            std::printf("  %-40s no measurement\n", what);
            return;
        }
        // Sorts in place, so the order of the runs is lost after printing.
        std::sort(values.begin(), values.end());
        // Nearest rank, rounded up: 20 values give (1900 + 99) / 100 - 1 = 18, the 19th value,
        // while the default 15 runs give index 14, which is also the maximum.
        const std::size_t p95 = std::min(values.size() - 1, (values.size() * 95 + 99) / 100 - 1);
        std::printf("  %-40s median %8.1f ms   p95 %8.1f ms   max %8.1f ms   (%zu runs)\n", what,
                    values[values.size() / 2], values[p95], values.back(), values.size());
    }
};

// A true result means that the process has also been reaped and its pid must not be used again.
// After false it still has to be waited for.
bool WaitForExit(pid_t pid, int* status, std::chrono::milliseconds patience) {
    const Clock::time_point deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
        if (::waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A count of 0, a negative one or text that is no number becomes 1 run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    char* program = argc > 2 ? argv[2] : const_cast<char*>(KOEFUDA_PROGRAM);
    Display display;
    if (!display.Ok()) {
        std::fprintf(stderr, "no X display: run under scripts/with-xvfb.sh\n");
        return 2;
    }

    Figures mapped, exposed;
    std::printf("koefuda start-up, %d runs: process spawn to its window shown (X events)\n", runs);
    for (int run = 0; run < runs; ++run) {
        char* const arguments[] = {program, nullptr};
        pid_t pid = 0;
        // Read before the spawn, so that the cost of creating the process is part of the figures.
        const Clock::time_point started = Clock::now();
        if (posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        const Shown shown = display.WaitForWindow(pid, started);
        if (shown.mappedMs) mapped.values.push_back(*shown.mappedMs);
        if (shown.exposedMs) exposed.values.push_back(*shown.exposedMs);

        // The idle cost is measured once, on the last run, and only if a window was seen to close
        // afterwards.
        const bool lastRun = run + 1 == runs;
        if (lastRun && shown.window) {
            std::this_thread::sleep_for(kSettle);
            const auto before = SampleThreads(pid);
            const long long childrenBefore = ChildrenTicks(pid);
            std::this_thread::sleep_for(kIdle);
            const auto after = SampleThreads(pid);
            const long long childrenAfter = ChildrenTicks(pid);
            // Milliseconds per clock tick: at 100 ticks a second each tick is 10 ms, the finest
            // step the CPU figures can show.
            const double tick = 1000.0 / sysconf(_SC_CLK_TCK);
            long long ticks = 0, switches = 0;
            std::printf("\nIdle for %lld s with the window open, nothing spoken (after %lld s):\n",
                        static_cast<long long>(kIdle.count()),
                        static_cast<long long>(kSettle.count()));
            // A thread started during the idle time has no earlier sample and counts from 0. One
            // that ended during it is not listed.
            for (const auto& [tid, sample] : after) {
                const auto was = before.find(tid);
                const long long t = sample.ticks - (was == before.end() ? 0 : was->second.ticks);
                const long long s =
                    sample.switches - (was == before.end() ? 0 : was->second.switches);
                ticks += t;
                switches += s;
                std::printf("  thread %-16s cpu %6.0f ms   context switches %lld\n",
                            sample.name.c_str(), t * tick, s);
            }
            std::printf("  %-23s cpu %6.0f ms   context switches %lld (%.1f per second)\n",
                        "all threads", ticks * tick, switches,
                        double(switches) / double(kIdle.count()));
            std::printf("  %-23s cpu %6.0f ms\n", "child processes",
                        (childrenAfter - childrenBefore) * tick);
        }

        int status = 0;
        if (shown.window) display.Close(shown.window);
        // A program that showed no window was never asked to close, so it uses up these 10 s and
        // is then killed, which keeps it from running on into the next run.
        if (!WaitForExit(pid, &status, std::chrono::seconds(10))) {
            std::printf("  run %d: the program did not end when its window was closed\n", run);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // This is the raw wait status: on Linux an exit code of 1 prints as 256, and a death
            // by signal 9 as 9.
            std::printf("  run %d: the program ended with status %d\n", run, status);
        }
        if (!shown.mappedMs) {
            std::printf("  run %d: no window within %lld s\n", run,
                        static_cast<long long>(kPatience.count()));
        }
    }
    std::printf("\n");
    mapped.Print("spawn to window mapped");
    exposed.Print("spawn to first expose of the window");
    return 0;
}
