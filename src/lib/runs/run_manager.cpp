/*
 * Runs shell commands on pseudo-terminals of their own and keeps their state, recent output and
 * logs under string ids. One thread, the loop, forks the children, reads their terminals, reaps
 * them and sends overdue kills, sleeping in poll between rounds. Public calls from other threads
 * take the shared mutex, change or read a run, and wake the loop through a pipe when it has
 * something to do; starts are queued to it as tasks. Changes are gathered as events while the lock
 * is held and passed to the listener after it is released. While the loop runs, terminals and
 * pidfds are closed on its thread alone, so a descriptor it is polling cannot be closed and reused
 * under it.
 */
#include "lib/runs/run_manager.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "lib/base/error_codes.hpp"
#include "lib/base/system_error.hpp"
#include "lib/base/text.hpp"
#include "lib/launch/descriptor_limit.hpp"
#include "lib/launch/launch.hpp"
#include "lib/runs/run_logs.hpp"

extern char** environ;

namespace orvik::runs {

const char* to_string(RunState state) {
    switch (state) {
        case RunState::running:
            return "running";
        case RunState::exited:
            return "exited";
        case RunState::killed:
            return "killed";
        case RunState::failed:
            return "failed";
    }
    // Reached for a value outside the enumeration, so callers never get null.
    return "failed";
}

const char* to_string(Starter starter) { return starter == Starter::agent ? "agent" : "window"; }

namespace {

using Clock = std::chrono::steady_clock;

// With sixteen reads a turn, one run can take at most 16 x 64 KiB = 1 MiB before the others are
// looked at.
constexpr std::size_t kReadChunk = 64 * 1024;
// Reads per run per turn of the loop, so that one flooding run cannot starve
// the others (or its own reaping).
constexpr int kReadsPerTurn = 16;
// Bound in bytes (1 MiB) on input queued for a run that is not reading its terminal.
constexpr std::size_t kMaxPendingInput = 1 << 20;

// Wall-clock time, for showing to people. Deadlines use the steady clock instead, so a change of
// the system time cannot move them.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives a descriptor that becomes readable when the process ends, or -1 where the system has none.
// The loop copes with -1 by checking that run every 100 ms.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Runs in the child between fork and exec, so it makes plain system calls and allocates nothing.
void close_from(int first) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    // Without close_range each number up to the descriptor limit is closed in turn, or up to 1024
    // when the limit is not known. Closing a number that is not open just fails.
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (limit > 0 ? limit : 1024); ++fd) ::close(static_cast<int>(fd));
}

