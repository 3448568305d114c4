/*
 * Checks how the MCP server answers HTTP, without opening a socket: a request is built as a plain
 * value, given to handle_request, and the status, headers and body that come back are compared.
 * Sessions live in an McpSessions table that the caller passes in, so consecutive calls see each
 * other's sessions only when they share one. The other tests call the pieces directly: the session
 * table, the check of the Host value, the decision whether a request can be answered without
 * tools, and the status record.
 */
#include <gtest/gtest.h>

#include "mcp/http.hpp"
#include "mcp/mcp_server.hpp"
#include "test_support.hpp"

namespace orvik::mcp {
namespace {

using nlohmann::json;

// One request with the answer it must get. A null content_type means that only the status and the
// headers on every answer are compared, so body is left empty there. Bodies are compared as text,
// and nlohmann::json writes its keys in alphabetical order, which is why "error" stands before
// "id" and "jsonrpc".
struct Case {
    const char* name;
    HttpRequest request;
    int status;
    std::string body;  // exact body
    const char* content_type;
};

// After Content-Type, on every answer: a page of an allowed origin may end
// its session with DELETE, send and read the session's id.
const std::vector<std::pair<std::string, std::string>> kCorsHeaders = {
    {"Access-Control-Allow-Origin", "http://localhost"},
    {"Access-Control-Allow-Methods", "POST, GET, DELETE, OPTIONS"},
    {"Access-Control-Allow-Headers", "Content-Type, Accept, MCP-Protocol-Version, Mcp-Session-Id"},
    {"Access-Control-Expose-Headers", "Mcp-Session-Id"},
};

// Cases that break two rules at once pin the order of the checks. Another user's process is
// refused first, even for a preflight. A preflight is answered next, whatever its origin, host or
// body size. Then a foreign origin or host gives 403, then a body over the limit 413, and only
// after that does the route count: PUT /elsewhere with a body too large is 413, not 404.
TEST(McpHttp, RequestsAreAnsweredByMethodTargetAndOrigin) {
    testing::TempConfigHome home;
    const AppHandle app = default_app_handle();
    // Both 403 bodies carry no id member at all, while the 413 body and the 400 bodies below have
    // "id":null.
    const std::string forbidden =
        R"({"error":{"code":-32000,"message":"Forbidden origin"},"jsonrpc":"2.0"})";
    const std::string not_found = R"({"error":"Not found"})";
    const std::string foreign_user =
        R"({"error":{"code":-32000,"message":"Forbidden user: only processes of the user running Orvik may connect"},"jsonrpc":"2.0"})";
    // The limit is 4 * 1024 * 1024 bytes. The cases expecting this text send an empty body and set
    // a flag of the request instead, so no body of that size is built.
    const std::string too_large =
        R"({"error":{"code":-32600,"message":"Request body too large: the limit is 4194304 bytes"},"id":null,"jsonrpc":"2.0"})";
    // Well formed, so the cases that send it alone and expect 403 or 404 are refused for their
    // origin, host or route and not for their body.
    const std::string initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
    const std::vector<Case> cases = {
        {"preflight anywhere",
         {"OPTIONS", "/anything", {{"Origin", "https://evil.example"}}, ""},
         204,
         "",
         "text/plain"},
        {"notification",
         {"POST", "/mcp", {}, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"},
         202,
         "",
         "text/plain"},
        {"a response of the client",
         {"POST", "/mcp", {}, R"({"jsonrpc":"2.0","id":1,"result":{}})"},
         202,
         "",
         "text/plain"},
        {"empty batch",
         {"POST", "/mcp", {}, "[]"},
         400,
         R"({"error":{"code":-32600,"message":"Invalid Request: an empty batch"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        // Without a revision named, 2025-03-26 is assumed, which has batches.
        {"batch of requests",
         {"POST", "/mcp", {}, "[" + initialize + R"(,{"jsonrpc":"2.0","id":2,"method":"ping"}])"},
         200,
         R"([{"error":{"code":-32600,"message":"Invalid Request: initialize must not be part of a batch"},"id":1,"jsonrpc":"2.0"},{"id":2,"jsonrpc":"2.0","result":{}}])",
         "application/json"},
        {"batch in a revision without batches",
         {"POST",
          "/mcp",
          {{"MCP-Protocol-Version", "2025-06-18"}},
          R"([{"jsonrpc":"2.0","id":2,"method":"ping"}])"},
         400,
         R"({"error":{"code":-32600,"message":"Invalid Request: batches are not part of MCP revision 2025-06-18"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"a revision not spoken",
         {"POST",
          "/mcp",
          {{"mcp-protocol-version", "2099-01-01"}},
          R"({"jsonrpc":"2.0","id":2,"method":"ping"})"},
         400,
         R"({"error":{"code":-32000,"message":"Bad Request: unsupported MCP-Protocol-Version 2099-01-01; this server speaks 2025-06-18, 2025-03-26, 2024-11-05"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"scalar body",
         {"POST", "/mcp", {}, "5"},
         400,
         R"({"error":{"code":-32600,"message":"Invalid Request: a JSON-RPC message must be an object"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"null id answered",
         {"POST", "/mcp", {}, R"({"jsonrpc":"2.0","id":null,"method":"prompts/list"})"},
         200,
         R"({"error":{"code":-32601,"message":"Method not found"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"no jsonrpc member",
         {"POST", "/mcp", {}, R"({"id":null,"method":"prompts/list"})"},
         400,
         R"({"error":{"code":-32600,"message":"Invalid Request: jsonrpc must be \"2.0\""},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"an unknown session",
         {"POST",
          "/mcp",
          {{"Mcp-Session-Id", "0123456789abcdef0123456789abcdef"}},
          R"({"jsonrpc":"2.0","id":2,"method":"ping"})"},
         404,
         R"({"error":{"code":-32001,"message":"Session not found"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"ending a session without naming it",
         {"DELETE", "/mcp", {}, ""},
         400,
         R"({"error":{"code":-32000,"message":"Bad Request: Mcp-Session-Id header is required"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"ping answered with an empty result",
         {"POST", "/mcp", {}, R"({"jsonrpc":"2.0","id":42,"method":"ping"})"},
         200,
         R"({"id":42,"jsonrpc":"2.0","result":{}})",
         "application/json"},
        {"cut body",
         {"POST", "/mcp", {}, "{"},
         400,
         R"({"error":{"code":-32700,"message":"EOF while parsing an object at line 1 column 1"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"not json",
         {"POST", "/mcp", {}, "hello"},
         400,
         R"({"error":{"code":-32700,"message":"expected value at line 1 column 1"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"not utf8",
         {"POST", "/mcp", {}, "{\"id\":\"\xff\"}"},
         400,
         R"({"error":{"code":-32700,"message":"stream did not contain valid UTF-8"},"id":null,"jsonrpc":"2.0"})",
         "application/json"},
        {"sse refused",
         {"GET", "/mcp", {}, ""},
         405,
         R"({"error":"SSE is not implemented"})",
         "application/json"},
        {"health",
         {"GET", "/health", {}, ""},
         200,
         R"({"address":"localhost:52502","available":true,"name":"ORVIK MCP","url":"http://127.0.0.1:52502/mcp"})",
         "application/json"},
        {"root",
         {"GET", "/", {}, ""},
         200,
         R"({"available":true,"configJson":{"mcpServers":{"orvik":{"type":"streamable-http","url":"http://127.0.0.1:52502/mcp"}}},"name":"ORVIK MCP","url":"http://127.0.0.1:52502/mcp"})",
         "application/json"},
        {"query string", {"GET", "/mcp?x=1", {}, ""}, 404, not_found, "application/json"},
        {"final slash", {"POST", "/mcp/", {}, initialize}, 404, not_found, "application/json"},
        {"post on root", {"POST", "/", {}, initialize}, 404, not_found, "application/json"},
        {"head", {"HEAD", "/health", {}, ""}, 404, not_found, "application/json"},
        {"put", {"PUT", "/mcp", {}, initialize}, 404, not_found, "application/json"},
        {"origin localhost with port",
         {"GET", "/health", {{"Origin", "http://localhost:3000"}}, ""},
         200,
         "",
         nullptr},
        {"origin loopback with port",
         {"GET", "/health", {{"origin", "http://127.0.0.1:52501"}}, ""},
         200,
         "",
         nullptr},
        {"origin of the window",
         {"GET", "/health", {{"Origin", "orvik://localhost"}}, ""},
         200,
         "",
         nullptr},
        {"origin https",
         {"GET", "/health", {{"ORIGIN", "https://localhost"}}, ""},
         200,
         "",
         nullptr},
        {"origin longer host",
         {"GET", "/health", {{"Origin", "http://localhost.evil.example"}}, ""},
         403,
         forbidden,
         "application/json"},
        {"origin null",
         {"POST", "/mcp", {{"Origin", "null"}}, initialize},
         403,
         forbidden,
         "application/json"},
        {"origin other case",
         {"GET", "/health", {{"Origin", "HTTP://LOCALHOST"}}, ""},
         403,
         forbidden,
         "application/json"},
        {"origin port not a number",
         {"GET", "/health", {{"Origin", "http://localhost:80x"}}, ""},
         403,
         forbidden,
         "application/json"},
        // One page sends one Origin: a second one makes the request foreign,
        // whichever comes first and even when both are allowed.
        {"allowed origin then a foreign one",
         {"GET", "/health", {{"Origin", "http://localhost"}, {"Origin", "null"}}, ""},
         403,
         forbidden,
         "application/json"},
        {"foreign origin then an allowed one",
         {"GET", "/health", {{"Origin", "null"}, {"Origin", "http://localhost"}}, ""},
         403,
         forbidden,
         "application/json"},
        {"two allowed origins",
         {"POST",
          "/mcp",
          {{"Origin", "http://localhost"}, {"origin", "http://localhost"}},
          initialize},
         403,
         forbidden,
         "application/json"},
        {"foreign host",
         {"GET", "/health", {{"Host", "evil.example"}}, ""},
         403,
         forbidden,
         "application/json"},
        {"foreign host with an allowed origin",
         {"POST",
          "/mcp",
          {{"Origin", "http://localhost"}, {"Host", "evil.example:52501"}},
          initialize},
         403,
         forbidden,
         "application/json"},
        {"a second host that is foreign",
         {"GET", "/health", {{"Host", "127.0.0.1:52502"}, {"host", "evil.example"}}, ""},
         403,
         forbidden,
         "application/json"},
        {"loopback host with port",
         {"GET", "/health", {{"Host", "127.0.0.1:52502"}}, ""},
         200,
         "",
         nullptr},
        {"preflight from a foreign host",
         {"OPTIONS", "/mcp", {{"Host", "evil.example"}}, ""},
         204,
         "",
         "text/plain"},
        {"another user's process",
         {"GET", "/health", {{"Host", "127.0.0.1:52502"}}, "", false},
         403,
         foreign_user,
         "application/json"},
        {"another user's preflight",
         {"OPTIONS", "/mcp", {}, "", false},
         403,
         foreign_user,
         "application/json"},
        {"body over the limit",
         {"POST", "/mcp", {{"Host", "localhost:52502"}}, "", true, true},
         413,
         too_large,
         "application/json"},
        {"body over the limit on another route",
         {"PUT", "/elsewhere", {}, "", true, true},
         413,
         too_large,
         "application/json"},
        {"body over the limit from a foreign origin",
         {"POST", "/mcp", {{"Origin", "null"}}, "", true, true},
         403,
         forbidden,
         "application/json"},
        {"preflight with a body over the limit",
         {"OPTIONS", "/mcp", {}, "", true, true},
         204,
         "",
         "text/plain"},
    };
    for (const auto& c : cases) {
        // Names the case in each failure below, since the comparisons themselves do not print it.
        SCOPED_TRACE(c.name);
        // The port given here must come back in the addresses of the /health and / answers, which
        // is why their expected bodies say 52502.
        const HttpResponse answer = handle_request(c.request, app, 52502);
        EXPECT_EQ(answer.status, c.status);
        if (c.content_type) {
            EXPECT_EQ(answer.body, c.body);
            EXPECT_EQ(answer.header("Content-Type"), c.content_type);
        }
        // GET /mcp also says which methods there are.
        const bool allow = c.status == 405;
        // Five headers, or six with Allow, so an extra one on any answer fails too. This has to be
        // an ASSERT: the reads by index below would run past the end of a shorter list.
        ASSERT_EQ(answer.headers.size(), kCorsHeaders.size() + 1 + (allow ? 1 : 0));
        EXPECT_EQ(answer.headers[0].first, "Content-Type");
        // Shifted by one because Content-Type holds index 0: the first CORS header is at 1 and the
        // fourth at 4.
        for (std::size_t i = 0; i < kCorsHeaders.size(); ++i) {
            EXPECT_EQ(answer.headers[i + 1], kCorsHeaders[i]);
        }
        // Allow speaks for /mcp alone and so leaves out GET, which the CORS list, the same on
        // every route, does name.
        if (allow) {
            EXPECT_EQ(answer.header("Allow"), "POST, DELETE, OPTIONS");
        }
    }
}

// initialize opens a session; requests naming it speak the revision agreed
// then, DELETE ends it, and an ended or unknown one is 404. Requests that
// name no session are served as before.
TEST(McpHttp, SessionsBeginAtInitializeAndEndWithDelete) {
    testing::TempConfigHome home;
    const AppHandle app = default_app_handle();
    // One table for the whole test, shared by the lambda and the direct DELETE calls. With a table
    // for each call, the id from initialize would be unknown to the next request.
    McpSessions sessions;
    const auto post = [&](const std::string& body,
                          std::vector<std::pair<std::string, std::string>> headers = {}) {
        return handle_request({"POST", "/mcp", std::move(headers), body}, app, 52501, sessions);
    };
    // Sent below without an MCP-Protocol-Version header. A request that names neither revision nor
    // session is taken as 2025-03-26 and may batch, so the 400 for the other two revisions can
    // only come from the session.
    const std::string batch = R"([{"jsonrpc":"2.0","id":7,"method":"ping"}])";
    for (const char* revision : {"2025-06-18", "2025-03-26", "2024-11-05"}) {
        SCOPED_TRACE(revision);
        // The first piece is made a std::string because two character pointers cannot be added.
        // For the first revision the body ends in "params":{"protocolVersion":"2025-06-18"}}.
        const HttpResponse opened = post(
            std::string(
                R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")") +
            revision + R"("}})");
        // The steps below need the id from this answer, so a failed initialize ends the test here.
        ASSERT_EQ(opened.status, 200);
        EXPECT_EQ(json::parse(opened.body)["result"]["protocolVersion"], revision);
        const std::string id = opened.header("Mcp-Session-Id");
        // 32 hexadecimal digits are 128 bits. An ASSERT again, since requests sent with an empty
        // or malformed id would say nothing about sessions.
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);

