// The agent server at scale, against the real program (`orvik --headless`):
//   scale    medians of each tool over one kept-open connection, for
//            catalogues of 100, 1,000, 10,000 and 50,000 projects;
//   parallel 8 connections looping get_project while one loops
//            list_projects: p50/p99 of /health and of get_project;
//   memory   resident memory after the first call, after 1,000 mixed calls
//            from 16 connections, and after 5 s idle, against the program
//            holding the catalogue alone (the program idle with an empty
//            catalogue, plus the heap the parsed catalogue takes);
//   start    exec to the first /health answer, against the bare endpoint of
//            bench/mcp, and the idle PSS and memory map of the headless program.
// Usage: agent_scale ORVIK HELLO_SERVER [scale|parallel|memory|start]...
// Binds 52501 and 52600: run it alone.

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/config/defaults.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/records.hpp"
#include "lib/config/writer.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using orvik::AppConfig;

// The double-based duration keeps the fraction of a millisecond, which most of the small-call
// timings consist of, and a steady clock cannot jump when the wall clock is adjusted.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The content depends only on the index, so the scenarios can rebuild the id of a project from its
// number instead of asking the server for it. The writer and the heap measurement also get the
// same catalogue for the same count.
AppConfig catalogue(int count) {
    AppConfig config = orvik::default_app_config();
    config.editors = {{"e1", "VS Code", "code", {"{path}"}}};
    config.default_editor_id = "e1";
    for (int i = 0; i < count; ++i) {
        orvik::Project p;
        // The base is too large for a 32-bit int, so the sum is done in a wider type. It has
        // twelve digits and keeps them for the counts used here, giving ids of one length: project
        // 5000 ends in 100000005000.
        p.id = "3f1c2a9e-0000-4000-8000-" + std::to_string(100000000000 + i);
        p.title = "Project " + std::to_string(i);
        p.description = "A fairly ordinary description of project number " + std::to_string(i);
        p.path =
            "/home/user/code/group-" + std::to_string(i % 50) + "/project-" + std::to_string(i);
        p.url = "https://example.org/" + std::to_string(i);
        p.icon = "bot";
        p.icon_color = "blue";
        // Projects 0, 3, 6 and so on stay without a category, so both kinds occur: of 100
        // projects, 34 have none.
        if (i % 3) p.category_id = "category-1";
        p.presets = {{"s" + std::to_string(i), "Start", "./start.sh"},
                     {"d" + std::to_string(i), "Dev", "npm run dev"}};
        // This must equal the id of the first preset above. The index inside the preset ids keeps
        // them distinct across projects.
        p.default_preset_id = "s" + std::to_string(i);
        config.projects.push_back(std::move(p));
    }
    return config;
}

// --- a kept-open HTTP/1.1 connection

class Connection {
public:
    // Nothing is thrown when the connection fails; the caller learns of it from ok().
    explicit Connection(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        // The listening ports lie in the kernel's range for client ports:
        // while nothing listens yet, a connection given the very port it
        // dials connects to itself, and afterwards keeps that port taken for
        // a minute. So the client's port is taken first, and a socket that
        // got the port it is about to dial is dropped before it dials.
        for (int attempt = 0; attempt < 8; ++attempt) {
            fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // The port stays zero, which makes bind pick a free one. That is why getsockname has
            // to be asked which port it was before it can be compared; both sides of the
            // comparison are in network byte order.
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
            socklen_t size = sizeof local;
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
                local.sin_port != address.sin_port) {
                break;
            }
            ::close(fd_);
            // Marks the attempt as failed. If all eight attempts fail, the descriptor is still -1
            // below, so connect is skipped and ok() gives false.
            fd_ = -1;
        }
        ok_ =
            fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Sends small requests at once. With Nagle's algorithm a short request could wait for an
        // earlier acknowledgement, and that wait would show up in the latencies.
        const int yes = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~Connection() { ::close(fd_); }
    bool ok() const { return ok_; }

