#include "KeptAside.h"

#include "FolderNames.h"
#include "InstallFailure.h"
#include "InstallNames.h"
#include "RemoveTree.h"
#include "RenameItem.h"
#include "UniqueFd.h"
#include "WriteAll.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarnholt {

namespace {

// The record's name in the kept folder; kept items are named by numbers.
constexpr char kRecordName[] = "record";
// Each line of the record ends in a NUL byte, which no path holds; a line
// without one was cut short by a kill and names a step never taken.
constexpr char kVersionLine[] = "version ";
constexpr char kKeepLine[] = "keep ";
constexpr char kAddLine[] = "add ";
constexpr char kCompleteLine[] = "complete";

bool IsFolder(struct stat const& st) { return S_ISDIR(st.st_mode); }

// Makes what was written into `path` (a file or a folder) durable: 0, or
// the error number.
int SyncItem(std::string const& path)
{
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    int const error = ::fsync(fd.get()) == 0 ? 0 : errno;
    int const closeError = fd.close();
    return error != 0 ? error : closeError;
}

// The record's whole lines: 0, or the error number of the read.
int ReadRecord(std::string const& path, std::vector<std::string>& lines)
{
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    std::string bytes;
    char buffer[65536];
    int error = 0;
    for (;;) {
        ssize_t const n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    if (int const closeError = fd.close(); error == 0)
        error = closeError;
    for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        lines.push_back(bytes.substr(start, end - start));
    return error;
}

struct Record {
    bool begun = false; // its first line is whole: something may have been done
    bool complete = false;
    int16_t version = 0;
    std::vector<std::string> steps;
};

Record Parse(std::vector<std::string>&& lines)
{
    Record record;
    if (lines.empty() || !lines.front().starts_with(kVersionLine))
        return record;
    std::string_view const v = std::string_view(lines.front()).substr(sizeof kVersionLine - 1);
    if (std::from_chars(v.data(), v.data() + v.size(), record.version).ec != std::errc())
        return record;
    record.begun = true;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == kCompleteLine)
            record.complete = true;
        else
            record.steps.push_back(std::move(lines[i]));
    }
    return record;
}

// Takes one step of the record back: false with a reason when it cannot.
bool Undo(std::string const& step, std::string const& folder, std::string const& game, std::string& reason)
{
    if (step.starts_with(kAddLine)) {
        // Whatever stands there now was made by the install.
        reason = fw::RemoveTree(game + "/" + step.substr(sizeof kAddLine - 1));
        return reason.empty();
    }
    if (!step.starts_with(kKeepLine))
        return true;
    size_t const blank = step.find(' ', sizeof kKeepLine - 1);
    if (blank == std::string::npos)
        return true;
    std::string const kept = folder + "/" + step.substr(sizeof kKeepLine - 1, blank - (sizeof kKeepLine - 1));
    std::string const place = game + "/" + step.substr(blank + 1);
    struct stat st;
    if (::lstat(kept.c_str(), &st) != 0) {
        // Never moved (killed before the rename), or back already.
        if (errno == ENOENT)
            return true;
        reason = CannotRead(kept, errno);
        return false;
    }
    // What the install put in its place goes; the kept item takes it whole.
    reason = fw::RemoveTree(place);
    if (reason.empty() && fw::RenameItem(kept, place) != 0)
        reason = CannotMove(kept, errno);
    return reason.empty();
}

// A kept folder of the launchers before the record: the kept items at their
// paths below it, folders of the game that only hold kept items among them.
// Put back as they did; without a record nothing better is known.
bool PutBackByPath(std::string const& kept, std::string const& game, std::string& reason)
{
    struct Level {
        std::string kept, game;
        std::vector<std::string> names;
    };
    std::vector<Level> levels;
    auto enter = [&](std::string k, std::string g) {
        Level level{std::move(k), std::move(g), {}};
        int const error = fw::FolderNames(level.kept, level.names);
        if (error != 0)
            reason = CannotRead(level.kept, error);
        levels.push_back(std::move(level));
        return error == 0;
    };
    if (!enter(kept, game))
        return false;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.names.empty()) {
            if (::rmdir(level.kept.c_str()) != 0) {
                reason = CannotRemove(level.kept, errno);
                return false;
            }
            levels.pop_back();
            continue;
        }
        std::string const name = std::move(level.names.back());
        level.names.pop_back();
        std::string const from = level.kept + "/" + name;
        std::string const to = level.game + "/" + name;
        struct stat keptStat, gameStat;
        if (::lstat(from.c_str(), &keptStat) != 0) {
            reason = CannotRead(from, errno);
            return false;
        }
        bool const standing = ::lstat(to.c_str(), &gameStat) == 0;
        if (standing && IsFolder(keptStat) && IsFolder(gameStat)) {
            if (!enter(from, to))
                return false;
            continue;
        }
        reason = fw::RemoveTree(to);
        if (reason.empty() && fw::RenameItem(from, to) != 0)
            reason = CannotMove(from, errno);
        if (!reason.empty())
            return false;
    }
    return true;
}