        const HttpResponse listed =
            post(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", {{"Mcp-Session-Id", id}});
        EXPECT_EQ(listed.status, 200);
        // The id is handed out by initialize alone; later answers within the session do not repeat
        // it.
        EXPECT_EQ(listed.header("Mcp-Session-Id"), "");
        EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                       {{"mcp-session-id", id}})
                      .status,
                  202);
        // The session's revision decides about batches.
        EXPECT_EQ(post(batch, {{"Mcp-Session-Id", id}}).status,
                  std::string(revision) == "2025-03-26" ? 200 : 400);

        const HttpResponse ended =
            handle_request({"DELETE", "/mcp", {{"Mcp-Session-Id", id}}, ""}, app, 52501, sessions);
        EXPECT_EQ(ended.status, 204);
        EXPECT_EQ(ended.body, "");
        // An id that has ended is refused and not treated like a missing one: the same ping
        // without a session header gets 200 at the end of this test.
        EXPECT_EQ(
            post(R"({"jsonrpc":"2.0","id":3,"method":"ping"})", {{"Mcp-Session-Id", id}}).status,
            404);
        // Ending a session twice is an error for the client: 204 the first time, 404 the second.
        EXPECT_EQ(
            handle_request({"DELETE", "/mcp", {{"Mcp-Session-Id", id}}, ""}, app, 52501, sessions)
                .status,
            404);
    }
    // Each of the three sessions was removed by its DELETE, and none of the refused requests
    // opened a new one.
    EXPECT_EQ(sessions.size(), 0u);
    // Without a session, as before.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":4,"method":"ping"})").status, 200);
}