    // Sends one request and returns the answer's body ("" on failure),
    // valid until the next exchange: answers of tens of megabytes are read
    // into the same buffer each time, so the client's own copying and page
    // faults do not weigh on what is measured.
    const std::string& exchange(const std::string& method, const std::string& target,
                                const std::string& body = "") {
        // Clearing first means that each early return below hands back an empty string, never the
        // previous answer. This also invalidates what an earlier call returned, so a caller that
        // still needs that text must copy it.
        body_.clear();
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // A POST announces its length even when the body is empty, while a GET without a body
        // sends no entity headers.
        if (!body.empty() || method == "POST") {
            request +=
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n";
        }
        request += "\r\n" + body;
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return body_;
        std::size_t header_end;
        // The headers may arrive split over several reads, so the search is repeated after each
        // one. Bytes of the body that came along with them stay in buffer_.
        while ((header_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) return body_;
        }
        const std::string headers = buffer_.substr(0, header_end);
        // Only a server's answer counts, never an echo of the request.
        if (headers.rfind("HTTP/1.1 ", 0) != 0 && headers.rfind("HTTP/1.0 ", 0) != 0) return body_;
        // The 4 covers the blank line that ends the headers, leaving buffer_ at the first byte of
        // the body.
        buffer_.erase(0, header_end + 4);
        if (headers.find("Transfer-Encoding: chunked") != std::string::npos) {
            // A body cut off midway is dropped, so that callers, who take an empty string as
            // failure, do not count a partial answer as a good one.
            if (!chunks()) body_.clear();
            return body_;
        }
        std::size_t length = 0;
        // Only these two spellings are recognised. Without either the length stays 0 and the
        // result is empty, which callers treat as a failed call.
        for (const char* name : {"Content-Length: ", "content-length: "}) {
            const auto at = headers.find(name);
            if (at != std::string::npos)
                length = std::stoul(headers.substr(at + std::strlen(name)));
        }
        while (buffer_.size() < length) {
            if (!fill()) return body_;
        }
        body_.assign(buffer_, 0, length);
        // Removes exactly this answer and keeps whatever follows it, so the next exchange on the
        // same connection starts at a status line.
        buffer_.erase(0, length);
        return body_;
    }

private:
    // A body sent in chunks: "{size in hex}\r\n{bytes}\r\n" each, then
    // "0\r\n\r\n". Each chunk's bytes go to the body as they arrive.
    bool chunks() {
        // As an example, "5\r\nhello\r\n0\r\n\r\n" appends "hello" on the first pass; the second
        // pass reads size 0, drops the closing line break and returns true. False means the
        // connection ended before the last chunk.
        while (true) {
            std::size_t line_end;
            while ((line_end = buffer_.find("\r\n")) == std::string::npos) {
                if (!fill()) return false;
            }
            // The size is hexadecimal, so "1a" means 26 bytes. Parsing stops at the first
            // character that is no hex digit, which leaves out a chunk extension after a
            // semicolon.
            std::size_t left = std::stoul(buffer_.substr(0, line_end), nullptr, 16);
            buffer_.erase(0, line_end + 2);
            // Has to be noted now, because the loop below counts left down to 0 for each chunk,
            // not just for the final one.
            const bool last = left == 0;
            while (left > 0) {
                if (buffer_.empty() && !fill()) return false;
                // buffer_ can hold less than the chunk, or more, including the start of the next
                // one. With 10 bytes left and 4 buffered, 4 are taken and the loop reads on.
                const std::size_t take = std::min(left, buffer_.size());
                body_.append(buffer_, 0, take);
                buffer_.erase(0, take);
                left -= take;
            }
            // The line break after the data may come in a later read than the data itself.
            // Skipping it without waiting would leave it in front of the next size line.
            while (buffer_.size() < 2) {
                if (!fill()) return false;
            }
            buffer_.erase(0, 2);
            if (last) return true;
        }
    }

