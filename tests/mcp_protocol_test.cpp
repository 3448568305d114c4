// MCP messages as both transports carry them: what is a request, which
// revision allows batches, ids echoed as written, limits on a message's tree.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mcp/json_rpc.hpp"
#include "mcp/protocol.hpp"
#include "test_support.hpp"

namespace orvik::mcp {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture for each test, so home_ lives for one test only, and no answer
// can depend on what an earlier test stored.
class McpMessages : public ::testing::Test {
protected:
    // The revision passed here stands for the one the client agreed to. The default, 2025-06-18,
    // has no batches, so a test that wants a batch answered must pass "2025-03-26" itself.
    MessageAnswer answer(const std::string& text, std::string_view revision = "2025-06-18") {
        return answer_message(text, revision, default_app_handle(),
                              std::chrono::steady_clock::now());
    }
    testing::TempConfigHome home_;
};

// Negotiation takes the client's revision when it is one of the three.
TEST(McpRevisions, TheThreeRevisionsAreSpokenAndOnlyTheMiddleOneHasBatches) {
    struct Case {
        json asked;
        const char* agreed;
        bool batches;
    };
    // A revision outside the three, whether newer (2025-11-25) or older (2024-10-07), gets
    // 2025-06-18, the newest of them, rather than its nearest neighbour. A null, which names no
    // revision at all, gets the same.
    const std::vector<Case> cases = {
        {"2025-06-18", "2025-06-18", false}, {"2025-03-26", "2025-03-26", true},
        {"2024-11-05", "2024-11-05", false}, {"2025-11-25", "2025-06-18", false},
        {"2024-10-07", "2025-06-18", false}, {nullptr, "2025-06-18", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.dump());
        // The negotiated text, not the one asked for, goes on to the two checks below. So
        // 2025-11-25 becomes 2025-06-18, which must be supported and must not allow batches.
        const std::string agreed = negotiate_revision(c.asked);
        EXPECT_EQ(agreed, c.agreed);
        EXPECT_TRUE(is_supported_revision(agreed));
        EXPECT_EQ(revision_allows_batches(agreed), c.batches);
    }
    // The loop only asks about agreed revisions, which must all be supported. Without this line, a
    // check that said yes to everything would pass.
    EXPECT_FALSE(is_supported_revision("2025-11-25"));
}

// What is not a request object is answered with JSON-RPC's own errors and
// marked refused (HTTP answers 400); the id comes back when it can be read.
TEST_F(McpMessages, WhatIsNotARequestGetsItsErrorCode) {
    struct Case {
        const char* name;
        std::string text;
        int code;
        std::string id_text;
    };
    // Text that cannot be parsed gives -32700 and a null id. Text that parses but is no request
    // gives -32600, and its id comes back if it is a string or a number. An object, an array or
    // true is no valid id, so null stands in its place.
    const std::vector<Case> cases = {
        {"not JSON", "{nope", -32700, "null"},
        {"not UTF-8", "{\"id\":1,\"method\":\"ping\xff\"}", -32700, "null"},
        {"a number", "5", -32600, "null"},
        {"a string", "\"ping\"", -32600, "null"},
        {"an empty batch", "[]", -32600, "null"},
        {"no jsonrpc", R"({"id":7,"method":"ping"})", -32600, "7"},
        {"jsonrpc 1.0", R"({"jsonrpc":"1.0","id":"a","method":"ping"})", -32600, "\"a\""},
        {"jsonrpc as a number", R"({"jsonrpc":2.0,"id":3,"method":"ping"})", -32600, "3"},
        {"an id that is an object", R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", -32600,
         "null"},
        {"an id that is an array", R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", -32600, "null"},
        {"an id that is true", R"({"jsonrpc":"2.0","id":true,"method":"ping"})", -32600, "null"},
        {"no method", R"({"jsonrpc":"2.0","id":4})", -32600, "4"},
        {"a method that is a number", R"({"jsonrpc":"2.0","id":5,"method":7})", -32600, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageAnswer answered = answer(c.text);
        // ASSERT leaves the test here when there is no answer, because the lines below dereference
        // the optional.
        ASSERT_TRUE(answered.text.has_value());
        EXPECT_TRUE(answered.refused);
        const json body = json::parse(*answered.text);
        EXPECT_EQ(body["error"]["code"], c.code) << *answered.text;
        EXPECT_EQ(body["jsonrpc"], "2.0");
        // Ids are compared as dumped JSON, which keeps the types apart: the string id a must come
        // back as "a" with its quotes, and a missing id as the bare word null.
        EXPECT_EQ(body["id"].dump(), c.id_text);
    }
}

// Malformed params are invalid params (-32602), answered to the request's id.
TEST_F(McpMessages, MalformedParamsAreInvalidParams) {
    // Wherever a tool name is readable it is a real one, so the error can only come from the shape
    // of the params. The last case passes arguments as a string holding "{}": it is not parsed a
    // second time and counts as the wrong type.
    for (const std::string params :
         {"[]", "[\"list_projects\"]", "\"x\"", "{\"name\":5}", "{\"name\":[\"list_projects\"]}",
          "{\"name\":\"list_projects\",\"arguments\":[]}",
          "{\"name\":\"list_projects\",\"arguments\":\"{}\"}"}) {
        SCOPED_TRACE(params);
        const MessageAnswer answered =
            answer(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":)" + params + "}");
        ASSERT_TRUE(answered.text.has_value());
        const json body = json::parse(*answered.text);
        EXPECT_EQ(body["error"]["code"], -32602) << *answered.text;
        EXPECT_EQ(body["id"], 9);
    }
}

// Ids come back exactly as written: numbers past 2^63 and 2^64, fractions,
// exponents, escapes; whatever method answers.
TEST_F(McpMessages, IdsComeBackByteForByte) {
    const std::vector<std::string> ids = {
        "9223372036854775808",
        "18446744073709551615",
        "18446744073709551617",
        "123456789012345678901234567890",
        "-9223372036854775809",
        "1.50",
        "1e3",
        "-0",
        "0.1000000000000000055511151231257827",
        R"("\u00e9\n")",
        R"("")",
        "null",
    };
    // These cover different ways to an answer: a plain result, the tool list, tool calls with and
    // without arguments, and an unknown method, whose answer is an error.
    const std::vector<std::string> methods = {
        R"("method":"ping")", R"("method":"tools/list")",
        R"("method":"tools/call","params":{"name":"list_projects"})",
        R"("method":"tools/call","params":{"name":"list_categories","arguments":{}})",
        R"("method":"nope")"};
    for (const auto& id : ids) {
        for (const auto& method : methods) {
            SCOPED_TRACE(id + " " + method);
            // The blanks around the id are deliberate: only the id's own characters may be echoed,
            // not the space beside them.
            const MessageAnswer answered =
                answer("{\"jsonrpc\":\"2.0\", \"id\" :  " + id + " ," + method + "}");
            ASSERT_TRUE(answered.text.has_value());
            // An unknown method is an error inside a well-formed exchange, so even "nope" is not
            // marked refused.
            EXPECT_FALSE(answered.refused);
            // Members are written in alphabetical order, so id and jsonrpc stand side by side in
            // both kinds of answer: error comes before them and result after them. One search text
            // therefore fits every method here.
            const std::string expected = "\"id\":" + id + ",\"jsonrpc\":\"2.0\"";
            EXPECT_NE(answered.text->find(expected), std::string::npos) << *answered.text;
        }
    }
}

// Notifications and responses need no answer: nothing is written back.
TEST_F(McpMessages, NotificationsAndResponsesGetNoAnswer) {
    // A message with a method but no id is a notification, even when it names a tool call such as
    // delete_project. One with an id and a result or error is a response. An id with none of these
    // three members is the "no method" case above, which does get an error.
    for (const std::string text :
         {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
          R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
          R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"delete_project"}})",
          R"({"jsonrpc":"2.0","id":1,"result":{}})",
          R"({"jsonrpc":"2.0","id":1,"error":{"code":-1,"message":"no"}})"}) {
        SCOPED_TRACE(text);
        const MessageAnswer answered = answer(text);
        EXPECT_FALSE(answered.text.has_value()) << *answered.text;
        EXPECT_FALSE(answered.refused);
    }
}