// With room for two, a and b fill the table. Asking for a's revision counts as a use, which leaves
// b as the one unused longest, so opening c drops b and keeps a. If the table went by age alone, a
// would be dropped instead.
TEST(McpSessionTable, TheSessionUnusedLongestMakesRoom) {
    McpSessions sessions(2);
    const std::string a = sessions.open("2025-06-18");
    const std::string b = sessions.open("2025-03-26");
    EXPECT_NE(a, b);
    EXPECT_EQ(sessions.revision_of(a), "2025-06-18");  // a used after b
    const std::string c = sessions.open("2024-11-05");
    EXPECT_EQ(sessions.size(), 2u);
    // A session that was dropped gives an empty optional, so a caller must check before using the
    // revision.
    EXPECT_FALSE(sessions.revision_of(b).has_value());
    EXPECT_EQ(sessions.revision_of(a), "2025-06-18");
    EXPECT_EQ(sessions.revision_of(c), "2024-11-05");
    // The result tells whether the session was still there, the same difference that DELETE shows
    // as 204 and 404.
    EXPECT_TRUE(sessions.close(c));
    EXPECT_FALSE(sessions.close(c));
}

TEST(McpHttp, HostsNamingTheLoopbackAreAllowed) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"localhost", true},
        {"localhost:52501", true},
        {"LocalHost:1", true},
        {"127.0.0.1", true},
        {"127.0.0.1:52502", true},
        {"[::1]", true},
        {"[::1]:52501", true},
        {"[0:0:0:0:0:0:0:1]:80", true},
        {"", false},
        {"evil.example", false},
        {"localhost.evil.example", false},
        {"127.0.0.1.nip.io", false},
        {"localhost.", false},
        {"127.0.0.2", false},
        {"0.0.0.0:52501", false},
        {"localhost:", false},
        {"localhost:80x", false},
        {"localhost:-1", false},
        {"[::1]x", false},
        {"[::1", false},
        {"[::2]:52501", false},
        {"[::ffff:127.0.0.1]", false},
        {"user@localhost", false},
    };
    for (const auto& [host, allowed] : cases) {
        EXPECT_EQ(is_loopback_host(host), allowed) << host;
    }
}

