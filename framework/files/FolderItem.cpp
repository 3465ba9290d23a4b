#include "FolderItem.h"

#include "BinaryStream.h"
#include "BundleProgram.h"
#include "Date.h"
#include "DetachedProcess.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

bool Lstat(std::string const& path, struct stat& st, int32_t& error)
{
    if (::lstat(path.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    error = 0;
    return true;
}

// Sets the item's mode to change(its mode now). Never through a symbolic
// link: chmod would change the link's target.
template<class Change>
void ChangeMode(std::string const& path, int32_t& error, Change change)
{
    struct stat st;
    if (!Lstat(path, st, error))
        return;
    if (S_ISLNK(st.st_mode)) {
        error = EOPNOTSUPP;
        return;
    }
    error = ::fchmodat(AT_FDCWD, path.c_str(), change(st.st_mode), 0) == 0 ? 0 : errno;
}

// The folder's entries other than "." and "..", sorted by their bytes so
// that indexes are stable between calls.
std::vector<std::string> ReadEntries(std::string const& path, int32_t& error)
{
    std::vector<std::string> names;
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        error = errno;
        return names;
    }
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) {
        error = errno;
        return names;
    }
    fd.release(); // the folder stream's now
    error = 0;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string HomeFolder()
{
    if (char const* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

Ref<FolderItem> UserFolder(char const* variable, char const* fallback)
{
    Ref<FolderItem> folder;
    if (char const* value = std::getenv(variable); value && value[0] == '/') {
        folder = New<FolderItem>(value);
    } else {
        std::string home = HomeFolder();
        if (home.empty())
            return nullptr;
        folder = New<FolderItem>(home)->Child(String(fallback));
    }
    // The user's folders exist on a desktop system; a fresh account may not
    // have them yet, so make the one asked for (private, as is usual),
    // without its parents.
    if (folder && !folder->Exists())
        ::mkdir(folder->path().c_str(), 0700);
    return folder;
}

}

FolderItem::FolderItem(std::string path)
    : path_(std::move(path))
{
    while (path_.size() > 1 && path_.back() == '/')
        path_.pop_back();
}

ClassInfo const& FolderItem::Class()
{
    static ClassInfo const info("FolderItem", &Object::Class());
    return info;
}

Ref<FolderItem> FolderItem::Child(String const& name) const
{
    std::string_view const n = name.view();
    if (n.empty() || n == "." || n == ".." || n.find('/') != n.npos || n.find('\0') != n.npos)
        return nullptr;
    return New<FolderItem>(path_ == "/" ? "/" + std::string(n) : path_ + "/" + std::string(n));
}

Ref<FolderItem> FolderItem::Parent() const
{
    size_t const slash = path_.rfind('/');
    if (path_ == "/" || slash == std::string::npos)
        return nullptr;
    return New<FolderItem>(slash == 0 ? std::string("/") : path_.substr(0, slash));
}

String FolderItem::Name() const
{
    if (path_ == "/")
        return String("/");
    size_t const slash = path_.rfind('/');
    return String(slash == std::string::npos ? path_ : path_.substr(slash + 1));
}

String FolderItem::ShellPath() const
{
    // Inside single quotes only the quote itself is special; it is closed,
    // given escaped, and reopened.
    std::string quoted = "'";
    for (char c : path_) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return String(quoted);
}

bool FolderItem::Exists() const
{
    struct stat st;
    return Lstat(path_, st, lastError_);
}

bool FolderItem::Directory() const
{
    struct stat st;
    return Lstat(path_, st, lastError_) && S_ISDIR(st.st_mode);
}

bool FolderItem::IsLink() const
{
    struct stat st;
    return Lstat(path_, st, lastError_) && S_ISLNK(st.st_mode);
}

void FolderItem::CreateAsFolder() const
{
    lastError_ = ::mkdir(path_.c_str(), 0755) == 0 ? 0 : errno;
}

void FolderItem::Delete() const
{
    struct stat st;
    if (!Lstat(path_, st, lastError_))
        return;
    int const result = S_ISDIR(st.st_mode) ? ::rmdir(path_.c_str()) : ::unlink(path_.c_str());
    lastError_ = result == 0 ? 0 : errno;
}

int32_t FolderItem::Count() const
{
    return static_cast<int32_t>(ReadEntries(path_, lastError_).size());
}

Ref<FolderItem> FolderItem::TrueItem(int32_t index) const
{
    std::vector<std::string> const names = ReadEntries(path_, lastError_);
    if (index < 1 || static_cast<size_t>(index) > names.size())
        return nullptr;
    return Child(String(names[static_cast<size_t>(index) - 1]));
}

bool FolderItem::Locked() const
{
    struct stat st;
    return Lstat(path_, st, lastError_) && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

void FolderItem::setLocked(bool locked) const
{
    ChangeMode(path_, lastError_, [locked](mode_t mode) {
        return locked ? (mode & 07777 & ~S_IWUSR) : ((mode & 07777) | S_IWUSR);
    });
}

int32_t FolderItem::Permissions() const
{
    struct stat st;
    if (!Lstat(path_, st, lastError_))
        return 0;
    return static_cast<int32_t>(st.st_mode & 0777);
}

void FolderItem::setPermissions(int32_t permissions) const
{
    ChangeMode(path_, lastError_, [permissions](mode_t mode) {
        return (mode & 07000 & ~(S_ISUID | S_ISGID)) | (static_cast<mode_t>(permissions) & 0777);
    });
}

Ref<Date> FolderItem::CreationDate() const
{
    struct statx stx;
    if (::statx(AT_FDCWD, path_.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &stx) != 0) {
        lastError_ = errno;
        return nullptr;
    }
    lastError_ = 0;
    auto const& stamp = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
    // statx's seconds are 64-bit whatever time_t is; ours is too.
    static_assert(sizeof(std::time_t) == sizeof(stamp.tv_sec), "build with _TIME_BITS=64");
    return New<Date>(static_cast<std::time_t>(stamp.tv_sec));
}

void FolderItem::setCreationDate(Date*) const
{
    // Nothing on Linux can set a creation time; the launcher only copies
    // dates along, so quietly keeping the old one is the useful answer.
    lastError_ = 0;
}

Ref<Date> FolderItem::ModificationDate() const
{
    struct stat st;
    if (!Lstat(path_, st, lastError_))
        return nullptr;
    return New<Date>(st.st_mtime);
}

void FolderItem::setModificationDate(Date* date) const
{
    // A date that no time_t holds is refused, never written as -1 (1969).
    std::optional<std::time_t> const moment = NonNil(date).moment();
    if (!moment) {
        lastError_ = EOVERFLOW;
        return;
    }
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = *moment;
    times[1].tv_nsec = 0;
    lastError_ = ::utimensat(AT_FDCWD, path_.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int FolderItem::openForWriting(bool exclusive) const
{
    return open(O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC));
}

int FolderItem::openKeepingContents() const
{
    return open(O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW);
}

int FolderItem::open(int flags) const
{
    int const fd = ::open(path_.c_str(), flags, 0644);
    lastError_ = fd >= 0 ? 0 : errno;
    return fd;
}

Ref<BinaryStream> FolderItem::CreateBinaryFile(String const&) const
{
    base::UniqueFd fd(openForWriting(false));
    if (!fd.valid())
        return nullptr;
    std::FILE* file = ::fdopen(fd.get(), "r+b");
    if (!file) {
        lastError_ = errno;
        return nullptr;
    }
    fd.release(); // the stream's now
    // The stream flushes after every write anyway; without a buffer each
    // write is one system call straight from the caller's bytes, where a
    // buffer would cost an fstat to size it, a copy, and a second write for
    // the tail of every chunk.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return New<BinaryStream>(file);
}

namespace {

// What the item is once links are followed: a game kept on another disk
// behind a link is the bundle the link points to, under that bundle's name.
std::string Resolved(std::string const& path)
{
    std::unique_ptr<char, decltype(&std::free)> const real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

bool IsBundle(std::string const& path, struct stat const& st)
{
    return S_ISDIR(st.st_mode) && IsBundleName(path.substr(path.rfind('/') + 1));
}

}

std::string FolderItem::ProgramPath() const
{
    std::string const path = Resolved(path_);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && IsBundle(path, st))
        return BundleProgram(path);
    return path;
}

void FolderItem::Launch(bool) const
{
    std::string const path = Resolved(path_);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        lastError_ = errno;
        return;
    }
    if (S_ISDIR(st.st_mode) && !IsBundle(path, st)) {
        lastError_ = EISDIR;
        return;
    }
    // Whatever keeps the program from running is said by the exec itself.
    lastError_ = StartDetached(ProgramPath(), {});
}

namespace SpecialFolder {

Ref<FolderItem> Preferences() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

Ref<FolderItem> InternetCache() { return UserFolder("XDG_CACHE_HOME", ".cache"); }

}

}
