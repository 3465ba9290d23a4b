#pragma once

// A binary stream on a file. Numbers are big-endian; a Boolean is one byte
// (written 0 or 1; any byte but 0 reads True). A read past the end of the
// file reads zero bytes for what is missing, so a file cut short (a full disk
// while it was written) reads as zero values instead of failing every run; a
// failed read or write raises IOException. Each write goes to the file before
// it returns, so a write that fails raises there instead of going unnoticed
// at Close.

#include "EventSource.h"
#include "String.h"

#include <cstdio>

namespace fw {

class FolderItem;

class BinaryStream : public Object {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();
    ~BinaryStream() override;

    // A new file (overwrite False refuses an existing one), positioned at the
    // start; raises IOException with the errno when it cannot be created. A
    // link in the file's place is never followed (IOException, ELOOP or
    // EEXIST). A nil file raises NilObjectException.
    static Ref<BinaryStream> Create(FolderItem* file, bool overwrite);
    // An existing file, read-only or read-write, positioned at the start;
    // raises IOException with the errno when it cannot be opened. A nil file
    // raises NilObjectException.
    static Ref<BinaryStream> Open(FolderItem* file, bool readWrite);

    int16_t ReadInt16();
    bool ReadBoolean();
    void WriteInt16(int16_t value);
    void WriteBoolean(bool value);
    void Write(String const& data);
    // Raises IOException when the close reports a failed write; the stream
    // is closed either way, closing it again does nothing and further use
    // raises IOException.
    void Close();

    explicit BinaryStream(std::FILE* file);

private:
    enum class Direction { None, Reading, Writing };

    std::FILE* stream();
    void turn(Direction to);
    void read(void* into, size_t n);
    void write(void const* from, size_t n);

    std::FILE* file_;
    // C streams need a seek between reading and writing.
    Direction direction_ = Direction::None;
};

}