// Continues after short writes and interruptions. Any other error drops the rest without telling
// the caller. It is also called in the forked child, so it must stay free of locks and allocation.
void write_all_fd(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

// 15 gives "SIGTERM"; a number the C library has no abbreviation for gives "signal" and the
// number.
std::string signal_name(int signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// One run, shared between the catalogue, the loop's poll list and queued tasks, so it outlives its
// removal from the catalogue while one of them still uses it. Once it is in the catalogue, its
// fields are changed under the manager's mutex.
struct Run {
    RunInfo info;
    RunRequest request;
    // Our end of the terminal, -1 once closed. It can outlast the command, since a background
    // process may still hold the other end.
    int master = -1;
    pid_t pid = -1;
    int pidfd = -1;
    // True until a fork succeeds, so a run that never started is neither waited for nor signalled.
    // Its pid is still -1, and kill(-pid) would then address process 1.
    bool reaped = true;
    OutputRing ring;
    int log_fd = -1;
    // Bytes counted against the log's cap; the closing note written at the cap is not included.
    std::uint64_t logged = 0;
    // Input the terminal would not take yet, oldest byte first. The loop writes it out when the
    // terminal has room.
    std::string pending_input;
    // When the whole process group gets SIGKILL. Set by stop, cleared by the loop once it has
    // acted on it.
    std::optional<Clock::time_point> kill_at;
    // True from the first output event until the next read, so a flood of output causes one event
    // and not one per chunk.
    bool notified = false;
    // Why it could not start, for a run that failed.
    Error failure;

    explicit Run(std::size_t ring_bytes) : ring(ring_bytes) {}
    // Speaks of the command itself. A run can be over by this test while its terminal is still
    // open and delivering output.
    bool alive() const { return info.state == RunState::running; }
};

struct RunManager::Impl {
    RunOptions options;
    // Guards the catalogue, the runs in it, the task queue and the shutdown flag. It is not held
    // while the listener is called, so a listener can call back into list, find or read.
    mutable std::mutex mutex;
    // Signalled when a run is reaped or fails to start; restart and stop_all wait on it.
    std::condition_variable ended;
    std::map<std::string, std::shared_ptr<Run>> runs;
    // Holds the same ids as the map, so both are changed together. The map sorts by text, where
    // "run-10" comes before "run-2", and cannot give the age.
    std::vector<std::string> order;  // ids, oldest first
    std::uint64_t counter = 0;

    std::mutex listener_mutex;
    RunListener listener;

    // Work the loop does on its own thread: starting runs must happen there,
    // since the parent-death signal follows the thread that forked.
    std::deque<std::function<void()>> tasks;
    int wake_read = -1;
    int wake_write = -1;
    bool shutting_down = false;
    std::thread thread;

    explicit Impl(RunOptions given) : options(std::move(given)) {
        // Both ends are non-blocking: the loop can drain the pipe until it is empty, and a wake
        // never hangs on a full pipe. A full pipe already holds bytes that will wake the loop, so
        // the lost byte does not matter.
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wake_read = pipe_fds[0];
            wake_write = pipe_fds[1];
        }
    }

    ~Impl() {
        if (wake_read >= 0) ::close(wake_read);
        if (wake_write >= 0) ::close(wake_write);
    }

    void wake() const {
        const char byte = 1;
        if (wake_write >= 0) (void)!::write(wake_write, &byte, 1);
    }

    // Must be called without the main mutex held. The listener is copied first, so it may replace
    // itself through set_listener without a deadlock. What it throws is swallowed, since an
    // exception leaving the loop's thread would end the process.
    void emit(std::vector<RunEvent> events) {
        if (events.empty()) return;
        RunListener copy;
        {
            std::lock_guard lock(listener_mutex);
            copy = listener;
        }
        if (!copy) return;
        for (const auto& event : events) {
            try {
                copy(event);
            } catch (...) {
            }
        }
    }

    // Runs `work` on the loop's thread and waits for it.
    template <typename T>
    T on_loop(std::function<T()> work) {
        auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
        auto result = task->get_future();
        {
            std::lock_guard lock(mutex);
            tasks.emplace_back([task] { (*task)(); });
        }
        wake();
        return result.get();
    }

    // The "_locked" suffix means the caller already holds the mutex, which is not recursive.
    std::shared_ptr<Run> find_locked(const std::string& id) const {
        const auto it = runs.find(id);
        return it == runs.end() ? nullptr : it->second;
    }

    void add_locked(const std::shared_ptr<Run>& run, std::vector<RunEvent>& events) {
        runs.emplace(run->info.id, run);
        order.push_back(run->info.id);
        // Forget the oldest ended runs beyond what is kept.
        std::size_t finished = 0;
        // The new run is already in the list, so one that failed to start counts as finished here.
        for (const auto& id : order) finished += runs.at(id)->alive() ? 0 : 1;
        // Running runs are skipped and never forgotten. With two kept and the order A ended, B
        // running, C ended, D ended, three are finished: A is dropped, the count falls to two and
        // the walk stops.
        for (auto it = order.begin(); finished > options.finished_kept && it != order.end();) {
            const auto& old = runs.at(*it);
            if (old->alive()) {
                ++it;
                continue;
            }
            ++old->info.revision;
            // The last field is true where a run leaves the catalogue and false for other news.
            // The event copies the info, so erasing the run afterwards does no harm.
            events.push_back({RunEvent::Kind::changed, old->info, true});
            close_run_locked(*old);
            runs.erase(*it);
            it = order.erase(it);
            --finished;
        }
    }

    // May be called twice: descriptors are set to -1 once closed. Closing the master hangs up the
    // terminal for whatever still holds the other end.
    static void close_run_locked(Run& run) {
        if (run.master >= 0) ::close(run.master);
        if (run.pidfd >= 0) ::close(run.pidfd);
        if (run.log_fd >= 0) ::close(run.log_fd);
        run.master = run.pidfd = run.log_fd = -1;
    }

    // On the loop's thread.
    std::shared_ptr<Run> start_now(const RunRequest& request, std::vector<RunEvent>& events);
    void loop();
    void take_output(Run& run, std::vector<RunEvent>& events);
    void reap(Run& run, std::vector<RunEvent>& events);
};

std::shared_ptr<Run> RunManager::Impl::start_now(const RunRequest& request,
                                                 std::vector<RunEvent>& events) {
    // Nobody else can see the run before add_locked files it, so its fields are filled in without
    // the lock; only the shared counter needs it.
    auto run = std::make_shared<Run>(options.ring_bytes);
    {
        std::lock_guard lock(mutex);
        run->info.id = "run-" + std::to_string(++counter);
    }
    run->request = request;
    run->info.project_id = request.project_id;
    run->info.preset_id = request.preset_id;
    run->info.preset_name = request.preset_name;
    run->info.command = request.command;
    run->info.folder = request.folder;
    run->info.starter = request.starter;
    run->info.started_ms = now_ms();

    // A failed start is still filed as a run, ended at the moment it started. The message also
    // goes into its output ring, so a reader of the output sees why nothing ran. The lambda takes
    // the mutex itself and must not be called with it held.
    auto refuse = [&](const Error& error) {
        run->failure = error;
        run->info.state = RunState::failed;
        run->info.ended_ms = run->info.started_ms;
        run->info.error = error.message;
        run->info.error_code = error.code;
        run->info.error_detail = error.detail;
        const std::string line = "\r\n" + error.message + "\r\n";
        run->ring.append(line);
        run->info.output_bytes = run->ring.total();
        std::lock_guard lock(mutex);
        add_locked(run, events);
        ++run->info.revision;
        events.push_back({RunEvent::Kind::changed, run->info, false});
        ended.notify_all();
        return run;
    };

    if (trim(request.command).empty()) return refuse(error_code("launchCommandEmpty").with());
    // The command and folder are passed on as C strings, which end at the first NUL: "echo a",
    // NUL, "b" would run as "echo a". Such requests are refused instead.
    if (has_nul(request.command)) return refuse(fail(system_error_text(EINVAL)));
    if (has_nul(request.folder)) return refuse(fail(system_error_text(EINVAL)));
    auto folder = project_folder(request.folder);
    if (!folder) return refuse(folder.failure());

    // The log first: a run that cannot be logged still runs.
    std::string directory = options.log_directory;
    // An empty option means the default folder under the state directory. If that cannot be made,
    // the run goes on without a log.
    if (directory.empty()) {
        if (auto made = run_log_directory()) directory = made.value();
    }
    if (!directory.empty()) {
        const std::string path =
            directory + "/" + log_file_name(request.project_id, run->info.started_ms, run->info.id);
        // O_NOFOLLOW makes the open fail if a symbolic link has that name, and 0600 keeps the
        // output readable by the owner alone.
        run->log_fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (run->log_fd >= 0) {
            run->info.log_path = path;
            // A run still going keeps its log, however many runs came after it.
            std::set<std::string> in_use{path};
            {
                std::lock_guard lock(mutex);
                // This run is not in the catalogue yet, which is why its own path was put in the
                // set by hand.
                for (const auto& [id, other] : runs) {
                    if (other->log_fd >= 0) in_use.insert(other->info.log_path);
                }
            }
            prune_logs(directory, request.project_id, options.logs_kept, in_use);
        }
    }

    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a copy of a threaded process.
    std::vector<std::string> environment;
    // The names are matched with their "=", so TERMINFO is kept while TERM is replaced. COLUMNS
    // and LINES are left out because the terminal carries its own size, which can change while the
    // command runs.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.rfind("TERM=", 0) == 0 || text.rfind("COLORTERM=", 0) == 0 ||
            text.rfind("COLUMNS=", 0) == 0 || text.rfind("LINES=", 0) == 0) {
            continue;
        }
        environment.emplace_back(text);
    }
    environment.emplace_back("TERM=xterm-256color");
    environment.emplace_back("COLORTERM=truecolor");
    std::vector<char*> envp;
    // These pointers lead into the strings of the vector above, so nothing may be added to it from
    // here on.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string shell = options.shell;
    // "/bin/bash" gives "bash". Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    const std::string shell_name = shell.substr(shell.rfind('/') + 1);
    std::string dash_c = "-c";
    std::string command = request.command;
    std::string name = shell_name;
    char* argv[] = {name.data(), dash_c.data(), command.data(), nullptr};
    const std::string where = folder.value();

    // O_NOCTTY keeps the terminal from becoming that of this process. O_CLOEXEC keeps other
    // children from inheriting the master, which would hold the terminal open after we close it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return refuse(error_code("runStartFailed").with(last_system_error_text()));
    char slave_name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, slave_name, sizeof slave_name) != 0) {
        // The text is taken before the close, which may overwrite errno.
        const std::string error = last_system_error_text();
        ::close(master);
        return refuse(error_code("runStartFailed").with(error));
    }
    const int slave = ::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const std::string error = last_system_error_text();
        ::close(master);
        return refuse(error_code("runStartFailed").with(error));
    }
    // Set before the fork, so the command finds the right size the first time it asks.
    winsize size{};
    size.ws_col = request.columns;
    size.ws_row = request.rows;
    ::ioctl(slave, TIOCSWINSZ, &size);
    // Carries the child's errno back if the command cannot be executed. Being close-on-exec, it
    // closes without a byte when the exec succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const std::string error = last_system_error_text();
        ::close(master);
        ::close(slave);
        return refuse(error_code("runStartFailed").with(error));
    }
    // Taken before the fork so the child can tell whether its parent is still there.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: a session of its own with the terminal as its controlling
        // one, a clean signal state, only 0, 1 and 2 open.
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the death signal was asked for, and then no signal would
        // come. A changed parent id shows this.
        if (::getppid() != parent) ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        // Signals ignored by this process would stay ignored across the exec. SIGKILL and SIGSTOP
        // refuse the call, which is harmless.
        for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
        int channel = report[1];
        // Moved to 3 so that everything from 4 up can be closed in one go. dup2 clears
        // close-on-exec on the copy, so the flag has to be set again, or the pipe would stay open
        // in the command and the parent would wait on it.
        if (channel != 3) {
            ::dup2(channel, 3);
            channel = 3;
        }
        ::fcntl(channel, F_SETFD, FD_CLOEXEC);
        close_from(4);
        // execve returns only on failure, so the errno read next belongs to whichever of the two
        // calls failed.
        if (::chdir(where.c_str()) == 0) ::execve(shell.c_str(), argv, envp.data());
        const int error = errno;
        write_all_fd(channel, reinterpret_cast<const char*>(&error), sizeof error);
        ::_exit(127);
    }
    // Saved before the closes can change it. The parent must give up its copies of both ends: the
    // slave, or the end of the terminal would never be reported, and the pipe's write end, or the
    // read below would never finish.
    const int fork_error = errno;
    ::close(slave);
    ::close(report[1]);
    if (pid < 0) {
        ::close(master);
        ::close(report[0]);
        const std::string error = system_error_text(fork_error);
        return refuse(error_code("runStartFailed").with(error));
    }
    // The report pipe closes at the exec; an error number before that means
    // nothing ran.
    int child_error = 0;
    ssize_t got = 0;
    // Blocks the loop until the child has executed the shell or given up. By then setsid has run,
    // so the process group that stop signals is known to exist under the child's pid.
    do {
        got = ::read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // A full int is an errno from the child; zero bytes mean the exec went through.
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        int status = 0;
        // The child is exiting, so this wait is short; without it a zombie would remain.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(master);
        const std::string error = system_error_text(child_error);
        return refuse(error_code("runStartFailed").with(error));
    }
    restore_descriptor_limit(pid);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    run->master = master;
    run->pid = pid;
    run->reaped = false;
    // Opened while the child is still unreaped, so the pid cannot have passed to another process.
    run->pidfd = open_pidfd(pid);
    std::lock_guard lock(mutex);
    add_locked(run, events);
    ++run->info.revision;
    events.push_back({RunEvent::Kind::changed, run->info, false});
    return run;
}

