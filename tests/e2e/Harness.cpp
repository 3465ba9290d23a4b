/*
 * Supplies the helpers the end-to-end tests share: a private home with its settings file and a
 * stub game, content servers run as Python scripts, and launcher processes started with a minimal
 * environment and their output sent to files. A run is waited for as a whole. The constructor
 * makes this process a subreaper and notes the launcher's pid as a direct child. `wait` then reaps
 * that launcher and then every relaunched launcher adopted through `/proc`. Other helpers build
 * zip entries, game scripts and noise, and count requests in server logs and TCP connections
 * opened in this network namespace.
 */
#include "Harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <spawn.h>
#include <sys/prctl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace e2e {

// The temporary stream is closed, and its bytes flushed, at the end of its statement, so the
// permissions are set on a complete file.
void WriteFile(fs::path const& p, std::string const& bytes, fs::perms perms)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(p, perms);
}

Home::Home()
{
    fs::create_directories(config());
    fs::create_directories(cache());
}

// Only these variables and any sanitizer options reach the launcher; nothing else from the test's
// own environment does.
std::map<std::string, std::string> Home::environment() const
{
    std::map<std::string, std::string> env{{"HOME", root().string()},
                                           {"XDG_CONFIG_HOME", config().string()},
                                           {"XDG_CACHE_HOME", cache().string()},
                                           {"PATH", "/usr/bin:/bin"},
                                           {"LANG", "C.UTF-8"}};
    // A sanitizer build checks the launcher as it checks the tests.
    for (char const* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (char const* value = std::getenv(name))
            env[name] = value;
    return env;
}

void Home::writeSettings(int16_t version, bool admin) const
{
    // Three bytes: the version big-endian, then the admin flag. Version 1 without the flag gives
    // 00 01 00; version 258 with it gives 01 02 01.
    std::string b{char((uint16_t(version) >> 8) & 0xFF), char(uint16_t(version) & 0xFF), char(admin ? 1 : 0)};
    WriteFile(settingsFile(), b);
}

void Home::installGame(bool macOS, std::string const& name) const
{
    std::string script = GameScript("installed", started());
    fs::perms exec = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
    if (macOS) {
        // A bundle's program is named after the bundle: "Tarnholt - Vexmor .app" drops its last
        // four characters and then its trailing blanks, giving "Tarnholt - Vexmor", which its
        // Info.plist names as well.
        std::string base = name.substr(0, name.size() - 4); // drop ".app"
        while (base.ends_with(' '))
            base.pop_back();
        WriteFile(gameFolder() / name / "Contents" / "MacOS" / base, script, exec);
        WriteFile(gameFolder() / name / "Contents" / "Info.plist", InfoPlist(base));
    } else {
        WriteFile(gameFolder() / name, script, exec);
    }
}

namespace {

std::vector<std::string> envList(std::map<std::string, std::string> const& env)
{
    std::vector<std::string> list;
    for (auto const& [k, v] : env)
        list.push_back(k + "=" + v);
    return list;
}

// stdin reads /dev/null, and stdout and stderr truncate their files. Session::New starts the child
// in a session of its own. `posix_spawn` does no PATH search, so argv[0] must be a path. It
// returns the pid or throws.
int spawn(std::vector<std::string> const& argv, std::vector<std::string> const& env, fs::path const& out,
          fs::path const& err, Session session = Session::Inherited)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (session == Session::New)
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // These pointers point into the caller's strings, which outlive the call.
    std::vector<char*> a, e;
    for (auto const& s : argv)
        a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto const& s : env)
        e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

// The launchers started here directly; any other launcher whose parent is
// this process was started again by one of them and adopted.
std::set<pid_t>& DirectLaunchers()
{
    static std::set<pid_t> pids;
    return pids;
}

// A launcher that ends after starting itself again leaves an orphan, which
// comes to this process instead of init, so that it can be waited for.
void AdoptOrphans()
{
    // The static runs prctl once per process; if that failed, every later call throws again.
    static bool const adopting = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    if (!adopting)
        throw std::runtime_error("cannot become a subreaper");
}

// The launchers this process adopted, running or ended and not yet waited for.
std::vector<pid_t> AdoptedLaunchers()
{
    std::vector<pid_t> found;
    // Only all-digit entries are processes. One that ends between the listing and the read makes
    // ReadFile throw and is skipped.
    for (auto const& e : fs::directory_iterator("/proc")) {
        std::string const name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat;
        try {
            stat = ReadFile(e.path() / "stat");
        } catch (...) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
        size_t const open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        std::string const comm = stat.substr(open + 1, close - open - 1);
        int const ppid = std::atoi(stat.c_str() + stat.find(' ', close + 2) + 1);
        pid_t const pid = std::stoi(name);
        // The kernel cuts a process name to 15 characters, so both "tarnholt-launcher" and
        // "tarnholt-launcher-other" appear as "tarnholt-launch". Direct launchers are reaped by
        // `wait` itself, not here.
        if (ppid == ::getpid() && comm.starts_with("tarnholt-launch") && !DirectLaunchers().contains(pid))
            found.push_back(pid);
    }
    return found;
}

fs::path sourceDir() { return fs::path(TARNHOLT_TEST_SOURCE_DIR); }

std::string Trimmed(std::string s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

}

ContentServer::ContentServer(int port, fs::path root, std::vector<std::string> options)
{
    // The root goes first, ahead of any options the test passes.
    options.insert(options.begin(), {"--root", root.string()});
    launch("content_server.py", port, std::move(options));
}

ContentServer::ContentServer(int port, RawAnswers answers)
{
    launch("raw_server.py", port, {"--answers", answers.folder.string()});
}

void ContentServer::launch(std::string const& script, int port, std::vector<std::string> arguments)
{
    std::vector<std::string> argv{"/usr/bin/python3", (sourceDir() / ".." / "support" / script).string(),
                                  "--port", std::to_string(port),
                                  "--port-file", (dir_ / "port").string(), "--log", (dir_ / "log").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env{"PATH=/usr/bin:/bin"};
    pid_ = spawn(argv, env, dir_ / "out", dir_ / "err");
    // A server that cannot listen (the port is taken) says so in one line
    // and ends at once: stop waiting then, and pass its line on.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The server writes its port file only once it listens; until then, poll every 10 ms.
    while (!fs::exists(dir_ / "port")) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::string why = Trimmed(ReadFile(dir_ / "err"));
            throw std::runtime_error(why.empty() ? "content server for port " + std::to_string(port) + " ended at start"
                                                 : why);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            throw std::runtime_error("content server for port " + std::to_string(port) +
                                     " did not start within 15 s: " + Trimmed(ReadFile(dir_ / "err")));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The port the server wrote is kept, not the one asked for.
    port_ = std::stoi(ReadFile(dir_ / "port"));
}

ContentServer::~ContentServer()
{
    // pid_ is -1 after a failed start, which was already reaped.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
}

std::string ContentServer::log() const { return ReadFile(dir_ / "log"); }

int ContentServer::requestCount() const
{
    std::string l = log();
    int n = 0;
    // Searching on from pos + 4 counts each "GET " once.
    for (size_t pos = l.find("GET "); pos != std::string::npos; pos = l.find("GET ", pos + 4))
        ++n;
    return n;
}

int StartProcess(std::vector<std::string> const& argv, std::vector<std::string> const& env, fs::path const& out,
                 fs::path const& err)
{
    return spawn(argv, env, out, err);
}

bool HasSanitizerReport(std::string const& err)
{
    for (char const* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", ": runtime error: ",
                             "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer"})
        if (err.find(mark) != std::string::npos)
            return true;
    return false;
}

fs::path LauncherPath(Variant v)
{
    return fs::path(TARNHOLT_DIST_DIR) / (v == Variant::MacOS ? "tarnholt-launcher" : "tarnholt-launcher-other");
}

char const* VariantName(Variant v) { return v == Variant::MacOS ? "macOS" : "other"; }

LauncherProcess::LauncherProcess(Variant v, Home const& home, std::map<std::string, std::string> extraEnv,
                                 Session session, FileModes modes)
{
    // Files of its own: launchers on the same home run side by side.
    static int started = 0;
    // The counter is shared by every launcher in this process, so file names never repeat within a
    // test run.
    std::string const n = std::to_string(++started);
    out_ = home.root() / ("launcher-" + n + ".out");
    err_ = home.root() / ("launcher-" + n + ".err");
    auto env = home.environment();
    for (auto const& [k, val] : extraEnv)
        env[k] = val;
    std::vector<std::string> argv{LauncherPath(v).string()};
    // As root, file modes would not stop the launcher. setpriv drops the capabilities that
    // override them, so permission cases behave as for an ordinary user.
    if (modes == FileModes::Enforced && ::geteuid() == 0)
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--inh-caps=-all",
                                   "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"});
    // This must happen before the spawn, so that an orphan left by this very launcher comes here.
    AdoptOrphans();
    pid_ = spawn(argv, envList(env), out_, err_, session);
    DirectLaunchers().insert(pid_);
}

