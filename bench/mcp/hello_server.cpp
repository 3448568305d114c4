// The floor for the agent server's throughput: a bare endpoint on the same
// HTTP library (Boost.Beast on one Asio loop) that answers every request with
// a fixed small JSON body, keeping connections alive.

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A session keeps itself alive: each pending handler holds a shared_ptr to it, so it must be
// created with make_shared. read() and answer() start each other in turn, with one operation
// outstanding at a time. When a handler starts nothing further, the last reference goes and the
// socket closes with it.
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : socket_(std::move(socket)) {}

    void read() {
        // The parsed message starts empty, so no header or body text of the previous request
        // carries over. buffer_ is kept, since it may already hold the first bytes of the next
        // request.
        request_ = {};
        http::async_read(socket_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) self->answer();
                         });
    }

private:
    void answer() {
        response_ = {};
        response_.version(request_.version());
        response_.result(http::status::ok);
        response_.set(http::field::content_type, "application/json");
        response_.body() = R"({"id":1,"jsonrpc":"2.0","result":{"hello":"world"}})";
        response_.keep_alive(request_.keep_alive());
        // Content-Length is derived from the body here, so the body must be set first.
        response_.prepare_payload();
        http::async_write(socket_, response_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec && self->response_.keep_alive()) self->read();
                          });
    }

    tcp::socket socket_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

void accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](beast::error_code ec, tcp::socket socket) {
        if (!ec) {
            // Small answers otherwise wait on the peer's delayed acknowledgement.
            socket.set_option(tcp::no_delay(true));
            std::make_shared<Session>(std::move(socket))->read();
        }
        // Accepting is re-armed after a failure too, so one bad connection doesn't end the loop.
        // The acceptor is held by reference and must outlive io.run().
        accept(acceptor);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const auto port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 52600);
    asio::io_context io(1);
    tcp::acceptor acceptor(io);
    beast::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before it succeeded, so ec still holds the first failure
    // when it is reported.
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "hello server: cannot bind %u: %s\n", port, ec.message().c_str());
        return 1;
    }
    std::fprintf(stderr, "hello server on %u\n", port);
    accept(acceptor);
    io.run();
}
