#pragma once

// A scripted HTTP server on 127.0.0.1 for the socket tests. It runs its own
// io_context on a thread of its own: each connection's request head is
// recorded, then the route for its path is played step by step (send bytes,
// wait for a gate the test opens, pause) and the connection is closed with a FIN,
// so a body without Content-Length ends there.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fwtest {

struct Step {
    std::string send; // bytes to write, when gate is 0
    int gate = 0;     // wait until the test opens this gate
    int pauseMs = 0;  // then wait this long

    static Step Send(std::string bytes) { return Step{std::move(bytes), 0}; }
    static Step Wait(int gate) { return Step{{}, gate}; }
    static Step Pause(int ms) { return Step{{}, 0, ms}; }
};

class TestServer {
public:
    TestServer();
    ~TestServer();

    uint16_t port() const { return port_; }
    std::string url(std::string const& path) const;

    // Unknown paths get an empty 404.
    void route(std::string const& path, std::vector<Step> steps);
    // Thread-safe.
    void open(int gate);

    std::vector<std::string> requests() const; // request heads, in arrival order
    int finished() const;                      // connections played to the end

private:
    boost::asio::awaitable<void> accept();
    boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket);
    boost::asio::awaitable<void> wait(int gate);

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    uint16_t port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Step>> routes_;
    std::vector<std::string> requests_;
    int finished_ = 0;

    // Only touched on the server's thread.
    std::set<int> opened_;
    std::map<int, std::unique_ptr<boost::asio::steady_timer>> gates_;
};

// An HTTP/1.0 response head (and body) as a server would write it.
std::string Response(int status, std::string const& reason, std::string const& body, bool withLength = true);

// Binary bytes (every value from 0 to 255, NULs included) of a given size.
std::string Pattern(size_t size);

}