LauncherProcess::~LauncherProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        DirectLaunchers().erase(pid_);
    }
}

void LauncherProcess::signal(int sig) const
{
    if (pid_ > 0)
        kill(pid_, sig);
}

RunResult LauncherProcess::wait(int limitSeconds)
{
    RunResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    while (true) {
        // Poll rather than block, so the deadline can end a launcher that hangs.
        int r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DirectLaunchers().erase(pid_);
    pid_ = -1;
    // exitStatus is set only for a normal exit, never after a kill or a signal.
    if (!result.timedOut && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    // The shell that started a new run has ended before the launcher did, so
    // the new run is adopted by now.
    for (std::vector<pid_t> adopted = AdoptedLaunchers(); !adopted.empty(); adopted = AdoptedLaunchers()) {
        bool const late = std::chrono::steady_clock::now() > deadline;
        for (pid_t pid : adopted) {
            if (late)
                kill(pid, SIGKILL);
            if (waitpid(pid, &status, late ? 0 : WNOHANG) == pid)
                result.relaunched.push_back(!late && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        result.timedOut = result.timedOut || late;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The output is read only once every process that could write it has ended.
    result.out = ReadFile(out_);
    result.err = ReadFile(err_);
    if (HasSanitizerReport(result.err))
        ADD_FAILURE() << "the launcher's run has a sanitizer report:\n" << result.err;
    return result;
}

std::vector<ZipEntry> NewGame(Variant v, fs::path const& marker, size_t dataSize)
{
    std::string script = GameScript("new", marker);
    if (v == Variant::MacOS)
        return {{"Tarnholt - Vexmor.app/", ""},
                {"Tarnholt - Vexmor.app/Contents/", ""},
                {"Tarnholt - Vexmor.app/Contents/Info.plist", InfoPlist("Tarnholt - Vexmor")},
                {"Tarnholt - Vexmor.app/Contents/MacOS/", ""},
                {"Tarnholt - Vexmor.app/Contents/MacOS/Tarnholt - Vexmor", script, 0755},
                {"Tarnholt - Vexmor.app/Contents/Resources/data.bin", Noise(dataSize)}};
    return {{"Tarnholt Vexmor.exe", script, 0755}, {"data/levels.bin", Noise(dataSize)}};
}

std::string InfoPlist(std::string const& executable)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleExecutable</key>\n\t<string>" + executable + "</string>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.tarnholtvexmor</string>\n"
           "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
           "</dict>\n</plist>\n";
}

int Requests(std::string const& log, std::string const& file)
{
    // The whole name: "x.zip" must not count the requests for "x.zip.sig".
    std::string const get = "GET /tarnvex/" + file + " ";
    int n = 0;
    // Searching from p + 1 finds every occurrence; the trailing blank in `get` keeps them from
    // overlapping.
    for (size_t p = log.find(get); p != std::string::npos; p = log.find(get, p + 1))
        ++n;
    return n;
}

// An xorshift generator: the same size and seed always give the same bytes, and they barely
// compress, so an archive stays about as large as its data.
std::string Noise(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    uint32_t x = seed;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return s;
}

std::string GameScript(std::string const& tag, fs::path const& marker)
{
    // The marker gains a line "tag path" each time the script runs, so a test can see which game
    // ran and from where.
    return "#!/bin/sh\necho \"" + tag + " $0\" >> '" + marker.string() + "'\n";
}

RunResult RunLauncher(Variant v, Home const& home, std::map<std::string, std::string> extraEnv, Session session,
                      int limitSeconds)
{
    return LauncherProcess(v, home, std::move(extraEnv), session).wait(limitSeconds);
}

// The test's network namespace differs from its parent's only when it runs in a namespace of its
// own. Only then does ActiveOpens count the test's connections alone.
bool OwnNetwork()
{
    char self[64] = {}, parent[64] = {};
    std::string const p = "/proc/" + std::to_string(getppid()) + "/ns/net";
    return readlink("/proc/self/ns/net", self, sizeof self - 1) > 0 &&
           readlink(p.c_str(), parent, sizeof parent - 1) > 0 && std::string(self) != std::string(parent);
}

long ConnectionsOpened()
{
    // The file holds "Tcp:" lines in pairs, names then values. ActiveOpens counts the connections
    // opened by connecting. The result is -1 if the value is not found.
    std::ifstream snmp("/proc/self/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names)) {
        if (names.rfind("Tcp:", 0) != 0 || !std::getline(snmp, values))
            continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value)
            if (name == "ActiveOpens")
                return std::stol(value);
    }
    return -1;
}

bool WaitForFile(fs::path const& p, int limitSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    // A marker is created before its line is written: wait for the whole line.
    auto whole = [&] {
        std::string bytes = ReadFile(p);
        return !bytes.empty() && bytes.back() == '\n';
    };
    // The file may appear before its line is written whole; a line ending in '\n' is taken as
    // complete.
    while (!fs::exists(p) || !whole()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}