// Loop thread only. Moves what the terminal holds into the ring and the log, relying on the master
// being non-blocking to learn when it is empty. The read itself is done without the mutex; storing
// the bytes takes it.
void RunManager::Impl::take_output(Run& run, std::vector<RunEvent>& events) {
    char buffer[kReadChunk];
    for (int turn = 0; turn < kReadsPerTurn && run.master >= 0; ++turn) {
        const ssize_t n = ::read(run.master, buffer, sizeof buffer);
        if (n > 0) {
            const std::string_view bytes(buffer, static_cast<std::size_t>(n));
            std::lock_guard lock(mutex);
            run.ring.append(bytes);
            run.info.output_bytes = run.ring.total();
            if (run.log_fd >= 0) {
                // With a cap of 100 and 90 bytes logged, a chunk of 30 has room for 10: ten are
                // written, then the note, and the log is closed. A chunk that exactly fills the
                // cap adds no note until more output comes.
                const std::uint64_t room =
                    run.logged < options.log_cap_bytes ? options.log_cap_bytes - run.logged : 0;
                const std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
                write_all_fd(run.log_fd, bytes.data(), take);
                run.logged += take;
                if (take < bytes.size()) {
                    static constexpr char kCapped[] =
                        "\r\n[orvik: the log ends here; later output is in the run panel only]\r\n";
                    write_all_fd(run.log_fd, kCapped, sizeof kCapped - 1);
                    ::close(run.log_fd);
                    run.log_fd = -1;
                }
            }
            if (!run.notified) {
                run.notified = true;
                events.push_back({RunEvent::Kind::output, run.info, false});
            }
            // A short read most likely emptied the terminal; if not, poll reports it again in the
            // next round.
            if (static_cast<std::size_t>(n) < sizeof buffer) return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // EIO: every process holding the terminal has gone.
        std::lock_guard lock(mutex);
        ::close(run.master);
        run.master = -1;
        return;
    }
}

// Loop thread only. Collects the exit status if there is one and records the end. The terminal is
// left open, since output may still be waiting in it.
void RunManager::Impl::reap(Run& run, std::vector<RunEvent>& events) {
    if (run.reaped) return;
    int status = 0;
    const pid_t got = ::waitpid(run.pid, &status, WNOHANG);
    // Zero means the process is still running.
    if (got == 0) return;
    if (got < 0 && errno == EINTR) return;
    std::lock_guard lock(mutex);
    run.reaped = true;
    if (run.pidfd >= 0) {
        ::close(run.pidfd);
        run.pidfd = -1;
    }
    run.info.ended_ms = now_ms();
    if (got == run.pid && WIFSIGNALED(status)) {
        run.info.state = RunState::killed;
        run.info.signal = WTERMSIG(status);
    } else {
        run.info.state = RunState::exited;
        // -1 stands for an end whose status could not be obtained, as when waitpid itself failed.
        run.info.exit_code = got == run.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.info.stopping = false;
    ++run.info.revision;
    events.push_back({RunEvent::Kind::changed, run.info, false});
    ended.notify_all();
}

// Each round runs queued tasks, builds the poll list from the catalogue, waits, handles what is
// ready, checks deadlines and then tells the listener. It returns only when shutting down with no
// tasks queued and each run reaped.
void RunManager::Impl::loop() {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Run>> polled;  // one entry per fd after the wake pipe
    std::vector<bool> is_pidfd;
    while (true) {
        std::vector<RunEvent> events;
        // Queued work first (starts), outside the lock while it runs. It is
        // dropped before the loop waits: a task may hold the last reference
        // to a forgotten run, whose ring would otherwise stay until the next
        // wake.
        {
            std::deque<std::function<void()>> work;
            {
                std::lock_guard lock(mutex);
                work.swap(tasks);
            }
            for (auto& task : work) task();
        }

        fds.clear();
        polled.clear();
        is_pidfd.clear();
        // The wake pipe is always entry 0, so the run for entry i is found at i - 1 in the two
        // lists beside it.
        fds.push_back({wake_read, POLLIN, 0});
        std::optional<Clock::time_point> next_deadline;
        bool poll_for_exits = false;
        bool anything_alive = false;
        {
            std::lock_guard lock(mutex);
            // Tasks queued in the meantime are run first: a start has a caller waiting for its
            // result, and forget leaves descriptors to be closed.
            if (shutting_down && tasks.empty()) {
                for (auto& [id, run] : runs) {
                    // A process a run left behind, still holding the terminal
                    // after the run ended, would hold the end off for as long
                    // as it lives: it gets the terminal's hang-up instead.
                    if (run->reaped && run->master >= 0) close_run_locked(*run);
                    if (!run->reaped) anything_alive = true;
                }
                if (!anything_alive) return;
            }
            for (auto& [id, run] : runs) {
                if (run->master >= 0) {
                    short events_wanted = POLLIN;
                    // Asked for only when there is input to write. A terminal is nearly always
                    // writable, and poll would otherwise return at once, round after round.
                    if (!run->pending_input.empty()) events_wanted |= POLLOUT;
                    fds.push_back({run->master, events_wanted, 0});
                    polled.push_back(run);
                    is_pidfd.push_back(false);
                }
                if (!run->reaped) {
                    if (run->pidfd >= 0) {
                        fds.push_back({run->pidfd, POLLIN, 0});
                        polled.push_back(run);
                        is_pidfd.push_back(true);
                    } else {
                        poll_for_exits = true;
                    }
                }
                if (run->kill_at && (!next_deadline || *run->kill_at < *next_deadline)) {
                    next_deadline = run->kill_at;
                }
            }
        }
        // -1 sleeps until a descriptor is ready. Without a pidfd the wait is at most 100 ms; a
        // deadline 40 ms away shortens that to 40, while one 3000 ms away leaves it at 100.
        int timeout = -1;
        if (poll_for_exits) timeout = 100;
        if (next_deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*next_deadline - Clock::now())
                    .count();
            const int until = static_cast<int>(std::max<long long>(0, left));
            timeout = timeout < 0 ? until : std::min(timeout, until);
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        // A short pause keeps a poll that fails over and over from using a whole processor.
        if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fds[0].revents & POLLIN) {
            char drain[256];
            while (::read(wake_read, drain, sizeof drain) > 0) {
            }
        }
        // After a failed or timed-out poll there is nothing to handle here, but the exits and
        // deadlines below are still checked.
        for (std::size_t i = 1; ready > 0 && i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Run& run = *polled[i - 1];
            if (is_pidfd[i - 1]) {
                // Output written just before the end comes first.
                if (run.master >= 0) take_output(run, events);
                reap(run, events);
                continue;
            }
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) take_output(run, events);
            if ((fds[i].revents & POLLOUT) && run.master >= 0) {
                std::lock_guard lock(mutex);
                const ssize_t n =
                    ::write(run.master, run.pending_input.data(), run.pending_input.size());
                // What the terminal did not take stays queued for the next time it is writable.
                if (n > 0) run.pending_input.erase(0, static_cast<std::size_t>(n));
            }
        }
        // Exits of runs whose end no descriptor tells, and deadlines.
        std::vector<std::shared_ptr<Run>> all;
        {
            std::lock_guard lock(mutex);
            // Copies of the pointers let the runs be handled one by one with the lock released in
            // between, since reap takes it itself.
            for (auto& [id, run] : runs) all.push_back(run);
        }
        const auto now = Clock::now();
        for (auto& run : all) {
            if (!run->reaped && run->pidfd < 0) reap(*run, events);
            std::lock_guard lock(mutex);
            if (run->kill_at && *run->kill_at <= now) {
                run->kill_at.reset();
                // The group cannot have been reused while its first process is
                // unreaped or something still holds the terminal.
                if (!run->reaped || run->master >= 0) ::kill(-run->pid, SIGKILL);
            }
            // Also true of a run that failed to start after its log was opened, so that log is
            // closed here too.
            if (run->reaped && run->master < 0) {
                // Over: nothing more to read or reap.
                if (run->log_fd >= 0) {
                    ::close(run->log_fd);
                    run->log_fd = -1;
                }
            }
        }
        emit(std::move(events));
    }
}

