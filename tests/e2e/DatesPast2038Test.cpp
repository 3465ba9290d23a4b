// An update whose entries are dated after January 2038, where a 32-bit
// time_t ends: the archive walk (other target) and ditto (macOS) give each
// item its entry's date. With the time64 tests' clock preloaded, the whole
// run also happens with the clock itself past 2038.

#include "Harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <sys/stat.h>

using namespace e2e;

namespace {

std::array<int, 6> const k2040{2040, 2, 29, 12, 30, 4};
std::array<int, 6> const k2100{2100, 12, 31, 23, 59, 58};

// The entries' DOS dates are local time; the runs are in UTC.
std::time_t Utc(std::array<int, 6> const& d)
{
    std::tm tm{};
    tm.tm_year = d[0] - 1900;
    tm.tm_mon = d[1] - 1;
    tm.tm_mday = d[2];
    tm.tm_hour = d[3];
    tm.tm_min = d[4];
    tm.tm_sec = d[5];
    return ::timegm(&tm);
}

std::time_t Mtime(fs::path const& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return -1;
    return st.st_mtime;
}

class DatesPast2038 : public testing::TestWithParam<Variant> {
protected:
    bool macOS() const { return GetParam() == Variant::MacOS; }

    void SetUp() override
    {
        home_.writeSettings(1, !macOS());
        WriteFile(content_ / "version.txt", "2");
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
    }

    std::map<std::string, std::string> env() const
    {
        std::map<std::string, std::string> env{{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()},
                                               {"TZ", "UTC0"}};
        for (char const* name : {"LD_PRELOAD", "TARNHOLT_FAKE_NOW"})
            if (char const* value = std::getenv(name))
                env[name] = value;
        return env;
    }

    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
};

TEST_P(DatesPast2038, EveryItemGetsItsEntrysDate)
{
    std::string const script = GameScript("new", home_.started());
    // Folders that get files later take the date the files give them; the
    // empty ones keep their entry's.
    std::vector<ZipEntry> entries;
    std::vector<std::pair<std::string, std::array<int, 6>>> dated;
    if (macOS()) {
        entries = {{"Tarnholt - Vexmor.app/", ""},
                   {"Tarnholt - Vexmor.app/Contents/", ""},
                   {"Tarnholt - Vexmor.app/Contents/MacOS/", ""},
                   {"Tarnholt - Vexmor.app/Contents/MacOS/Tarnholt - Vexmor", script, 0755, false, false, k2040},
                   {"Tarnholt - Vexmor.app/Contents/Resources/levels.bin", "levels", 0644, false, false, k2100},
                   {"Tarnholt - Vexmor.app/Saves/", "", 0644, false, false, k2100}};
        dated = {{"Tarnholt - Vexmor.app/Contents/MacOS/Tarnholt - Vexmor", k2040},
                 {"Tarnholt - Vexmor.app/Contents/Resources/levels.bin", k2100},
                 {"Tarnholt - Vexmor.app/Saves", k2100}};
    } else {
        entries = {{"Tarnholt Vexmor.exe", script, 0755, false, false, k2040},
                   {"data/levels.bin", "levels", 0644, false, false, k2100},
                   {"saves/", "", 0644, false, false, k2100}};
        dated = {{"Tarnholt Vexmor.exe", k2040}, {"data/levels.bin", k2100}, {"saves", k2100}};
    }
    MakeZip(content_ / (macOS() ? "tarnholt_mac.zip" : "tarnholt_win.zip"), entries);
    ContentServer primary(kPrimaryPort, content_);
    ContentServer secondary(kSecondaryPort, content_);

    RunResult r = RunLauncher(GetParam(), home_, env());

    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus) << r.err;
    ASSERT_TRUE(WaitForFile(home_.started())) << r.err;
    for (auto const& [name, date] : dated)
        EXPECT_EQ(Utc(date), Mtime(home_.gameFolder() / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Variants, DatesPast2038, testing::Values(Variant::MacOS, Variant::Other),
                         [](testing::TestParamInfo<Variant> const& info) {
                             return std::string(VariantName(info.param));
                         });

}