// 2025-03-26 answers a batch with one array, in order, leaving out what
// needs no answer; the revisions before and after refuse it whole.
TEST_F(McpMessages, BatchesAreAnsweredOnlyWhereTheRevisionHasThem) {
    // Of these five members the notification gets no answer, so four come back: index 0 for id 1,
    // index 1 for id "b", index 2 for the bare 5, and index 3 for the initialize.
    const std::string batch = R"([{"jsonrpc":"2.0","id":1,"method":"ping"},
        {"jsonrpc":"2.0","method":"notifications/initialized"},
        {"jsonrpc":"2.0","id":"b","method":"tools/call","params":{"name":"list_categories"}},
        5,
        {"jsonrpc":"2.0","id":3,"method":"initialize","params":{}}])";
    const MessageAnswer allowed = answer(batch, "2025-03-26");
    ASSERT_TRUE(allowed.text.has_value());
    EXPECT_FALSE(allowed.refused);
    const json answers = json::parse(*allowed.text);
    ASSERT_TRUE(answers.is_array());
    ASSERT_EQ(answers.size(), 4u) << *allowed.text;
    EXPECT_EQ(answers[0], (json{{"id", 1}, {"jsonrpc", "2.0"}, {"result", json::object()}}));
    EXPECT_EQ(answers[1]["id"], "b");
    EXPECT_FALSE(answers[1]["result"]["isError"]);
    // A bad member gets its own error in its place in the array. It neither stops the members
    // after it nor marks the whole batch refused.
    EXPECT_EQ(answers[2]["error"]["code"], -32600);
    EXPECT_EQ(answers[3]["id"], 3);
    EXPECT_EQ(answers[3]["error"]["message"],
              "Invalid Request: initialize must not be part of a batch");

    // Only notifications: nothing to answer.
    EXPECT_FALSE(answer(R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])", "2025-03-26")
                     .text.has_value());

    // The same text is sent again, so the revision alone decides. The refusal is one error object,
    // not an array, and none of the members is answered.
    for (const char* revision : {"2025-06-18", "2024-11-05"}) {
        SCOPED_TRACE(revision);
        const MessageAnswer refused = answer(batch, revision);
        ASSERT_TRUE(refused.text.has_value());
        EXPECT_TRUE(refused.refused);
        const json body = json::parse(*refused.text);
        EXPECT_EQ(body["error"]["code"], -32600);
        EXPECT_EQ(body["error"]["message"],
                  std::string("Invalid Request: batches are not part of MCP revision ") + revision);
    }
}