RunManager::RunManager(RunOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    // Started only after Impl is complete. The children's death signal is tied to this thread, so
    // it has to live as long as the runs do. It holds a plain pointer, which stays valid because
    // the destructor joins it.
    impl_->thread = std::thread([impl = impl_.get()] { impl->loop(); });
}

RunManager::~RunManager() {
    // Gives the runs their grace period first, while the loop is still working normally and can
    // reap them.
    stop_all(impl_->options.stop_grace);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->shutting_down = true;
        // Whatever is left is killed now; the loop ends once all are reaped.
        for (auto& [id, run] : impl_->runs) {
            if (!run->reaped) ::kill(-run->pid, SIGKILL);
        }
    }
    impl_->wake();
    if (impl_->thread.joinable()) impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    // Needs the loop to be gone, which the join ensures; from here no other thread polls these
    // descriptors.
    for (auto& [id, run] : impl_->runs) Impl::close_run_locked(*run);
}

void RunManager::set_listener(RunListener listener) {
    std::lock_guard lock(impl_->listener_mutex);
    impl_->listener = std::move(listener);
}

// Blocks until the command has been executed or refused. The listener hears of the run before this
// returns, since the events are sent inside the task.
Result<RunInfo> RunManager::start(const RunRequest& request) {
    Impl& impl = *impl_;
    // The answer is the run as it was started: taken on the loop, before the
    // loop can see a quick command end.
    return impl.on_loop<Result<RunInfo>>([&impl, request]() -> Result<RunInfo> {
        std::vector<RunEvent> events;
        auto started = impl.start_now(request, events);
        Result<RunInfo> answer = [&]() -> Result<RunInfo> {
            std::lock_guard lock(impl.mutex);
            if (started->info.state == RunState::failed) return started->failure;
            return started->info;
        }();
        impl.emit(std::move(events));
        return answer;
    });
}

