// The floor for the agent server's throughput: a bare cpp-httplib endpoint
// that answers every POST /mcp with a fixed small JSON body.

#include <httplib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int port = argc > 1 ? std::atoi(argv[1]) : 52600;
    httplib::Server server;
    server.set_keep_alive_max_count(1000);
    // Small answers otherwise wait on the peer's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    server.Post("/mcp", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"id":1,"jsonrpc":"2.0","result":{"hello":"world"}})",
                        "application/json");
    });
    if (!server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "hello server: cannot bind %d\n", port);
        return 1;
    }
    std::fprintf(stderr, "hello server on %d\n", port);
    server.listen_after_bind();
}