// A message's tree is bounded while it is built: nesting and the number of
// values, before they can take memory.
TEST_F(McpMessages, RunawayMessagesAreRefusedWhileTheyAreRead) {
    struct Case {
        const char* name;
        std::string text;
        int code;
        const char* words;
    };
    std::string wide = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"_meta":{"a":[)";
    // This adds kMaxMessageValues zeros and the next line one more, so the array alone is over the
    // limit however the values around it are counted.
    for (std::size_t i = 0; i < kMaxMessageValues; ++i) wide += "0,";
    wide += "0]}}}";
    const std::vector<Case> cases = {
        {"nested arrays", std::string(200, '[') + std::string(200, ']'), -32700,
         "recursion limit exceeded"},
        {"nested objects in params",
         R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" +
             [] {
                 std::string deep;
                 for (int i = 0; i < 200; ++i) deep += R"({"a":)";
                 deep += "1";
                 for (int i = 0; i < 200; ++i) deep += "}";
                 return deep;
             }() +
             "}",
         -32700, "recursion limit exceeded"},
        {"too many values", wide, -32600, "Request too complex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text is tried twice: parse_message shows that no partial tree is left behind, and
        // answer shows that the same code reaches the client.
        const ParsedMessage parsed = parse_message(c.text);
        EXPECT_EQ(parsed.error_code, c.code);
        EXPECT_NE(parsed.error.find(c.words), std::string::npos) << parsed.error;
        EXPECT_TRUE(parsed.tree.is_null());
        const MessageAnswer answered = answer(c.text);
        ASSERT_TRUE(answered.text.has_value());
        EXPECT_EQ(json::parse(*answered.text)["error"]["code"], c.code);
    }
    // Just within both limits: read.
    std::string deep_enough(100, '[');
    deep_enough += std::string(100, ']');
    // Code 0 means the text was read. It does not mean that this is a valid request, since
    // parse_message reports on the reading alone. A depth of 100 passes and 200 fails, so the
    // limit lies between them.
    EXPECT_EQ(parse_message(deep_enough).error_code, 0);
}

}  // namespace
}  // namespace orvik::mcp