// Asks the run to end and returns without waiting for it. Stopping a run that is over or already
// stopping succeeds and does nothing, so a second call does not push the deadline back.
Status RunManager::stop(const std::string& id) {
    std::vector<RunEvent> events;
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(impl_->mutex);
        run = impl_->find_locked(id);
        if (!run) return error_code("runNotFound").with(id);
        if (!run->alive() || run->info.stopping) return ok_status();
        run->info.stopping = true;
        // The loop turns this into SIGKILL if the run is still there when the grace has passed.
        // The wake at the end makes it work out its poll timeout anew.
        run->kill_at = Clock::now() + impl_->options.stop_grace;
        ++run->info.revision;
        events.push_back({RunEvent::Kind::changed, run->info, false});
    }
    // "Stopping" is told before the signal is sent: the end the signal
    // brings is told from the manager's thread, and told first it would be
    // overwritten by this older news.
    impl_->emit(std::move(events));
    {
        std::lock_guard lock(impl_->mutex);
        // Not yet reaped, so the group cannot have been reused meanwhile.
        if (!run->reaped) ::kill(-run->pid, SIGTERM);
    }
    impl_->wake();
    return ok_status();
}

// Starts the same request again as a new run with a new id; the old run stays in the catalogue as
// an ended one, until it is forgotten.
Result<RunInfo> RunManager::restart(const std::string& id) {
    RunRequest request;
    {
        std::lock_guard lock(impl_->mutex);
        auto run = impl_->find_locked(id);
        if (!run) return error_code("runNotFound").with(id);
        // Copied first, because the old run may be forgotten while it is being waited for.
        request = run->request;
    }
    if (auto stopped = stop(id); !stopped) return stopped.failure();
    {
        std::unique_lock lock(impl_->mutex);
        auto run = impl_->find_locked(id);
        // Two seconds beyond the grace leave time for the SIGKILL and the reaping. A run that had
        // already ended passes at once.
        impl_->ended.wait_for(lock, impl_->options.stop_grace + std::chrono::seconds(2),
                              [&] { return !run || !run->alive(); });
    }
    return start(request);
}

