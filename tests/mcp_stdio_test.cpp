// MCP over standard input and output, in process: lines in through one pipe,
// answers out through another.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "mcp/stdio_server.hpp"
#include "test_support.hpp"

namespace orvik::mcp {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// serve_stdio on its own thread between two pipes.
class StdioPipes {
public:
    // `server_flags` are set on the server's ends, as a client's own would be.
    explicit StdioPipes(StdioLimits limits = default_stdio_limits(), int server_flags = 0) {
        EXPECT_EQ(::pipe2(in_, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out_, O_CLOEXEC), 0);
        if (server_flags != 0) {
            EXPECT_EQ(::fcntl(in_[0], F_SETFL, server_flags), 0);
            EXPECT_EQ(::fcntl(out_[1], F_SETFL, server_flags), 0);
            // A small output fills at once.
            EXPECT_GT(::fcntl(out_[1], F_SETPIPE_SZ, 4096), 0);
        }
        thread_ = std::thread([this, limits] {
            serve_stdio(in_[0], out_[1], default_app_handle(), limits, &control_);
            ::close(out_[1]);
            out_[1] = -1;
        });
    }
    ~StdioPipes() {
        end_input();
        drain();
        thread_.join();
        ::close(in_[0]);
        ::close(out_[0]);
    }

    void send(const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::write(in_[1], text.data() + sent, text.size() - sent);
            ASSERT_GT(n, 0);
            sent += static_cast<std::size_t>(n);
        }
    }
    void end_input() {
        if (in_[1] >= 0) ::close(in_[1]);
        in_[1] = -1;
    }
    StdioOutput& control() { return control_; }

    // Everything written until the server ends its output.
    std::string drain() {
        char buffer[65536];
        while (true) {
            pollfd ready{out_[0], POLLIN, 0};
            if (::poll(&ready, 1, 10'000) <= 0) break;
            const ssize_t n = ::read(out_[0], buffer, sizeof buffer);
            if (n <= 0) break;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return output_;
    }

    // Lines written so far, waiting up to `wait` for at least `count`.
    std::vector<std::string> lines(std::size_t count, std::chrono::milliseconds wait = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (split().size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out_[0], POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(out_[0], buffer, sizeof buffer);
            if (n <= 0) break;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return split();
    }

private:
    std::vector<std::string> split() const {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t at; (at = output_.find('\n', from)) != std::string::npos; from = at + 1) {
            out.push_back(output_.substr(from, at - from));
        }
        return out;
    }

    int in_[2] = {-1, -1};
    int out_[2] = {-1, -1};
    StdioOutput control_;
    std::thread thread_;
    std::string output_;
};

// Answers by id, each line one JSON-RPC message and nothing else.
std::map<std::string, json> by_id(const std::string& output) {
    std::map<std::string, json> answers;
    std::size_t from = 0;
    for (std::size_t at; (at = output.find('\n', from)) != std::string::npos; from = at + 1) {
        const json answer = json::parse(output.substr(from, at - from));
        for (const json& one : answer.is_array() ? answer : json::array({answer})) {
            answers[one["id"].dump()] = one;
        }
    }
    EXPECT_TRUE(output.empty() || output.back() == '\n');
    return answers;
}

TEST(McpStdio, EveryLineReadIsAnsweredBeforeTheOutputEnds) {
    testing::TempConfigHome home;
    StdioPipes pipes;
    pipes.send(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"
        "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n\n   \n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"create_category","arguments":{"name":"A"}}})"
        "\r\n");
    // Requests in flight are answered side by side: the list waits for the
    // write's answer, as a client that wants to see it does.
    ASSERT_EQ(pipes.lines(2).size(), 2u);
    pipes.send(
        R"([{"jsonrpc":"2.0","id":3,"method":"ping"},{"jsonrpc":"2.0","id":4,"method":"ping"}])"
        "\n"
        R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"list_categories"}})");
    pipes.end_input();
    const std::string output = pipes.drain();
    auto answers = by_id(output);
    EXPECT_EQ(answers.size(), 5u) << output;
    // The batch (allowed in 2025-03-26) came back as one line.
    std::size_t batch_line = output.find("[{\"id\":3");
    EXPECT_NE(batch_line, std::string::npos) << output;
    EXPECT_EQ(answers["1"]["result"]["protocolVersion"], "2025-03-26");
    EXPECT_EQ(answers["2"]["result"]["isError"], false);
    // The last line came without its line break and was still answered.
    EXPECT_EQ(answers["5"]["result"]["structuredContent"]["categories"].size(), 3u);
}

// Some clients hand over pipes left non-blocking. An empty input then is not
// its end, and a full output is not a client gone.
TEST(McpStdio, NonBlockingPipesAreWaitedOnNotTakenForClosed) {
    testing::TempConfigHome home;
    StdioPipes pipes(default_stdio_limits(), O_NONBLOCK);
    // The server finds nothing to read before the first line comes.
    std::this_thread::sleep_for(200ms);
    pipes.send(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"
        "\n");
    ASSERT_EQ(pipes.lines(1).size(), 1u);
    // The list of tools is larger than the output holds; it is read only later.
    pipes.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
               "\n");
    std::this_thread::sleep_for(300ms);
    pipes.send(R"({"jsonrpc":"2.0","id":3,"method":"ping"})"
               "\n");
    pipes.end_input();
    const std::string output = pipes.drain();
    auto answers = by_id(output);
    ASSERT_EQ(answers.size(), 3u) << output;
    EXPECT_GT(answers["2"].dump().size(), 4096u);
    EXPECT_GT(answers["2"]["result"]["tools"].size(), 5u);
    EXPECT_TRUE(answers["3"].contains("result"));
}