    // Blocks until some bytes arrive and appends them to buffer_. False stands for both a closed
    // connection and a failed read.
    bool fill() {
        // One megabyte for each thread, allocated at its first read and shared by the connections
        // that thread opens. Being thread-local, it needs no lock when many clients read at once.
        static thread_local std::vector<char> chunk(1 << 20);
        const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
        if (n <= 0) return false;
        buffer_.append(chunk.data(), static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    bool ok_ = false;
    // Received bytes not yet consumed. They outlive a single exchange, so each reader must remove
    // exactly what it used.
    std::string buffer_;
    std::string body_;
};

// The arguments are pasted in as they are and must already be valid JSON. The constant request id
// is enough because a connection waits for each answer before it sends the next request.
std::string call(const std::string& tool, const std::string& arguments = "{}") {
    return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":)" + arguments + "}}";
}

// Takes the nearest sample and does not interpolate; the vector is a copy because it gets sorted.
// For 15 values and p = 0.5 the index is 0.5 × 14 + 0.5 = 7.5, cut to 7, the eighth smallest. For
// 4 values it is 2, the upper of the middle two. No values give 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// --- the program under test

struct Server {
    pid_t pid = -1;
    std::string home;
};

// Creates a throwaway home whose config folder is the one spawn() names in XDG_CONFIG_HOME, so the
// program starts with this catalogue and not the user's. The caller must remove the folder.
std::string make_home(int projects) {
    char pattern[] = "/tmp/orvik-agent-bench-XXXXXX";
    std::string home = ::mkdtemp(pattern);
    const std::string dir = home + "/config/app.orvik.launcher";
    std::filesystem::create_directories(dir);
    // The stream is a temporary that is flushed and closed at the end of this statement, before
    // the program can be started on the file.
    std::ofstream(dir + "/orvik.json") << orvik::write_app_config(catalogue(projects));
    return home;
}

// Started with posix_spawn, not fork: after the large scenarios this
// process holds tens of megabytes, and copying its page tables for a fork
// took longer than the short-lived `--version` it starts.
pid_t spawn(const std::vector<std::string>& argv, const std::string& home) {
    std::vector<std::string> environment;
    for (char** at = environ; *at; ++at) {
        const std::string entry = *at;
        // The inherited entries are left out before new ones are added, since with two entries of
        // the same name a lookup may find the old one. An empty home passes the environment on
        // unchanged.
        if (!home.empty() &&
            (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0))
            continue;
        environment.push_back(entry);
    }
    if (!home.empty()) {
        environment.push_back("HOME=" + home);
        environment.push_back("XDG_CONFIG_HOME=" + home + "/config");
    }
    // The pointers are taken only once the list of strings is complete: adding another string
    // could reallocate the vector and leave them dangling.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Unlike posix_spawnp, this does not search PATH, so the program has to be given as a path. A
    // child that was started must later be waited for, by stop() or directly.
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Milliseconds from exec to the first answer of `target` on `port`.
double wait_for_answer(int port, const std::string& method, const std::string& target,
                       Clock::time_point started, const std::string& body = "") {
    // There is no pause between attempts: a refused connection on loopback fails at once, so
    // polling without sleep gives the start time finely. The limit of ten seconds is checked
    // between attempts, and -1 tells that it ran out.
    while (ms_since(started) < 10000) {
        // Made anew for each attempt, so a refused socket is closed and never dialled again.
        Connection connection(port);
        if (connection.ok() && !connection.exchange(method, target, body).empty()) {
            return ms_since(started);
        }
    }
    return -1;
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// Pass the field with its colon, as lines are matched by prefix. For "VmRSS:   12345 kB" atol
// skips the blanks, reads 12345 and stops at the unit. A missing field or an unreadable file gives
// -1.
long status_kb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// PSS counts a page shared by several processes only in proportion, so libraries that other
// programs also map weigh less than in RSS. The colon in the prefix keeps fields such as
// "Pss_Anon:" from matching.
long pss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
    }
    return -1;
}

// Waits for /health before returning, so callers normally connect to a listening server. The port
// is fixed, so the previous server has to be finished before another is started.
Server start_orvik(const std::string& orvik, int projects) {
    Server server;
    server.home = make_home(projects);
    server.pid = spawn({orvik, "--headless"}, server.home);
    wait_for_answer(52501, "GET", "/health", Clock::now());
    return server;
}

// The process is stopped and reaped first, so it no longer writes into the folder while that is
// being deleted.
void finish(Server& server) {
    stop(server.pid);
    std::filesystem::remove_all(server.home);
}

// --- the figures each round gives, as ratios against their reference

struct Figures {
    // Each list gains one entry per round of the scenario that fills it. A scenario that was not
    // chosen leaves its lists empty, and they are then not printed.
    std::vector<double> update_vs_floor_10k, create_vs_floor_10k;
    std::vector<double> update_vs_floor_50k, create_vs_floor_50k;
    std::vector<double> list_50k_vs_10k;
    std::vector<double> idle_vs_footprint;
    std::vector<double> start_vs_bare;
    // Plain milliseconds, not ratios, so main prints them separately from print_spread, which
    // writes an "x" after each number.
    std::vector<double> version_ms, help_ms;
};
Figures figures;

// The bar is only printed beside the figures; nothing is compared with it, and the exit status
// does not depend on it.
void print_spread(const char* name, const std::vector<double>& values, const char* bar) {
    if (values.empty()) return;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-34s median %6.2fx  min %6.2fx  max %6.2fx  (%zu runs; bar %s)\n", name,
                percentile(sorted, 0.5), sorted.front(), sorted.back(), sorted.size(), bar);
}

// The floor a write of the catalogue is measured against: the same bytes
// written to a new file in the same folder, flushed and renamed over
// another, as one call to write, fsync and rename.
double floor_write_ms(const std::string& dir, const std::string& text) {
    // Lies in the same folder as its final name, so the rename stays within one file system.
    const std::string temporary = dir + "/.floor.tmp";
    const auto start = Clock::now();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    // A single write may take only part of the text, so the loop continues from the first byte not
    // yet written.
    while (fd >= 0 && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), (dir + "/floor.json").c_str());
    return ms_since(start);
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// --- scenarios

double median_of(Connection& connection, const std::string& body, int runs, bool* ok) {
    // The flag is only ever set to false here, so a caller can pass the same one to several series
    // and test it once at the end.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const std::string& answer = connection.exchange("POST", "/mcp", body);
        // The time is taken before the answer is searched for an error, so scanning a list of many
        // megabytes does not count as server time.
        times.push_back(ms_since(start));
        if (answer.empty() || answer.find("\"isError\":true") != std::string::npos) *ok = false;
    }
    return percentile(times, 0.5);
}