Status RunManager::write_input(const std::string& id, const std::string& bytes) {
    {
        std::lock_guard lock(impl_->mutex);
        auto run = impl_->find_locked(id);
        if (!run) return error_code("runNotFound").with(id);
        if (run->master < 0) return ok_status();  // nothing reads any more
        // A direct write is tried only with nothing queued, or new bytes would overtake older
        // ones.
        if (run->pending_input.empty()) {
            const ssize_t n = ::write(run->master, bytes.data(), bytes.size());
            const std::size_t written = n > 0 ? static_cast<std::size_t>(n) : 0;
            if (written == bytes.size()) return ok_status();
            // If 60 of 100 bytes were taken, the rest is queued from offset 60. A failed write
            // counts as none taken, so all of them are queued.
            run->pending_input.append(bytes, written, std::string::npos);
        } else {
            run->pending_input.append(bytes);
        }
        if (run->pending_input.size() > kMaxPendingInput) {
            // Beyond the bound the oldest bytes are dropped and the newest 1 MiB is kept.
            run->pending_input.erase(0, run->pending_input.size() - kMaxPendingInput);
        }
    }
    impl_->wake();
    return ok_status();
}

Status RunManager::resize(const std::string& id, unsigned short columns, unsigned short rows) {
    std::lock_guard lock(impl_->mutex);
    auto run = impl_->find_locked(id);
    if (!run) return error_code("runNotFound").with(id);
    // A zero size or a terminal already closed is ignored and not reported as an error.
    if (run->master < 0 || columns == 0 || rows == 0) return ok_status();
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ::ioctl(run->master, TIOCSWINSZ, &size);
    return ok_status();
}

