/*
 * The constructor binds an ephemeral loopback port and starts a coroutine that accepts
 * connections, each served by its own coroutine on the server's single io thread. Routes, recorded
 * request heads and the finished count are shared with the test thread under mutex_. Gate state
 * lives only on the server thread, so open() reaches it by posting. Each connection reads its
 * request head, copies its route's steps under the lock, plays them in order and then closes its
 * sending side.
 */
#include "TestServer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace fwtest {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

TestServer::TestServer()
    : acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0))
{
    // Port 0 lets the system choose a free port, which is read back here for url().
    port_ = acceptor_.local_endpoint().port();
    net::co_spawn(io_, accept(), net::detached);
    // The thread starts after the accept coroutine is queued, so run() has work and does not
    // return at once.
    thread_ = std::thread([this] { io_.run(); });
}

TestServer::~TestServer()
{
    // Stopping makes run() return without resuming suspended coroutines, such as connections
    // waiting at a gate.
    io_.stop();
    thread_.join();
}

std::string TestServer::url(std::string const& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestServer::route(std::string const& path, std::vector<Step> steps)
{
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(steps);
}

void TestServer::open(int gate)
{
    net::post(io_, [this, gate] {
        // The gate is recorded first so a connection reaching it later does not wait at all;
        // cancelling the shared timer wakes every connection already waiting on it.
        opened_.insert(gate);
        if (auto it = gates_.find(gate); it != gates_.end())
            it->second->cancel();
    });
}

std::vector<std::string> TestServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int TestServer::finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

net::awaitable<void> TestServer::accept()
{
    for (;;) {
        error_code ec;
        tcp::socket socket = co_await acceptor_.async_accept(net::redirect_error(net::use_awaitable, ec));
        // Any accept error ends the loop, and no further connections are served.
        if (ec)
            co_return;
        net::co_spawn(io_, serve(std::move(socket)), net::detached);
    }
}

net::awaitable<void> TestServer::wait(int gate)
{
    if (opened_.count(gate))
        co_return;
    auto& timer = gates_[gate];
    if (!timer) {
        timer = std::make_unique<net::steady_timer>(io_);
        // The timer never expires, so only the cancel from open() ends the wait, and its
        // operation_aborted is expected and ignored.
        timer->expires_at(net::steady_timer::time_point::max());
    }
    error_code ec;
    co_await timer->async_wait(net::redirect_error(net::use_awaitable, ec));
}

net::awaitable<void> TestServer::serve(tcp::socket socket)
{
    error_code ec;
    std::string head;
    size_t const n = co_await net::async_read_until(socket, net::dynamic_buffer(head), "\r\n\r\n",
                                                    net::redirect_error(net::use_awaitable, ec));
    if (ec)
        co_return;
    // async_read_until may read past the delimiter into the body, while n counts only up to and
    // including the blank line, so the extra bytes are cut off.
    head.resize(n);

    std::string path;
    // The path lies between the first and second spaces: for "GET /a HTTP/1.0" start is 3, the
    // next space is at 6, and substr(4, 2) gives "/a".
    if (size_t const start = head.find(' '); start != std::string::npos)
        path = head.substr(start + 1, head.find(' ', start + 1) - start - 1);
    std::vector<Step> steps;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
        auto it = routes_.find(path);
        // Steps are copied under the lock so route() may change the table while this connection
        // plays.
        steps = it != routes_.end() ? it->second : std::vector<Step>{Step::Send(Response(404, "Not Found", ""))};
    }

    for (Step const& step : steps) {
        // A step's gate is checked before its pause, and only a step with neither sends bytes.
        if (step.gate) {
            co_await wait(step.gate);
            continue;
        }
        if (step.pauseMs) {
            net::steady_timer pause(io_, std::chrono::milliseconds(step.pauseMs));
            co_await pause.async_wait(net::redirect_error(net::use_awaitable, ec));
            continue;
        }
        // A client that went away makes later writes fail; play on regardless.
        co_await net::async_write(socket, net::buffer(step.send), net::redirect_error(net::use_awaitable, ec));
    }
    // The FIN ends a body sent without Content-Length, and errors are ignored since the client may
    // already be gone.
    socket.shutdown(tcp::socket::shutdown_send, ec);
    socket.close(ec);
    std::lock_guard lock(mutex_);
    // Only connections whose request head was read reach this count.
    ++finished_;
}

std::string Response(int status, std::string const& reason, std::string const& body, bool withLength)
{
    // For example, Response(200, "OK", "hi") gives "HTTP/1.0 200 OK\r\nContent-Type:
    // text/plain\r\nContent-Length: 2\r\n\r\nhi".
    std::string r = "HTTP/1.0 " + std::to_string(status) + " " + reason + "\r\nContent-Type: text/plain\r\n";
    if (withLength)
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    // 7 is coprime with 256, so each run of 256 bytes holds every value once; byte 37 is 259 % 256
    // = 3.
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 7 % 256);
    return s;
}

}
