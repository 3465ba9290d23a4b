/*
 * Starts nginx as a child process from a configuration written into a scratch folder, waits until
 * every requested loopback port accepts connections, and stops it with SIGTERM on destruction. Its
 * access log uses a tab-separated format that log() rewrites into the content server's multi-line
 * form, and waitForAnswers() polls the same log by counting its lines. If start-up fails the
 * constructor throws after reaping nginx, so no child is left running.
 */
#include "NginxServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

constexpr char kNginx[] = "/usr/sbin/nginx";

// Probes a port by connecting to it on loopback; a failed socket or a refused connection both
// count as not listening.
bool Listening(int port)
{
    int const s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool const ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// An access log line ("REQUEST\tRANGE\tIF-RANGE\tSTATUS BYTES"), as the
// content server logs it.
std::string AsContentServerLog(std::string const& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');)
        fields.push_back(f);
    // A line that does not split into exactly four tab fields, such as a request line that itself
    // holds a tab, is passed through unchanged.
    if (fields.size() != 4)
        return line + "\n";
    std::string out = fields[0] + "\n";
    // nginx logs an absent header as "-"; such headers, and empty ones, are left out.
    if (fields[1] != "-" && !fields[1].empty())
        out += "  Range: " + fields[1] + "\n";
    if (fields[2] != "-" && !fields[2].empty())
        out += "  If-Range: " + fields[2] + "\n";
    return out + "  -> " + fields[3] + "\n";
}

}

NginxServer::NginxServer(fs::path root, std::vector<int> ports)
{
    // Checked first, so a missing binary gives this reason rather than a start-up timeout.
    if (::access(kNginx, X_OK) != 0)
        throw std::runtime_error("nginx is not installed (bash scripts/install-deps installs it)");
    fs::path const d = dir_.path();
    std::string listen;
    for (int port : ports)
        listen += "        listen 127.0.0.1:" + std::to_string(port) + ";\n";
    // One process in the foreground, as the user who runs the test: nothing
    // of the system's nginx (its configuration, logs, pid, temporary files)
    // is used.
    std::string const conf =
        "daemon off;\n"
        "master_process off;\n"
        "pid " + (d / "nginx.pid").string() + ";\n"
        "error_log " + (d / "error.log").string() + " warn;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "    log_format answers escape=none '$request\\t$http_range\\t$http_if_range\\t$status $body_bytes_sent';\n"
        "    access_log " + (d / "access.log").string() + " answers;\n"
        "    client_body_temp_path " + (d / "body").string() + ";\n"
        "    proxy_temp_path " + (d / "proxy").string() + ";\n"
        "    fastcgi_temp_path " + (d / "fastcgi").string() + ";\n"
        "    uwsgi_temp_path " + (d / "uwsgi").string() + ";\n"
        "    scgi_temp_path " + (d / "scgi").string() + ";\n"
        "    default_type application/octet-stream;\n"
        "    server {\n" + listen +
        "        location /tarnvex/ { alias " + root.string() + "/; }\n"
        "    }\n"
        "}\n";
    WriteFile(d / "nginx.conf", conf);
    // PATH is the only environment variable; -p sets the prefix to the scratch folder, and -e
    // sends errors logged before the configuration is read to the same error.log.
    pid_ = StartProcess({kNginx, "-p", d.string(), "-c", (d / "nginx.conf").string(), "-e", (d / "error.log").string()},
                        {"PATH=/usr/bin:/bin"}, d / "out", d / "err");
    // One 15-second deadline shared by all ports, not 15 seconds each.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (int port : ports) {
        while (!Listening(port)) {
            int status = 0;
            // Reaps nginx if it has already exited, so a crash at start-up fails at once instead
            // of after the deadline.
            bool const ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (ended || std::chrono::steady_clock::now() > deadline) {
                // A still-running nginx is killed and reaped here because the destructor does not
                // run when the constructor throws.
                if (!ended) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                }
                pid_ = -1;
                // The reason is nginx's captured stderr followed by its error log.
                throw std::runtime_error("nginx did not start: " + ReadFile(d / "err") + ReadFile(d / "error.log"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

NginxServer::~NginxServer()
{
    // Only a started process is signalled; the wait reaps it.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status;
        ::waitpid(pid_, &status, 0);
    }
}

std::string NginxServer::log() const
{
    std::string out;
    std::istringstream in(ReadFile(dir_ / "access.log"));
    for (std::string line; std::getline(in, line);)
        out += AsContentServerLog(line);
    return out;
}

bool NginxServer::waitForAnswers(size_t answers, std::chrono::seconds limit) const
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        std::string const l = ReadFile(dir_ / "access.log");
        // Each finished answer is one log line, so the newline count is the answer count.
        if (size_t(std::count(l.begin(), l.end(), '\n')) >= answers)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}