// Such requests are answered on the server's loop thread: a tool call
// there would hold up every connection.
TEST(McpHttp, OnlyRequestsThatCannotCallAToolCountAsAnsweredWithoutTools) {
    const std::string call =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_projects"}})";
    // A without_tools of false does not say that a tool will run, only that the request must not
    // be answered on the loop thread.
    struct Routing {
        const char* name;
        HttpRequest request;
        bool without_tools;
    };
    const std::vector<Routing> cases = {
        {"tools/list",
         {"POST", "/mcp", {}, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"},
         true},
        {"initialize", {"POST", "/mcp", {}, R"({"id":1,"method":"initialize","params":{}})"}, true},
        {"health", {"GET", "/health", {}, ""}, true},
        {"other route with a call in it", {"POST", "/", {}, call}, true},
        {"tools/call", {"POST", "/mcp", {}, call}, false},
        {"the name anywhere", {"POST", "/mcp", {}, R"({"id":1,"x":"tools/call"})"}, false},
        {"escaped slash", {"POST", "/mcp", {}, R"({"id":1,"method":"tools\/call"})"}, false},
        {"unicode escape", {"POST", "/mcp", {}, R"({"id":1,"method":"\u0074ools/call"})"}, false},
        {"large body",
         {"POST", "/mcp", {}, R"({"id":1,"x":")" + std::string(20000, 'a') + R"("})"},
         false},
        {"refused peer", {"POST", "/mcp", {}, call, false}, true},
        {"body left unread", {"POST", "/mcp", {}, "", true, true}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answers_without_tools(c.request), c.without_tools) << c.name;
    }
}

TEST(McpHttp, RequestWithIdIsAnsweredThroughJsonRpc) {
    testing::TempConfigHome home;
    const HttpResponse answer = handle_request(
        {"POST", "/mcp", {}, R"({"jsonrpc":"2.0","id":"abc","method":"tools/list"})"},
        default_app_handle(), 52501);
    ASSERT_EQ(answer.status, 200);
    const json body = json::parse(answer.body);
    // A JSON-RPC id may be a string, and it must come back with its type and value unchanged.
    EXPECT_EQ(body["id"], "abc");
    // The exact number of tools offered, so adding or removing one means changing it here.
    EXPECT_EQ(body["result"]["tools"].size(), 15u);
}

TEST(McpHttp, DeeplyNestedBodyIsRefusedInsteadOfOverflowing) {
    testing::TempConfigHome home;
    // The body has 6 + 200000 + 1 = 200007 bytes, far below the size limit, so it reaches the
    // parser and is refused for its depth alone.
    const std::string body =
        R"({"id":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const HttpResponse answer =
        handle_request({"POST", "/mcp", {}, body}, default_app_handle(), 52501);
    EXPECT_EQ(answer.status, 400);
    // The column follows from the depth limit. {"id": takes 6 columns and its brace is the first
    // level, so the bracket at column 133 is the 127th and opens level 128, where the parser gives
    // up.
    EXPECT_EQ(json::parse(answer.body)["error"]["message"],
              "recursion limit exceeded at line 1 column 133");
}

// Follows the record through three states: the defaults before a server runs, a stored status read
// back, and the answer when the lock counts as poisoned.
TEST(McpStatusRecord, DefaultsConfigAndPoisonedLock) {
    const McpStatus status = default_mcp_status();
    EXPECT_EQ(status.name, "ORVIK MCP");
    EXPECT_FALSE(status.available);
    EXPECT_EQ(status.address, "localhost:52501");
    EXPECT_EQ(status.url, "http://127.0.0.1:52501/mcp");
    EXPECT_EQ(status.config_json, mcp_config_json(52501));
    EXPECT_FALSE(status.error.has_value());
    // Compared as text with another port than the default, which shows that the port argument
    // reaches the url.
    EXPECT_EQ(
        mcp_config_json(52502).dump(),
        R"({"mcpServers":{"orvik":{"type":"streamable-http","url":"http://127.0.0.1:52502/mcp"}}})");

    auto state = make_mcp_state();
    // Stored as available on purpose: the false expected after the poisoning then cannot come from
    // this record.
    McpStatus serving = default_mcp_status();
    serving.available = true;
    set_status(*state, serving);
    EXPECT_TRUE(get_mcp_status(*state).available);

    // Set by hand to stand in for a failed lock. From then on get_mcp_status returns a record with
    // an error text instead of the stored one, and callers still get an address to show.
    state->poisoned = true;
    const McpStatus failed = get_mcp_status(*state);
    EXPECT_FALSE(failed.available);
    // An empty optional compares unequal to any text, so a missing error fails here without being
    // dereferenced.
    EXPECT_EQ(failed.error, "MCP status lock failed");
    EXPECT_EQ(failed.address, "localhost:52501");
}

}  // namespace
}  // namespace orvik::mcp
