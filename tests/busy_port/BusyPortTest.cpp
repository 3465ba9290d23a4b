// Another program on the content servers' ports. The test process has a
// loopback of its own (PrivateNetwork.cpp), so it takes the ports itself.

#include "Harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace e2e;

namespace {

// Listens on a loopback port for as long as it lives.
class PortHolder {
public:
    explicit PortHolder(int port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        held_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 4) == 0;
    }
    ~PortHolder()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    PortHolder(PortHolder const&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

class BusyPort : public testing::TestWithParam<int> {
protected:
    int port() const { return GetParam(); }
    testsupport::ScratchFolder scratch_;
};

TEST_P(BusyPort, ContentServerSaysSoInOneLine)
{
    PortHolder holder(port());
    ASSERT_TRUE(holder.held());
    try {
        ContentServer server(port(), scratch_.path());
        FAIL() << "a content server started on a port that is taken";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ("content_server.py: cannot listen on 127.0.0.1 port " + std::to_string(port()) + ": already in use",
                  std::string(e.what()));
    }
}

// The demo runs from a copy of the scripts folder whose install and build
// steps only say that they were reached: a demo that missed the busy port
// would go on to them.
TEST_P(BusyPort, DemoStopsBeforeTheBuild)
{
    fs::path const scripts = scratch_ / "tree" / "scripts";
    fs::create_directories(scripts);
    fs::copy_file(fs::path(TARNHOLT_TEST_SOURCE_DIR) / ".." / ".." / "scripts" / "demo", scripts / "demo");
    for (char const* step : {"install-deps", "build"})
        scratch_.write("tree/scripts/" + std::string(step), "echo reached " + std::string(step) + "; exit 3\n");
    PortHolder holder(port());
    ASSERT_TRUE(holder.held());

    fs::path const out = scratch_ / "out", err = scratch_ / "err";
    std::string const command = "bash '" + (scripts / "demo").string() + "' </dev/null >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    int const status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_EQ("", testsupport::ReadFile(out));
    EXPECT_EQ("scripts/demo: port " + std::to_string(port()) +
                  " on 127.0.0.1 is held by another program; stop it and run the demo again\n",
              testsupport::ReadFile(err));
}

INSTANTIATE_TEST_SUITE_P(ports, BusyPort, testing::Values(kPrimaryPort, kSecondaryPort),
                         [](testing::TestParamInfo<int> const& info) { return "port" + std::to_string(info.param); });

}
