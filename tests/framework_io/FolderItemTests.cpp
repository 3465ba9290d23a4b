/*
 * Tests FolderItem against real files in a scratch folder. It covers child, parent and name of
 * paths, shell quoting, what kind of item is there, and listing a folder. It also covers creating,
 * deleting, locking and dating items, creating binary files, launching programs and bundles, the
 * XDG special folders and Unix permissions. Failed operations are checked through LastErrorCode,
 * compared with errno values or 0, rather than through exceptions. LaunchTest puts a pipe on
 * standard input and sets MARKER so that the launched reporter script writes where AwaitFile
 * looks. SpecialFolderTest saves and restores HOME and the XDG variables around each case.
 */
#include "support/ScratchFolder.h"

#include "BinaryStream.h"
#include "Date.h"
#include "FolderItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fwtest {

using testsupport::ReadFile;
using testsupport::ScratchFolder;

namespace {

using fw::FolderItem;
using ::testing::ElementsAre;

fw::Ref<FolderItem> Item(std::string const& path) { return fw::New<FolderItem>(path); }

// Because lstat is used, a link's own mode is read. If the call fails, st stays zeroed and the
// mode reads 0.
mode_t Mode(std::string const& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class FolderItemTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
};

// --- Names and paths.

struct RefusedName {
    // child is a std::string so that it can hold an embedded NUL byte; name labels the test
    // instance.
    char const* name;
    std::string child;
};

class ChildRefusalTest : public ::testing::TestWithParam<RefusedName> {};

TEST_P(ChildRefusalTest, NamesThatLeaveTheFolderGiveNil)
{
    // Each refused name is empty, is . or .., contains a slash or contains a NUL byte. Any of
    // these would name something other than a direct entry of the folder.
    EXPECT_FALSE(Item("/srv/game")->Child(fw::String(GetParam().child)));
}

INSTANTIATE_TEST_SUITE_P(Names, ChildRefusalTest, ::testing::Values(
    RefusedName{"Empty", ""},
    RefusedName{"Dot", "."},
    RefusedName{"DotDot", ".."},
    RefusedName{"Nested", "a/b"},
    RefusedName{"Slash", "/"},
    RefusedName{"Climbing", "../etc"},
    RefusedName{"TrailingSlash", "a/"},
    // The system would read only "..".
    RefusedName{"NulByte", std::string("..\0x", 4)}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(FolderItemPaths, ChildParentAndName)
{
    struct Case {
        // Cases cover a folder with and without a trailing slash, the root, and names that begin
        // with dots but are neither . nor ...
        std::string folder, name, child;
    } const cases[] = {
        {"/srv/game", "Data", "/srv/game/Data"},
        {"/srv/game/", "...", "/srv/game/..."},
        {"/srv/game", ".hidden", "/srv/game/.hidden"},
        {"/", "etc", "/etc"},
    };
    for (auto const& c : cases) {
        auto child = Item(c.folder)->Child(fw::String(c.name));
        ASSERT_TRUE(child) << c.name;
        EXPECT_EQ(child->path(), c.child);
        EXPECT_EQ(child->Name().str(), c.name);
        // The child is joined with a single slash even after "/srv/game/". Its Parent has the same
        // path as an item made from the folder string.
        EXPECT_EQ(NonNil(child->Parent()).path(), Item(c.folder)->path());
    }
    // The root has no parent and is named "/".
    EXPECT_FALSE(Item("/")->Parent());
    EXPECT_EQ(Item("/")->Name().str(), "/");
    EXPECT_EQ(NonNil(Item("/srv")->Parent()).path(), "/");
}

TEST_F(FolderItemTest, ShellPathSurvivesTheShell)
{
    // Names with blanks, quotes, a backslash, a newline, command substitution, a semicolon and a
    // leading dash. A shell would otherwise split or expand each of these, or read the dash as an
    // option.
    for (std::string name : {"plain", "with blank", "it's", "$HOME", "back\\slash", "quote\"d", "-dash",
                             "new\nline", "`uname`", "semi;colon", "'", "''"}) {
        std::string const path = scratch.write(name, "x");
        std::string const quoted = Item(path)->ShellPath().str();
        // printf %s adds no newline, so the output must equal the path exactly, including the
        // newline inside one name.
        std::string const command = "test -f " + quoted + " && printf %s " + quoted;
        FILE* shell = ::popen(command.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string output;
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, shell))
            output.append(buffer, n);
        // pclose gives 0 only if test -f found the file and printf succeeded.
        EXPECT_EQ(::pclose(shell), 0) << name;
        EXPECT_EQ(output, path) << name;
    }
}

// --- What is there.

TEST_F(FolderItemTest, KindsOfItemsWithoutFollowingLinks)
{
    scratch.write("file", "x");
    ::mkdir((scratch / "folder").c_str(), 0755);
    ::symlink((scratch / "folder").c_str(), (scratch / "linkToFolder").c_str());
    ::symlink((scratch / "nowhere").c_str(), (scratch / "dangling").c_str());
    // A link exists even when dangling and is never a directory, so each kind is judged from the
    // item itself and not from its target.
    struct Case {
        char const* name;
        bool exists, directory, link;
    } const cases[] = {
        {"file", true, false, false},
        {"folder", true, true, false},
        {"linkToFolder", true, false, true},
        {"dangling", true, false, true},
        {"missing", false, false, false},
    };
    for (auto const& c : cases) {
        auto item = Item(scratch / c.name);
        EXPECT_EQ(item->Exists(), c.exists) << c.name;
        EXPECT_EQ(item->Directory(), c.directory) << c.name;
        EXPECT_EQ(item->IsLink(), c.link) << c.name;
    }
}

// TrueItem is numbered from 1 to Count inclusive.
std::vector<std::string> Names(FolderItem const& folder)
{
    std::vector<std::string> names;
    for (int32_t i = 1; i <= folder.Count(); ++i)
        names.push_back(NonNil(folder.TrueItem(i)).Name().str());
    return names;
}

TEST_F(FolderItemTest, ItemsCountFromOneInByteOrderAndAreReadAfresh)
{
    for (char const* name : {"b", "a", "B", "a b", ".hidden"})
        scratch.write(name, "x");
    ::mkdir((scratch / "c").c_str(), 0755);
    scratch.write("c/inside", "x");
    ::symlink("/", (scratch / "d").c_str());
    auto folder = Item(scratch.path());

    // Byte order puts '.' before upper case and upper case before lower case, so ".hidden" comes
    // first, then "B", then "a". The link "d" is listed as a name, not followed.
    EXPECT_THAT(Names(*folder), ElementsAre(".hidden", "B", "a", "a b", "b", "c", "d"));
    // Index 0, an index past the seven items and a negative index all give nil.
    EXPECT_FALSE(folder->TrueItem(0));
    EXPECT_FALSE(folder->TrueItem(8));
    EXPECT_FALSE(folder->TrueItem(-1));
    EXPECT_TRUE(NonNil(folder->TrueItem(7)).IsLink()) << "TrueItem gives the link itself";

    // After a file is added and another removed, the same item lists the new state: "b" is gone,
    // and "0" sorts after ".hidden" and before "B".
    scratch.write("0", "x");
    ASSERT_EQ(::unlink((scratch / "b").c_str()), 0);
    EXPECT_THAT(Names(*folder), ElementsAre(".hidden", "0", "B", "a", "a b", "c", "d"));
}

TEST_F(FolderItemTest, CountIsZeroForWhatIsNoFolder)
{
    scratch.write("file", "x");
    ::mkdir((scratch / "empty").c_str(), 0755);
    ::symlink(scratch.path().c_str(), (scratch / "link").c_str());
    // A file, an empty folder, a link to a full folder and a missing path all count 0, and none
    // has an item 1.
    for (char const* name : {"file", "empty", "link", "missing"}) {
        EXPECT_EQ(Item(scratch / name)->Count(), 0) << name;
        EXPECT_FALSE(Item(scratch / name)->TrueItem(1)) << name;
    }
}

// --- Changing things.

TEST_F(FolderItemTest, CreateAsFolderRecordsErrorsOnly)
{
    auto folder = Item(scratch / "new");
    folder->CreateAsFolder();
    EXPECT_EQ(folder->LastErrorCode(), 0);
    EXPECT_TRUE(folder->Directory());
    // Only the owner's bits are checked, since the umask may clear the others.
    EXPECT_EQ(Mode(folder->path()) & 0700, 0700);
    folder->CreateAsFolder();
    // A second call leaves the folder in place and records EEXIST without raising.
    EXPECT_EQ(folder->LastErrorCode(), EEXIST);
    auto nested = Item(scratch / "missing/new");
    nested->CreateAsFolder();
    // Missing parents are not created, so the call records ENOENT.
    EXPECT_EQ(nested->LastErrorCode(), ENOENT);
}

TEST_F(FolderItemTest, DeleteRemovesOneItemOnly)
{
    scratch.write("file", "x");
    scratch.write("target", "x");
    ::symlink((scratch / "target").c_str(), (scratch / "link").c_str());
    ::mkdir((scratch / "empty").c_str(), 0755);
    ::mkdir((scratch / "full").c_str(), 0755);
    scratch.write("full/inside", "x");
    struct Case {
        char const* name;
        int32_t error;
        bool goneAfter;
    } const cases[] = {
        {"file", 0, true},
        {"link", 0, true},
        {"empty", 0, true},
        {"full", ENOTEMPTY, false},
        {"missing", ENOENT, true},
    };
    // A folder with something in it stays and records ENOTEMPTY. A missing item records ENOENT and
    // counts as gone.
    for (auto const& c : cases) {
        auto item = Item(scratch / c.name);
        item->Delete();
        EXPECT_EQ(item->LastErrorCode(), c.error) << c.name;
        EXPECT_EQ(!item->Exists(), c.goneAfter) << c.name;
    }
    EXPECT_TRUE(Item(scratch / "target")->Exists()) << "a link's target stays";
    EXPECT_TRUE(Item(scratch / "full/inside")->Exists());
}

TEST_F(FolderItemTest, LockedIsTheOwnersWritePermission)
{
    auto file = Item(scratch.write("file", "x", 0664));
    EXPECT_FALSE(file->Locked());
    // Locking clears only the owner's write bit: 0664 becomes 0464, and the group's write bit
    // stays.
    file->setLocked(true);
    EXPECT_EQ(Mode(file->path()), 0464u);
    EXPECT_TRUE(file->Locked());
    file->setLocked(false);
    EXPECT_EQ(Mode(file->path()), 0664u);
    EXPECT_FALSE(file->Locked());

    // A link is never locked, and locking it leaves its target alone.
    ::symlink(file->path().c_str(), (scratch / "link").c_str());
    auto link = Item(scratch / "link");
    // On a link setLocked records a non-zero error, Locked stays false, and the target keeps 0664.
    link->setLocked(true);
    EXPECT_NE(link->LastErrorCode(), 0);
    EXPECT_FALSE(link->Locked());
    EXPECT_EQ(Mode(file->path()), 0664u);
}

TEST_F(FolderItemTest, ModificationDateIsSetOnTheItemItself)
{
    auto file = Item(scratch.write("file", "x"));
    ::symlink(file->path().c_str(), (scratch / "link").c_str());
    auto link = Item(scratch / "link");
    // Read before the link is dated, to show afterwards that the target's time did not move.
    std::time_t const fileTime = NonNil(file->ModificationDate()).toTime();

    auto date = fw::New<fw::Date>(std::time_t(1000000000));
    // Dating through the link sets the link's own time to 1000000000, while the target keeps its
    // earlier time.
    link->setModificationDate(date.get());
    EXPECT_EQ(link->LastErrorCode(), 0);
    EXPECT_EQ(NonNil(link->ModificationDate()).toTime(), 1000000000);
    EXPECT_EQ(NonNil(file->ModificationDate()).toTime(), fileTime) << "the link's target was changed";

    file->setModificationDate(date.get());
    struct stat st {};
    ::stat(file->path().c_str(), &st);
    EXPECT_EQ(st.st_mtime, 1000000000);

    // A missing item has no modification date: the result is nil, not time 0.
    EXPECT_FALSE(Item(scratch / "missing")->ModificationDate());
}

TEST_F(FolderItemTest, CreationDateCannotBeSetButSayingSoIsNoError)
{
    auto file = Item(scratch.write("file", "x"));
    auto created = file->CreationDate();
    ASSERT_TRUE(created);
    EXPECT_LE(created->toTime(), std::time(nullptr));

    auto date = fw::New<fw::Date>(std::time_t(1000000000));
    // setCreationDate neither raises nor records an error, and the creation date reads the same as
    // before.
    EXPECT_NO_THROW(file->setCreationDate(date.get()));
    EXPECT_EQ(file->LastErrorCode(), 0);
    EXPECT_EQ(NonNil(file->CreationDate()).toTime(), created->toTime());
    EXPECT_FALSE(Item(scratch / "missing")->CreationDate());
}

// --- CreateBinaryFile never writes through a link.

TEST_F(FolderItemTest, CreateBinaryFileReplacesAFile)
{
    auto file = Item(scratch.write("file", "old content"));
    // The stream starts on an emptied file, so "old content" is replaced by the two bytes of 1.
    auto stream = file->CreateBinaryFile(fw::String("text"));
    ASSERT_TRUE(stream);
    stream->WriteInt16(1);
    stream->Close();
    EXPECT_EQ(ReadFile(file->path()), std::string("\x00\x01", 2));

    auto created = Item(scratch / "new");
    ASSERT_TRUE(created->CreateBinaryFile(fw::String("text")));
    EXPECT_TRUE(created->Exists());
    // At least owner read and write are set on a newly created file.
    EXPECT_EQ(Mode(created->path()) & 0600, 0600u);
}

TEST_F(FolderItemTest, CreateBinaryFileRefusesLinks)
{
    scratch.write("target", "keep");
    ::symlink((scratch / "target").c_str(), (scratch / "link").c_str());
    ::symlink((scratch / "absent").c_str(), (scratch / "dangling").c_str());
    for (char const* name : {"link", "dangling"}) {
        auto item = Item(scratch / name);
        // Both a live link and a dangling link give nil with ELOOP and are still links afterwards;
        // the dangling link's target is not created.
        EXPECT_FALSE(item->CreateBinaryFile(fw::String("text"))) << name;
        EXPECT_EQ(item->LastErrorCode(), ELOOP) << name;
        EXPECT_TRUE(item->IsLink()) << name;
    }
    EXPECT_EQ(ReadFile(scratch / "target"), "keep");
    EXPECT_FALSE(Item(scratch / "absent")->Exists());
    // A missing parent folder also gives nil.
    EXPECT_FALSE(Item(scratch / "missing/file")->CreateBinaryFile(fw::String("text")));
}

// --- Launch.

// Waits (bounded) for a file the launched program writes.
std::optional<std::string> AwaitFile(std::string const& path)
{
    // Up to 1000 tries 10 ms apart, about ten seconds, before giving up with nullopt.
    for (int i = 0; i < 1000; ++i) {
        if (::access(path.c_str(), F_OK) == 0)
            return ReadFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// Nothing we started is left for us to reap.
bool NoChildLeft()
{
    int status;
    // With WNOHANG, waitpid fails with ECHILD only when this process has no child at all, whether
    // running or unreaped.
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// A program that reports its standard input and session, then renames its
// report into place so that it is never read half-written.
std::string const kReporter =
    "#!/bin/sh\n"
    "{ echo \"stdin=$(readlink /proc/$$/fd/0)\"\n"
    "  echo \"sid=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4)\"; } > \"$MARKER.tmp\"\n"
    "mv \"$MARKER.tmp\" \"$MARKER\"\n";

// Our standard input is a pipe while launching, so a program that inherited
// it would not report /dev/null however the tests are run.
class LaunchTest : public FolderItemTest {
protected:
    // MARKER is set before any launch, so the reporter script inherits it and knows where to
    // write.
    void SetUp() override
    {
        ::setenv("MARKER", (scratch / "marker").c_str(), 1);
        // The pipe's read end becomes standard input, and the saved copy of the old one is
        // restored in TearDown. The write end stays open, so a program that inherited this input
        // would report a pipe rather than /dev/null.
        ASSERT_EQ(::pipe(pipe_), 0);
        savedStdin_ = ::dup(STDIN_FILENO);
        ::dup2(pipe_[0], STDIN_FILENO);
    }
    // Puts the saved descriptor back on 0 before closing the copies and both pipe ends, then drops
    // MARKER.
    void TearDown() override
    {
        ::dup2(savedStdin_, STDIN_FILENO);
        ::close(savedStdin_);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
        ::unsetenv("MARKER");
    }

private:
    // Stay -1 until SetUp fills them.
    int pipe_[2] = {-1, -1};
    int savedStdin_ = -1;
};

TEST_F(LaunchTest, StartsDetachedPrograms)
{
    ::mkdir((scratch / "Game.app").c_str(), 0755);
    ::mkdir((scratch / "Game.app/Contents").c_str(), 0755);
    ::mkdir((scratch / "Game.app/Contents/MacOS").c_str(), 0755);
    scratch.write("Game.app/Contents/MacOS/Game", kReporter, 0755);
    scratch.write("tool it's", kReporter, 0755);

    // The old marker is removed before each launch, so AwaitFile sees only this program's report.
    for (char const* name : {"Game.app", "tool it's"}) {
        ::unlink((scratch / "marker").c_str());
        auto item = Item(scratch / name);
        item->Launch();
        EXPECT_EQ(item->LastErrorCode(), 0) << name;
        // The started program is not our child, so nothing is left for us to reap.
        EXPECT_TRUE(NoChildLeft()) << name;
        auto report = AwaitFile(scratch / "marker");
        ASSERT_TRUE(report) << name << " did not start";
        EXPECT_THAT(*report, ::testing::HasSubstr("stdin=/dev/null\n")) << name;
        // The report must not show our session id, which means the program runs in a session of
        // its own.
        EXPECT_EQ(report->find("sid=" + std::to_string(::getsid(0)) + "\n"), std::string::npos)
            << name << " shares our session: " << *report;
    }
}

// Nothing is started, and the system's reason is kept.
TEST_F(LaunchTest, ReportsWhyWhatCannotBeStartedDoesNot)
{
    scratch.write("notes.txt", kReporter, 0644);
    scratch.write("no script", "just words\n", 0755);
    ::mkdir((scratch / "Folder").c_str(), 0755);
    ::mkdir((scratch / "Empty.app").c_str(), 0755);
    ::mkdir((scratch / ".app").c_str(), 0755);
    ::symlink("nowhere", (scratch / "Dangling.app").c_str());
    struct Case {
        char const* name;
        int error;
    };
    // No execute bit gives EACCES, and a plain folder or one named only ".app" gives EISDIR. A
    // bundle without its program, a missing path or a dangling link gives ENOENT. An executable
    // text file with no #! line gives ENOEXEC.
    for (Case const c : {Case{"notes.txt", EACCES}, Case{"no script", ENOEXEC}, Case{"Folder", EISDIR},
                         Case{"Empty.app", ENOENT}, Case{".app", EISDIR}, Case{"missing", ENOENT},
                         Case{"Dangling.app", ENOENT}}) {
        auto item = Item(scratch / c.name);
        item->Launch();
        EXPECT_EQ(item->LastErrorCode(), c.error) << c.name << ": " << std::strerror(item->LastErrorCode());
        EXPECT_TRUE(NoChildLeft()) << c.name << " started something";
    }
}

// Which program a bundle runs: the one its Info.plist names, else its name
// less ".app" and trailing blanks; links to a bundle or a program are
// followed, a name that would leave Contents/MacOS is not taken.
struct BundleCase {
    char const* name;
    char const* bundle;      // made in the scratch folder
    char const* program;     // below Contents/MacOS
    std::string infoPlist;   // the Info.plist's bytes; "" none
    char const* linkName;    // "" launch the bundle itself, else a link of that name to it
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(BundleCase const& c, std::ostream* os) { *os << c.name; }

// A minimal plist whose CFBundleExecutable key names the bundle's program.
std::string Plist(std::string const& executable)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>CFBundleIdentifier</key><string>com.example.game</string>\n"
           "<key>CFBundleExecutable</key><string>" + executable + "</string>\n</dict>\n</plist>\n";
}

// Builds on LaunchTest, so each case also runs with a piped standard input and MARKER set.
class BundleLaunch : public LaunchTest, public ::testing::WithParamInterface<BundleCase> {};

TEST_P(BundleLaunch, StartsTheProgramTheBundleNames)
{
    BundleCase const& c = GetParam();
    // Bundles are made under a subfolder of their own, and links to them are made in the scratch
    // folder itself.
    std::string const bundle = std::string("bundles/") + c.bundle;
    std::filesystem::create_directories(scratch / bundle / "Contents/MacOS");
    scratch.write(bundle + "/Contents/MacOS/" + c.program, kReporter, 0755);
    if (!c.infoPlist.empty())
        scratch.write(bundle + "/Contents/Info.plist", c.infoPlist);
    std::string launched = (scratch / bundle).string();
    if (*c.linkName) {
        ASSERT_EQ(0, ::symlink(launched.c_str(), (scratch / c.linkName).c_str()));
        launched = (scratch / c.linkName).string();
    }
    // canonical also resolves any links in the scratch path, so ProgramPath is expected in fully
    // resolved form.
    auto item = Item(launched);
    // A link is followed to the bundle, which it then is.
    EXPECT_EQ(std::filesystem::canonical(scratch / bundle).string() + "/Contents/MacOS/" + c.program,
              item->ProgramPath());
    item->Launch();
    EXPECT_EQ(0, item->LastErrorCode()) << std::strerror(item->LastErrorCode());
    EXPECT_TRUE(AwaitFile(scratch / "marker")) << "nothing started";
}

// "Game  .app" without a plist runs "Game", its trailing blanks dropped. A plist without the key,
// one that is no plist, or one whose name climbs out with .. all fall back to the bundle's name.
INSTANTIATE_TEST_SUITE_P(Cases, BundleLaunch, ::testing::Values(
    BundleCase{"NamedByItsInfoPlist", "Game.app", "Vexmor", Plist("Vexmor"), ""},
    BundleCase{"BlankNameNamedByItsInfoPlist", "Game .app", "Vexmor", Plist("Vexmor"), ""},
    BundleCase{"BlankNameWithoutAnInfoPlist", "Game  .app", "Game", "", ""},
    BundleCase{"InfoPlistWithoutTheKey", "Game.app", "Game", "<plist><dict></dict></plist>", ""},
    BundleCase{"InfoPlistThatIsNoPlist", "Game.app", "Game", "not a plist", ""},
    BundleCase{"InfoPlistNamingAPathOutside", "Game.app", "Game", Plist("../../../tool it's"), ""},
    BundleCase{"LinkToABundle", "Elsewhere.app", "Elsewhere", "", "Game.app"},
    BundleCase{"LinkToABundleWithAnInfoPlist", "Elsewhere.app", "Vexmor", Plist("Vexmor"), "Game.app"}),
    [](auto const& info) { return std::string(info.param.name); });

// --- Special folders.

struct SpecialCase {
    char const* name;
    char const* variable;
    std::optional<std::string> value; // nullopt: unset
    std::optional<std::string> home;  // nullopt: unset
    std::string expected;             // "~" stands for the password database's home
};

class SpecialFolderTest : public ::testing::TestWithParam<SpecialCase> {
protected:
    // Only variables that are set are saved, so TearDown can tell set from unset and restore each
    // case.
    void SetUp() override
    {
        for (char const* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            if (char const* s = std::getenv(v))
                saved_[v] = s;
    }
    void TearDown() override
    {
        // A variable that was unset at SetUp is unset again, not set to an empty string.
        for (char const* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            if (saved_.count(v))
                ::setenv(v, saved_[v].c_str(), 1);
            else
                ::unsetenv(v);
        }
    }

private:
    std::map<std::string, std::string> saved_;
};

void SetOrUnset(char const* variable, std::optional<std::string> const& value)
{
    if (value)
        ::setenv(variable, value->c_str(), 1);
    else
        ::unsetenv(variable);
}

TEST_P(SpecialFolderTest, FollowsTheXDGVariables)
{
    SpecialCase const& c = GetParam();
    // The variable chooses the folder asked for: XDG_CONFIG_HOME leads to Preferences, anything
    // else to InternetCache.
    bool const config = std::string(c.variable) == "XDG_CONFIG_HOME";
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    // Both XDG variables were cleared just above, so only this case's variable and HOME play a
    // part.
    SetOrUnset(c.variable, c.value);
    SetOrUnset("HOME", c.home);

    std::string expected = c.expected;
    // A leading "~" is replaced by the current user's home from the password database. The cases
    // expect that home when HOME is unset or relative.
    if (expected.starts_with("~")) {
        passwd const* entry = ::getpwuid(::getuid());
        ASSERT_NE(entry, nullptr);
        expected = entry->pw_dir + expected.substr(1);
    }
    auto folder = config ? fw::SpecialFolder::Preferences() : fw::SpecialFolder::InternetCache();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path(), expected);
    // The given HOME does not exist and must stay so: the folder's path is given without creating
    // its parents.
    EXPECT_FALSE(Item("/nonexistent-home-for-tests")->Exists()) << "parents are not created";
    // Removes the folder made for an absolute /tmp value, which the call may have created.
    if (c.value && (*c.value).starts_with("/tmp/"))
        ::rmdir(c.value->c_str());
}

// Uses the fixture so that XDG_CONFIG_HOME is put back afterwards.
TEST_F(SpecialFolderTest, AMissingFolderIsCreatedPrivate)
{
    ScratchFolder scratch;
    std::string const config = (scratch / "config").string();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    auto folder = fw::SpecialFolder::Preferences();
    ASSERT_TRUE(folder);
    struct stat st {};
    ASSERT_EQ(0, ::stat(config.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Created with mode 0700, with no group or other bits.
    EXPECT_EQ(0700u, st.st_mode & 07777);
}

// An empty or relative XDG value is treated as unset, and so is a relative HOME. Unset cases fall
// back to HOME's .config or .cache.
INSTANTIATE_TEST_SUITE_P(Cases, SpecialFolderTest, ::testing::Values(
    SpecialCase{"ConfigSet", "XDG_CONFIG_HOME", "/tmp/tarnholt-xdg-test-config", "/nonexistent-home-for-tests",
                "/tmp/tarnholt-xdg-test-config"},
    SpecialCase{"ConfigUnset", "XDG_CONFIG_HOME", std::nullopt, "/nonexistent-home-for-tests",
                "/nonexistent-home-for-tests/.config"},
    SpecialCase{"ConfigEmpty", "XDG_CONFIG_HOME", "", "/nonexistent-home-for-tests",
                "/nonexistent-home-for-tests/.config"},
    SpecialCase{"ConfigRelative", "XDG_CONFIG_HOME", "relative/config", "/nonexistent-home-for-tests",
                "/nonexistent-home-for-tests/.config"},
    SpecialCase{"ConfigNoHome", "XDG_CONFIG_HOME", std::nullopt, std::nullopt, "~/.config"},
    SpecialCase{"ConfigRelativeHome", "XDG_CONFIG_HOME", std::nullopt, "relative", "~/.config"},
    SpecialCase{"CacheSet", "XDG_CACHE_HOME", "/tmp/tarnholt-xdg-test-cache", "/nonexistent-home-for-tests",
                "/tmp/tarnholt-xdg-test-cache"},
    SpecialCase{"CacheUnset", "XDG_CACHE_HOME", std::nullopt, "/nonexistent-home-for-tests",
                "/nonexistent-home-for-tests/.cache"},
    SpecialCase{"CacheRelative", "XDG_CACHE_HOME", "cache", "/nonexistent-home-for-tests",
                "/nonexistent-home-for-tests/.cache"},
    SpecialCase{"CacheNoHome", "XDG_CACHE_HOME", std::nullopt, std::nullopt, "~/.cache"}),
    [](auto const& info) { return std::string(info.param.name); });

}
}

// --- Permissions.

namespace fwtest {

TEST(FolderItemPermissions, SetsTheUnixBitsButNeverThroughALink)
{
    ScratchFolder scratch;
    std::string const file = scratch.write("game.exe", "#!/bin/sh\n");
    fw::FolderItem item(file);
    item.setPermissions(0755);
    EXPECT_EQ(0755, item.Permissions());
    item.setPermissions(04777); // set-id bits are never given
    EXPECT_EQ(0777, item.Permissions());
    struct stat st {};
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    // stat confirms that no set-id or sticky bit reached the file.
    EXPECT_EQ(0u, st.st_mode & 07000);

    std::string const link = scratch / "link";
    ASSERT_EQ(0, ::symlink(file.c_str(), link.c_str()));
    // Setting permissions through the link leaves the target at 0777.
    fw::FolderItem(link).setPermissions(0600);
    EXPECT_EQ(0777, item.Permissions());
}

}