Result<OutputText> RunManager::read(const std::string& id, std::uint64_t since,
                                    std::size_t max_bytes, std::size_t last_lines) {
    std::lock_guard lock(impl_->mutex);
    auto run = impl_->find_locked(id);
    if (!run) return error_code("runNotFound").with(id);
    // Both are needed: a reaped command may have left output in the terminal, and a closed
    // terminal does not mean the command has ended.
    const bool complete = run->master < 0 && run->reaped;
    // The later of the two starting points wins, so asking for the last lines never brings back
    // output from before "since".
    if (last_lines > 0) since = std::max(since, run->ring.start_of_last_lines(last_lines));
    OutputText out = run->ring.read(since, max_bytes, complete);
    out.total = run->ring.total();
    // Cleared under the same lock as the read, so output that arrives after it raises a new event
    // and none goes unannounced.
    run->notified = false;
    return out;
}

// Copies, oldest first, taken under one lock: they agree with each other but do not change as the
// runs go on.
std::vector<RunInfo> RunManager::list() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RunInfo> out;
    out.reserve(impl_->order.size());
    for (const auto& id : impl_->order) out.push_back(impl_->runs.at(id)->info);
    return out;
}

std::optional<RunInfo> RunManager::find(const std::string& id) const {
    std::lock_guard lock(impl_->mutex);
    auto run = impl_->find_locked(id);
    if (!run) return std::nullopt;
    return run->info;
}