TEST(McpStdio, AnOverlongLineIsRefusedAndTheNextOnesAreAnswered) {
    testing::TempConfigHome home;
    StdioLimits limits = default_stdio_limits();
    limits.max_message = 1000;
    StdioPipes pipes(limits);
    pipes.send(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"_meta":{"pad":")" +
               std::string(5000, 'x') + "\"}}}\n" + R"({"jsonrpc":"2.0","id":2,"method":"ping"})" +
               "\n");
    pipes.end_input();
    const std::string output = pipes.drain();
    auto answers = by_id(output);
    ASSERT_EQ(answers.size(), 2u) << output;
    EXPECT_EQ(answers["null"]["error"]["code"], -32600);
    EXPECT_EQ(answers["null"]["error"]["message"],
              "Request body too large: the limit is 1000 bytes");
    EXPECT_EQ(answers["2"]["result"], json::object());
}

// Before an initialize there is no agreed revision; after one, the revision
// agreed decides whether a batch is taken.
TEST(McpStdio, BatchesFollowTheRevisionAgreed) {
    testing::TempConfigHome home;
    StdioPipes pipes;
    pipes.send(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
        "\n");
    ASSERT_EQ(pipes.lines(1).size(), 1u);
    pipes.send(R"([{"jsonrpc":"2.0","id":3,"method":"ping"}])"
               "\n");
    const auto lines = pipes.lines(2);
    ASSERT_EQ(lines.size(), 2u);
    const json refused = json::parse(lines[1]);
    EXPECT_EQ(refused["error"]["code"], -32600);
    EXPECT_EQ(refused["error"]["message"],
              "Invalid Request: batches are not part of MCP revision 2025-06-18");
}

// A stopped output takes no more lines, while what was read is still taken
// in and the server ends at the end of its input.
TEST(McpStdio, AClosedOutputWritesNothingMore) {
    testing::TempConfigHome home;
    StdioPipes pipes;
    pipes.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
               "\n");
    ASSERT_EQ(pipes.lines(1).size(), 1u);
    EXPECT_TRUE(pipes.control().close(100ms));
    EXPECT_TRUE(pipes.control().closed());
    pipes.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
               "\n");
    pipes.end_input();
    const std::string output = pipes.drain();
    EXPECT_EQ(output, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

}  // namespace
}  // namespace orvik::mcp
