/*
 * Holds at most one owned entry reader per minizip handle in one process-wide map: Keep stores it,
 * destroying any reader kept before for that handle; Find only lends it; Take removes it and
 * passes ownership out.
 */
#include "OpenEntryReaders.h"

#include <map>

namespace zarvel {

namespace {

std::map<unzFile, std::unique_ptr<EntryReader>>& openReaders()
{
    static std::map<unzFile, std::unique_ptr<EntryReader>> readers;
    return readers;
}

}

EntryReader* FindEntryReader(unzFile archive)
{
    auto& readers = openReaders();
    auto it = readers.find(archive);
    return it == readers.end() ? nullptr : it->second.get();
}

void KeepEntryReader(unzFile archive, std::unique_ptr<EntryReader> reader)
{
    openReaders()[archive] = std::move(reader);
}

std::unique_ptr<EntryReader> TakeEntryReader(unzFile archive)
{
    auto& readers = openReaders();
    auto it = readers.find(archive);
    if (it == readers.end())
        return nullptr;
    std::unique_ptr<EntryReader> reader = std::move(it->second);
    readers.erase(it);
    return reader;
}

}