std::string DoneName(std::string const& game)
{
    return game + "/" + kDonePrefix + std::to_string(::getpid());
}

}

KeptAside::KeptAside(std::string gameFolder)
    : game_(std::move(gameFolder))
    , folder_(game_ + "/" + kKeptName)
{
}

void KeptAside::begin(int16_t version)
{
    if (::mkdir(folder_.c_str(), 0700) != 0)
        throw InstallFailure{CannotWrite(folder_, errno)};
    started_ = true;
    std::string const record = folder_ + "/" + kRecordName;
    record_.reset(::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    if (!record_.valid())
        throw InstallFailure{CannotWrite(record, errno)};
    append(kVersionLine + std::to_string(version));
    // On the disk, with its folder's name, before the first step.
    for (std::string const& path : {record, folder_, game_})
        if (int const error = SyncItem(path))
            throw InstallFailure{CannotWrite(path, error)};
}

void KeptAside::append(std::string const& line)
{
    if (int const error = fw::WriteAll(record_.get(), line.c_str(), line.size() + 1))
        throw InstallFailure{CannotWrite(folder_ + "/" + kRecordName, error)};
}

void KeptAside::keep(std::string_view relative)
{
    std::string const number = std::to_string(kept_++);
    append(kKeepLine + number + " " + std::string(relative));
    keptPaths_.emplace(relative);
    std::string const from = game_ + "/" + std::string(relative);
    if (fw::RenameItem(from, folder_ + "/" + number) != 0)
        throw InstallFailure{CannotMove(from, errno)};
}

void KeptAside::adding(std::string_view relative)
{
    if (!keptPaths_.contains(relative))
        append(kAddLine + std::string(relative));
}

void KeptAside::complete()
{
    append(kCompleteLine);
    std::string const record = folder_ + "/" + kRecordName;
    if (::fsync(record_.get()) != 0)
        throw InstallFailure{CannotWrite(record, errno)};
    if (int const error = record_.close())
        throw InstallFailure{CannotWrite(record, error)};
}

bool KeptAside::replay(std::string& reason)
{
    std::vector<std::string> lines;
    std::string const record = folder_ + "/" + kRecordName;
    // No record, or one cut short before its first line, names nothing
    // done: it is made before the first step.
    if (int const error = ReadRecord(record, lines); error != 0 && error != ENOENT) {
        reason = CannotRead(record, error);
        return false;
    }
    Record const parsed = Parse(std::move(lines));
    for (auto it = parsed.steps.rbegin(); parsed.begun && it != parsed.steps.rend(); ++it)
        if (!Undo(*it, folder_, game_, reason))
            return false;
    // Everything is back: the record and the folder go, the record first,
    // and an empty kept folder holds nothing to put back.
    if (::unlink(record.c_str()) != 0 && errno != ENOENT) {
        reason = CannotRemove(record, errno);
        return false;
    }
    reason = fw::RemoveTree(folder_);
    return reason.empty();
}

bool KeptAside::putBack(std::string& reason)
{
    if (!started_)
        return true;
    record_.reset();
    struct stat st;
    if (::lstat(folder_.c_str(), &st) != 0) {
        // It was made, so it holds what was kept: gone, nothing can go back.
        reason = CannotRead(folder_, errno);
        return false;
    }
    if (!replay(reason))
        return false;
    started_ = false;
    kept_ = 0;
    keptPaths_.clear();
    return true;
}

bool KeptAside::resolve(int16_t recordedVersion, std::string& reason)
{
    std::string const record = folder_ + "/" + kRecordName;
    struct stat st;
    if (::lstat(record.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            reason = CannotRead(record, errno);
            return false;
        }
        // Killed before its record was made, or kept by an earlier launcher.
        std::vector<std::string> names;
        if (int const error = fw::FolderNames(folder_, names)) {
            reason = CannotRead(folder_, error);
            return false;
        }
        if (names.empty()) {
            reason = fw::RemoveTree(folder_);
            return reason.empty();
        }
        return PutBackByPath(folder_, game_, reason);
    }
    std::vector<std::string> lines;
    if (int const error = ReadRecord(record, lines)) {
        reason = CannotRead(record, error);
        return false;
    }
    Record const parsed = Parse(std::move(lines));
    if (parsed.complete && parsed.version == recordedVersion) {
        // The settings record the new version: it is the installed game.
        if (commit())
            drop();
        return true;
    }
    return replay(reason);
}

bool KeptAside::commit()
{
    done_ = DoneName(game_);
    if (!fw::RemoveTree(done_).empty() || std::rename(folder_.c_str(), done_.c_str()) != 0) {
        done_.clear();
        return false;
    }
    started_ = false;
    return true;
}

void KeptAside::drop()
{
    // What cannot be removed now is removed by the next run's clean-up.
    if (!done_.empty())
        fw::RemoveTree(done_);
    done_.clear();
}

}
