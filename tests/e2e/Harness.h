#pragma once

// Runs the real launcher binaries as processes against real content servers
// on loopback, each run in a home folder of its own.

#include "support/ScratchFolder.h"
#include "support/ZipMaker.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// The launcher's two content servers listen on these loopback ports (the
// build's defaults), on the test process's own loopback (PrivateNetwork.cpp).
inline constexpr int kPrimaryPort = 18080;
inline constexpr int kSecondaryPort = 18081;

using testsupport::ReadFile;
// Unlike the shared WriteFile: makes the parent folders and sets the mode.
void WriteFile(fs::path const& p, std::string const& bytes, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write);

// A temporary home with config and cache folders, removed at the end.
class Home {
public:
    Home();
    fs::path const& root() const { return folder_.path(); }
    fs::path config() const { return root() / "config"; }
    fs::path cache() const { return root() / "cache"; }
    fs::path gameFolder() const { return cache() / "com.example.tarnholtvexmor"; }
    fs::path settingsFile() const { return config() / "Tarnholt Vexmor" / "settings.bin"; }
    // The environment for a launcher run (HOME, XDG folders, PATH, and the
    // sanitizer options of a sanitizer build).
    std::map<std::string, std::string> environment() const;

    // Writes settings.bin as the launcher does (big-endian int16, one byte).
    void writeSettings(int16_t version, bool admin) const;
    // Installs a fake game that records its start in started() when run;
    // a bundle carries an Info.plist naming its program.
    void installGame(bool macOS, std::string const& name) const;
    fs::path started() const { return root() / "game-started"; }

private:
    // Its clean-up also gets past folders the launcher locked.
    testsupport::ScratchFolder folder_;
};

// A content server process serving the files of a folder under /tarnvex/.
// When it cannot listen (the port is taken), the constructor throws at once
// with the server's one line, which names the port.
class ContentServer {
public:
    ContentServer(int port, fs::path root, std::vector<std::string> options = {});
    // A server that sends the bytes of the answer files in `folder`, as
    // tests/support/raw_server.py says, however malformed.
    struct RawAnswers {
        fs::path folder;
    };
    ContentServer(int port, RawAnswers answers);
    ~ContentServer();
    ContentServer(ContentServer const&) = delete;
    int port() const { return port_; }
    // The request lines and headers the server has logged so far.
    std::string log() const;
    int requestCount() const;

private:
    // Starts the server script with `arguments` and waits until it listens.
    void launch(std::string const& script, int port, std::vector<std::string> arguments);

    int pid_ = -1;
    int port_;
    testsupport::ScratchFolder dir_;
};

struct RunResult {
    int exitStatus = -1; // -1 when killed by a signal or the time limit
    bool timedOut = false;
    std::string out;
    std::string err;
    // The exit statuses of the runs that the launcher started again (the
    // other target's granted update right), in the order they ended; out and
    // err hold their output too.
    std::vector<int> relaunched;
};

enum class Variant { MacOS, Other };
fs::path LauncherPath(Variant v);
char const* VariantName(Variant v);

// Where the launcher process runs. A process started from a terminal keeps
// it as its controlling terminal, so anything that may ask the user there
// (the update-right request) is tested in a session of its own, which has
// none, as when the launcher is started from the desktop.
enum class Session { Inherited, New };

// Whether file modes bind the launcher. Root ignores them; Enforced runs a
// launcher started by root without the capabilities that let it, as a
// player's launcher runs, so that a file of mode 0444 is read-only to it.
enum class FileModes { AsUser, Enforced };

// Runs the launcher to its end (killed after `limitSeconds`).
RunResult RunLauncher(Variant v, Home const& home, std::map<std::string, std::string> extraEnv = {},
                      Session session = Session::Inherited, int limitSeconds = 60);

// A launcher started in the background, for tests that act during the run.
// A sanitizer report on its standard error fails the current test. Waiting
// for it also waits for the launchers it started again: this process adopts
// them (it is a subreaper once a launcher was started).
class LauncherProcess {
public:
    LauncherProcess(Variant v, Home const& home, std::map<std::string, std::string> extraEnv = {},
                    Session session = Session::Inherited, FileModes modes = FileModes::AsUser);
    ~LauncherProcess();
    void signal(int sig) const;
    RunResult wait(int limitSeconds = 60);

private:
    int pid_ = -1;
    fs::path out_, err_;
};

using testsupport::MakeZip;
using testsupport::ZipEntry;
// Data that does not compress, so an archive is as large as its files; the
// same seed gives the same bytes.
std::string Noise(size_t n, uint32_t seed = 2463534242u);
// How often a content server's log shows `file` asked for.
int Requests(std::string const& log, std::string const& file);
// A fake game executable: records "TAG $0" in `marker` when started.
std::string GameScript(std::string const& tag, fs::path const& marker);
// A bundle's Contents/Info.plist that names `executable` as its program.
std::string InfoPlist(std::string const& executable);
// The new game as an update archive brings it for the variant: its program
// (GameScript "new", recording in `marker`), a bundle's Info.plist and
// `dataSize` bytes of data.
std::vector<ZipEntry> NewGame(Variant v, fs::path const& marker, size_t dataSize = 300000);

// Starts `argv` with exactly the environment `env`, standard input from
// /dev/null and its output into the files `out` and `err`; its pid.
int StartProcess(std::vector<std::string> const& argv, std::vector<std::string> const& env, fs::path const& out,
                 fs::path const& err);

// The report a sanitizer build writes on standard error before it ends the
// process; the launcher's own messages never look like it.
bool HasSanitizerReport(std::string const& err);

// Whether this test process has a network of its own (PrivateNetwork.cpp):
// then the kernel's count of the TCP connections opened in it, refused or
// not (ConnectionsOpened), is the count of the launchers it starts.
bool OwnNetwork();
long ConnectionsOpened();

// Waits until `p` exists and ends in a whole line, at most `limitSeconds`.
bool WaitForFile(fs::path const& p, int limitSeconds = 10);

}
