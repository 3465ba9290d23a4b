// The entry reader open on each archive; one per minizip handle, since
// minizip keeps one open entry per archive.
#pragma once

#include "EntryReader.h"

#include <minizip/unzip.h>

#include <memory>

namespace zarvel {

EntryReader* FindEntryReader(unzFile archive);
void KeepEntryReader(unzFile archive, std::unique_ptr<EntryReader> reader);
std::unique_ptr<EntryReader> TakeEntryReader(unzFile archive);

}
