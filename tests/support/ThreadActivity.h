#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vyn::test {

/// How often each thread of this process has been switched out, as the kernel counts it. A thread that stays
/// blocked is never switched out, so between two snapshots its count moves only if it woke.
class ThreadActivity {
public:
    struct Thread {
        std::string name;
        long switches = 0;
    };
    /// By thread id; the calling thread is left out.
    using Snapshot = std::map<long, Thread>;

    /// Which threads to watch, by name.
    using Watched = std::function<bool(const std::string& name)>;

    /// The threads that carry a name of their own, as the library gives each of its threads; the others carry the
    /// program's name, such as a sanitizer's, which wakes at its own pace.
    static bool named(const std::string& name) {
        static const std::string program = [] {
            std::string comm;
            std::getline(std::ifstream("/proc/self/comm"), comm);
            return comm;
        }();
        return name != program;
    }

    static Snapshot take(const Watched& watched = named) {
        Snapshot snapshot;
        const long self = static_cast<long>(::syscall(SYS_gettid));
        DIR* tasks = ::opendir("/proc/self/task");
        if (tasks == nullptr) {
            return snapshot;
        }
        while (const dirent* entry = ::readdir(tasks)) {
            const std::string id = entry->d_name;
            if (id.empty() || id[0] < '0' || id[0] > '9' || std::stol(id) == self) {
                continue;
            }
            Thread thread;
            std::getline(std::ifstream(taskFile(id, "comm")), thread.name);
            std::ifstream status(taskFile(id, "status"));
            for (std::string line; std::getline(status, line);) {
                if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
                    thread.switches += std::stol(line.substr(line.find(':') + 1));
                }
            }
            if (watched(thread.name)) {
                snapshot.emplace(std::stol(id), std::move(thread));
            }
        }
        ::closedir(tasks);
        return snapshot;
    }

    /// The threads that woke between `before` and `after`, or were born or ended, as "name (times)" lines; empty when
    /// every thread stayed asleep.
    static std::string woken(const Snapshot& before, const Snapshot& after) {
        std::string lines;
        for (const auto& [id, thread] : after) {
            const auto earlier = before.find(id);
            if (earlier == before.end()) {
                lines += thread.name + " (born)\n";
            } else if (earlier->second.switches != thread.switches) {
                lines += thread.name + " (" + std::to_string(thread.switches - earlier->second.switches) + ")\n";
            }
        }
        for (const auto& [id, thread] : before) {
            if (!after.contains(id)) {
                lines += thread.name + " (ended)\n";
            }
        }
        return lines;
    }

    /// Waits, up to `deadline`, for a `window` in which no watched thread wakes; answers the wake-ups of the last
    /// window, empty once a quiet one was seen. Work still finishing when the wait begins does not count, while a
    /// thread that wakes more often than once a window keeps every window busy.
    static std::string quietWindow(std::chrono::milliseconds window, const Watched& watched = named,
                                   std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        std::string last;
        do {
            const Snapshot before = take(watched);
            std::this_thread::sleep_for(window);
            last = woken(before, take(watched));
            if (last.empty()) {
                return last;
            }
        } while (std::chrono::steady_clock::now() < end);
        return last;
    }

private:
    static std::string taskFile(const std::string& id, const char* name) {
        return "/proc/self/task/" + id + "/" + name;
    }
};

}  // namespace vyn::test