std::size_t RunManager::running_count() const {
    std::lock_guard lock(impl_->mutex);
    std::size_t count = 0;
    for (const auto& [id, run] : impl_->runs) count += run->alive() ? 1 : 0;
    return count;
}

// Takes an ended run out of the catalogue; a running one is refused and has to be stopped first.
Status RunManager::forget(const std::string& id) {
    RunInfo info;
    {
        std::lock_guard lock(impl_->mutex);
        auto run = impl_->find_locked(id);
        if (!run) return error_code("runNotFound").with(id);
        if (run->alive()) return error_code("runStillRunning").with(id);
        info = run->info;
        run->reaped = true;
        impl_->runs.erase(id);
        impl_->order.erase(std::find(impl_->order.begin(), impl_->order.end(), id));
        // Output still arriving from a process left holding the terminal is
        // dropped. The loop may be reading that terminal right now, so it
        // closes the descriptors itself, between two rounds.
        impl_->tasks.push_back([impl = impl_.get(), run] {
            std::lock_guard closing(impl->mutex);
            Impl::close_run_locked(*run);
        });
    }
    impl_->wake();
    impl_->emit({{RunEvent::Kind::changed, info, true}});
    return ok_status();
}

// Asks all running runs to stop, waits up to the limit, then kills what is left and waits at most
// two seconds more. Runs started after the list is taken are not asked to stop, but they are
// waited for and killed like the rest.
void RunManager::stop_all(std::chrono::milliseconds limit) {
    std::vector<std::string> alive;
    for (const auto& run : list()) {
        if (run.state == RunState::running) alive.push_back(run.id);
    }
    // Done without the lock, which stop takes itself. A run that has ended or been forgotten since
    // is no problem: the result is ignored.
    for (const auto& id : alive) stop(id);
    std::unique_lock lock(impl_->mutex);
    const bool all_ended = impl_->ended.wait_for(lock, limit, [&] {
        for (const auto& [id, run] : impl_->runs) {
            if (run->alive()) return false;
        }
        return true;
    });
    if (all_ended) return;
    for (auto& [id, run] : impl_->runs) {
        if (run->alive()) ::kill(-run->pid, SIGKILL);
    }
    impl_->ended.wait_for(lock, std::chrono::seconds(2), [&] {
        for (const auto& [id, run] : impl_->runs) {
            if (run->alive()) return false;
        }
        return true;
    });
}

// The first call creates the manager and its thread; the language makes this happen once even when
// several threads call together.
RunManager& process_runs() {
    // Never destroyed: runs end with the process (the terminal's hang-up and
    // the parent-death signal), and the window stops them itself on quit.
    static RunManager* manager = new RunManager();
    return *manager;
}

}  // namespace orvik::runs