void scale(const std::string& orvik) {
    std::printf("\n== scale: medians over one kept-open connection (ms)\n");
    std::printf("%8s %14s %14s %14s %14s %16s %14s %12s\n", "projects", "list_projects",
                "get_project", "list_categ.", "list_editors", "update_project", "create_proj.",
                "floor write");
    // Kept outside the loop because the round with 50,000 projects divides by the list time of the
    // round with 10,000. The sizes must stay in this order.
    double list_10k = 0;
    for (int projects : {100, 1000, 10000, 50000}) {
        Server server = start_orvik(orvik, projects);
        Connection connection(52501);
        bool ok = true;
        const int runs = projects >= 50000 ? 15 : 25;
        // A project from the middle of the catalogue: with 100 projects it is number 50, whose id
        // ends in 100000000050.
        const std::string some_id =
            "3f1c2a9e-0000-4000-8000-" + std::to_string(100000000000 + projects / 2);
        const double list = median_of(connection, call("list_projects"), runs, &ok);
        const double get =
            median_of(connection, call("get_project", R"({"id":")" + some_id + R"("})"), runs, &ok);
        const double categories = median_of(connection, call("list_categories"), runs, &ok);
        const double editors = median_of(connection, call("list_editors"), runs, &ok);
        // Each write is followed by the floor: the same bytes written by
        // hand beside the file, so both see the disk in the same state.
        const std::string dir = server.home + "/config/app.orvik.launcher";
        std::vector<double> updates, creates, floors;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            const std::string& answer = connection.exchange(
                "POST", "/mcp",
                call("update_project", R"({"id":")" + some_id + R"(","description":"edit )" +
                                           std::to_string(i) + "\"}"));
            updates.push_back(ms_since(start));
            // Stricter than median_of: success must be stated in the answer, so an empty one
            // counts as a failure too.
            if (answer.find("\"isError\":false") == std::string::npos) ok = false;
            // The file is read again after each update, so the floor writes what the program has
            // just saved. Reading it happens before the floor's own clock starts.
            floors.push_back(floor_write_ms(dir, file_text(dir + "/orvik.json")));
        }
        // Every call adds a project under a new path, so the catalogue grows slightly during this
        // series, from 100 to 125 at the smallest size.
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            const std::string& answer = connection.exchange(
                "POST", "/mcp",
                call("create_project", R"({"path":"/new/)" + std::to_string(i) + "\"}"));
            creates.push_back(ms_since(start));
            if (answer.find("\"isError\":false") == std::string::npos) ok = false;
            floors.push_back(floor_write_ms(dir, file_text(dir + "/orvik.json")));
        }
        // One median over the floors of both series: 50 samples, or 30 at the largest size.
        const double floor = percentile(floors, 0.5);
        const double update = percentile(updates, 0.5);
        const double create = percentile(creates, 0.5);
        std::printf("%8d %14.2f %14.3f %14.3f %14.3f %16.2f %14.2f %12.2f%s\n", projects, list, get,
                    categories, editors, update, create, floor,
                    ok ? "" : "   (some calls failed!)");
        if (projects == 10000) {
            figures.update_vs_floor_10k.push_back(update / floor);
            figures.create_vs_floor_10k.push_back(create / floor);
            list_10k = list;
        }
        if (projects == 50000) {
            figures.update_vs_floor_50k.push_back(update / floor);
            figures.create_vs_floor_50k.push_back(create / floor);
            figures.list_50k_vs_10k.push_back(list / list_10k);
        }
        finish(server);
    }
}

