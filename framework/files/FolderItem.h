#pragma once

// A file-system item named by its absolute POSIX path; it need not exist.

#include "EventSource.h"
#include "String.h"

#include <string>

namespace fw {

class BinaryStream;
class Date;

class FolderItem : public Object {
public:
    // Trailing slashes are dropped ("/a/b/" is "/a/b"; "/" stays).
    explicit FolderItem(std::string path);
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    std::string const& path() const { return path_; }

    // The item of that name inside this folder, whether or not it exists.
    // The name is one path component: "/" or a NUL byte inside it, "", "."
    // and ".." give nil, so no child ever names something outside its folder.
    Ref<FolderItem> Child(String const& name) const;
    Ref<FolderItem> Parent() const; // nil for "/"
    String Name() const;    // the last component; "/" for the root
    // The path quoted for /bin/sh.
    String ShellPath() const;

    bool Exists() const;     // links are not followed: a dangling link exists
    bool Directory() const;  // a real folder, not a link to one
    bool IsLink() const;
    void CreateAsFolder() const;
    void Delete() const;     // one item: a file, a link or an empty folder
    int32_t Count() const;   // items in a folder; 0 otherwise
    Ref<FolderItem> TrueItem(int32_t index) const; // from 1, in name order, links not followed
    // "Locked" here means the owner may not write the item: setLocked(true)
    // removes the owner's write permission, setLocked(false) gives it back.
    // Links are not followed (a link is never locked and cannot be locked).
    bool Locked() const;
    void setLocked(bool locked) const;
    // The Unix permission bits (0777); links are left alone.
    int32_t Permissions() const;
    void setPermissions(int32_t permissions) const;

    // Linux keeps no settable creation time: CreationDate is the birth time
    // where the file system records one, else the modification time, and
    // setCreationDate changes nothing (and reports no error). Nil when the
    // item does not exist. Dates apply to the item itself, not a link's target.
    Ref<Date> CreationDate() const;
    void setCreationDate(Date* date) const;
    Ref<Date> ModificationDate() const;
    void setModificationDate(Date* date) const;

    // A new empty file (replacing a file of that name), or nil when it
    // cannot be created. A link in the item's place is never followed: the
    // result is nil and the link's target is left alone.
    Ref<BinaryStream> CreateBinaryFile(String const& fileType) const;

    // Opens the item for reading and writing as a file, created with mode
    // 0644 when missing: `exclusive` refuses an existing item (EEXIST),
    // otherwise an existing file is truncated. Never follows a link at the
    // last component. Returns the descriptor (close-on-exec) or -1, with the
    // errno in LastErrorCode either way.
    int openForWriting(bool exclusive) const;
    // The same, but an existing file keeps its contents: a download that
    // goes on from what an earlier one left.
    int openKeepingContents() const;

    // Asks the system to open the item, links followed (what a link points
    // to is the item): a bundle folder ("X.app") starts its program
    // (BundleProgram.h), an executable file starts itself; a folder that is
    // no bundle is refused (EISDIR). The
    // started program runs in a session of its own (DetachedProcess.h); it
    // is not waited for and outlives the launcher. LastErrorCode is 0 once
    // it runs, else the system's reason it could not start.
    void Launch(bool activate = true) const;
    // The program Launch starts for this item, links followed: a bundle's,
    // else the item.
    std::string ProgramPath() const;

    // The result of the last operation that can fail (0 or an errno).
    int32_t LastErrorCode() const { return lastError_; }

private:
    int open(int flags) const;

    std::string path_;
    mutable int32_t lastError_ = 0;
};

// The user's special folders.
// An XDG variable counts only when it holds an absolute path; the home
// folder is $HOME when absolute, else the user's entry in the password
// database. A missing folder is created (mode 0700, its parents not); nil
// when no home folder is known.
namespace SpecialFolder {
Ref<FolderItem> Preferences();   // $XDG_CONFIG_HOME, else ~/.config
Ref<FolderItem> InternetCache(); // $XDG_CACHE_HOME, else ~/.cache
}

}