void parallel(const std::string& orvik) {
    std::printf(
        "\n== parallel at 10,000 projects: 8 connections loop get_project, one loops "
        "list_projects, one asks /health (10 s)\n");
    Server server = start_orvik(orvik, 10000);
    std::atomic<bool> done{false};
    // One list per thread, created before the threads start, so each thread appends to its own
    // without a lock and the outer vector never moves.
    std::vector<std::vector<double>> get_times(8);
    std::vector<double> health_times;
    std::atomic<long> lists{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            Connection connection(52501);
            const std::string body =
                call("get_project", R"({"id":"3f1c2a9e-0000-4000-8000-)" +
                                        std::to_string(100000000000 + t * 1000 + 7) + "\"}");
            while (!done) {
                const auto start = Clock::now();
                connection.exchange("POST", "/mcp", body);
                get_times[t].push_back(ms_since(start));
            }
        });
    }
    threads.emplace_back([&] {
        Connection connection(52501);
        while (!done) {
            connection.exchange("POST", "/mcp", call("list_projects"));
            ++lists;
        }
    });
    threads.emplace_back([&] {
        Connection connection(52501);
        while (!done) {
            const auto start = Clock::now();
            connection.exchange("GET", "/health");
            health_times.push_back(ms_since(start));
            // Keeps this thread a light probe of the server's responsiveness instead of one more
            // source of load. The pause lies outside the measured time.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    done = true;
    // The threads look at done only between requests, so each finishes the one under way. Joining
    // them is also what makes their lists readable here without a lock.
    for (auto& thread : threads) thread.join();
    // The samples are pooled before the percentiles are taken, since percentiles of separate
    // threads cannot be averaged into one for the whole.
    std::vector<double> gets;
    for (const auto& times : get_times) gets.insert(gets.end(), times.begin(), times.end());
    std::printf("/health      p50 %7.3f ms   p99 %7.3f ms   (%zu answers)\n",
                percentile(health_times, 0.5), percentile(health_times, 0.99), health_times.size());
    std::printf("get_project  p50 %7.3f ms   p99 %7.3f ms   (%zu answers)\n", percentile(gets, 0.5),
                percentile(gets, 0.99), gets.size());
    std::printf("list_projects answered %ld times meanwhile\n", lists.load());
    finish(server);
}

// The heap the parsed catalogue itself takes, as this process measures it
// parsing the same file.
long catalogue_footprint_kb(int projects) {
    const std::string text = orvik::write_app_config(catalogue(projects));
    ::malloc_trim(0);
    // Read after the text has been built, so only what parsing leaves allocated falls between the
    // two readings.
    const std::size_t before = ::mallinfo2().uordblks;
    auto parsed = orvik::read_app_config(text);
    const std::size_t after = ::mallinfo2().uordblks;
    // parsed is still alive at the second reading, so its heap is included, while temporaries
    // freed during parsing are not. A failed parse gives -1.
    return parsed ? static_cast<long>((after - before) / 1024) : -1;
}

void memory(const std::string& orvik) {
    std::printf("\n== memory at 10,000 projects: 1,000 mixed calls from 16 connections\n");
    const long footprint = catalogue_footprint_kb(10000);
    long empty_idle = 0;
    {
        Server empty = start_orvik(orvik, 0);
        Connection connection(52501);
        connection.exchange("POST", "/mcp", call("list_projects"));
        std::this_thread::sleep_for(std::chrono::seconds(5));
        // The baseline is taken after one call and five idle seconds, the same treatment the full
        // catalogue gets for its first idle figure.
        empty_idle = status_kb(empty.pid, "VmRSS:");
        finish(empty);
    }
    Server server = start_orvik(orvik, 10000);
    {
        Connection connection(52501);
        connection.exchange("POST", "/mcp", call("list_projects"));
    }
    const long first = status_kb(server.pid, "VmRSS:");
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long first_idle = status_kb(server.pid, "VmRSS:");
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            Connection connection(52501);
            int i;
            // The shared counter hands each number from 0 to 999 to exactly one of the 16 threads,
            // so faster threads simply take more. With i % 5 below, each kind of call is made 200
            // times.
            while ((i = next++) < 1000) {
                const std::string id =
                    "3f1c2a9e-0000-4000-8000-" + std::to_string(100000000000 + i);
                switch (i % 5) {
                    case 0:
                        connection.exchange("POST", "/mcp", call("list_projects"));
                        break;
                    case 1:
                        connection.exchange("POST", "/mcp",
                                            call("get_project", R"({"id":")" + id + "\"}"));
                        break;
                    case 2:
                        connection.exchange(
                            "POST", "/mcp",
                            call("update_project", R"({"id":")" + id + R"(","description":"x"})"));
                        break;
                    case 3:
                        connection.exchange("POST", "/mcp", call("list_categories"));
                        break;
                    default:
                        connection.exchange("GET", "/health");
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const long after = status_kb(server.pid, "VmRSS:");
    // VmHWM is the highest resident size since the process started, so it also covers loading the
    // catalogue and the first call, not just the load.
    const long peak = status_kb(server.pid, "VmHWM:");
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long idle = status_kb(server.pid, "VmRSS:");
    std::printf(
        "RSS after the first call %ld kB, 5 s later %ld kB; after the load %ld kB (peak %ld kB); "
        "5 s after it %ld kB\n",
        first, first_idle, after, peak, idle);
    std::printf(
        "the catalogue's own footprint %ld kB; the program with an empty catalogue idles at %ld "
        "kB\n",
        footprint, empty_idle);
    // The catalogue's own footprint in the program: the program idle with
    // an empty catalogue (its code and libraries, mapped from files, are
    // most of that) and the heap the parsed catalogue takes. Memory that
    // comes back leaves the program idle at about that, the first call
    // included; against the heap alone the program's code would count.
    const long held_alone = empty_idle + footprint;
    // The larger of the two idle readings counts, so memory kept after the first call is not
    // hidden by a lower figure later.
    const long worst_idle = std::max(idle, first_idle);
    // For example, an empty program at 20,000 kB, a footprint of 10,000 kB and a worst idle of
    // 33,000 kB give 1.10.
    const double ratio = static_cast<double>(worst_idle) / static_cast<double>(held_alone);
    std::printf("idle: %ld kB anonymous, %ld kB of mapped files\n",
                status_kb(server.pid, "RssAnon:"), status_kb(server.pid, "RssFile:"));
    std::printf(
        "idle RSS / (empty program + catalogue): %.2fx; above the empty program / catalogue "
        "heap: %.2fx; idle RSS / catalogue heap alone: %.2fx\n",
        ratio, static_cast<double>(worst_idle - empty_idle) / static_cast<double>(footprint),
        static_cast<double>(worst_idle) / static_cast<double>(footprint));
    figures.idle_vs_footprint.push_back(ratio);
    finish(server);
}

void start(const std::string& orvik, const std::string& hello) {
    std::printf("\n== start: exec to the first /health answer (median of 15)\n");
    std::vector<double> orvik_times, hello_times;
    for (int i = 0; i < 15; ++i) {
        const std::string home = make_home(0);
        // The clock starts after the home has been written, so preparing it is not counted, but
        // starting the process is.
        auto started = Clock::now();
        const pid_t pid = spawn({orvik, "--headless"}, home);
        orvik_times.push_back(wait_for_answer(52501, "GET", "/health", started));
        stop(pid);
        std::filesystem::remove_all(home);
        // The two programs take turns within each pass, so a change in the machine's load affects
        // both medians alike.
        started = Clock::now();
        const pid_t bare = spawn({hello, "52600"}, "");
        hello_times.push_back(wait_for_answer(52600, "POST", "/mcp", started, "{}"));
        stop(bare);
    }
    const double orvik_median = percentile(orvik_times, 0.5);
    const double hello_median = percentile(hello_times, 0.5);
    figures.start_vs_bare.push_back(orvik_median / hello_median);
    std::printf("orvik --headless %.2f ms, bare endpoint %.2f ms: %.2fx\n", orvik_median,
                hello_median, orvik_median / hello_median);
    // The flags that only print: exec to exit (bar 5 ms).
    for (const char* flag : {"--version", "--help"}) {
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            const auto started = Clock::now();
            const pid_t pid = spawn({orvik, flag}, "");
            ::waitpid(pid, nullptr, 0);
            times.push_back(ms_since(started));
        }
        const double median = percentile(times, 0.5);
        (std::string(flag) == "--version" ? figures.version_ms : figures.help_ms).push_back(median);
        std::printf("orvik %s: %.2f ms to exit\n", flag, median);
    }

    Server server = start_orvik(orvik, 0);
    {
        Connection connection(52501);
        connection.exchange("POST", "/mcp", call("list_projects"));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::ifstream maps("/proc/" + std::to_string(server.pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    // The map names the files loaded into the process, so a GUI library shows up here whether it
    // was linked or loaded while running.
    const bool gui = text.str().find("libgtk") != std::string::npos ||
                     text.str().find("webkit") != std::string::npos;
    std::printf("idle PSS %ld kB, RSS %ld kB; GTK or WebKit mapped: %s\n", pss_kb(server.pid),
                status_kb(server.pid, "VmRSS:"), gui ? "YES" : "no");
    finish(server);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ORVIK HELLO_SERVER [scale|parallel|memory|start]...\n",
                     argv[0]);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    const std::string orvik = argv[1];
    const std::string hello = argv[2];
    std::vector<std::string> chosen(argv + 3, argv + argc);
    // "rounds=N" runs the chosen scenarios N times one after the other, so
    // every figure is measured interleaved with the others, and ends with
    // each ratio's spread.
    int rounds = 1;
    // The predicate also stores the count while it removes the word, leaving only scenario names
    // in the list. Text that is no number reads as 0 and is raised to 1; if the word occurs twice,
    // the last one wins.
    std::erase_if(chosen, [&](const std::string& word) {
        if (word.rfind("rounds=", 0) != 0) return false;
        rounds = std::max(1, std::atoi(word.c_str() + 7));
        return true;
    });
    // Tested after the removal above, so giving only "rounds=3" still runs all four scenarios.
    if (chosen.empty()) chosen = {"start", "scale", "parallel", "memory"};
    for (int round = 1; round <= rounds; ++round) {
        if (rounds > 1) std::printf("\n######## round %d of %d\n", round, rounds);
        // Scenarios run in the order given, and one named twice runs twice. A word that matches
        // none is passed over silently.
        for (const auto& scenario : chosen) {
            if (scenario == "scale") scale(orvik);
            if (scenario == "parallel") parallel(orvik);
            if (scenario == "memory") memory(orvik);
            if (scenario == "start") start(orvik, hello);
            // Output to a pipe or a file is buffered in blocks; flushing shows the results of each
            // scenario as soon as it ends.
            std::fflush(stdout);
        }
    }
    std::printf("\n== ratios against their reference\n");
    print_spread("update_project 10k / floor write", figures.update_vs_floor_10k, "1.3x");
    print_spread("create_project 10k / floor write", figures.create_vs_floor_10k, "1.3x");
    print_spread("update_project 50k / floor write", figures.update_vs_floor_50k, "1.3x");
    print_spread("create_project 50k / floor write", figures.create_vs_floor_50k, "1.3x");
    print_spread("list_projects 50k / 10k", figures.list_50k_vs_10k, "5.5x");
    print_spread("idle RSS / catalogue in the program", figures.idle_vs_footprint, "1.3x");
    print_spread("headless start / bare server", figures.start_vs_bare, "1.3x");
    for (const auto& [name, values] : {std::pair{"orvik --version, ms", &figures.version_ms},
                                       std::pair{"orvik --help, ms", &figures.help_ms}}) {
        if (values->empty()) continue;
        std::vector<double> sorted = *values;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-34s median %6.2f   min %6.2f   max %6.2f   (%zu runs; bar 5 ms)\n", name,
                    percentile(sorted, 0.5), sorted.front(), sorted.back(), sorted.size());
    }
    return 0;
}
