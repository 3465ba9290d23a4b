// The host services that name folder items for the File Manager calls of
// the CoreServices stand-in: FSRefs and FSSpecs.

#include "HostServices.h"

#include "FolderItem.h"
#include "TextConversion.h"

#include <CoreServices/CoreServices.h>
#include <cstring>

namespace fw {

namespace {

// Without a name buffer: the FSRef of the item, which must exist. With one:
// the FSRef of its folder and the item's name, so that an item about to be
// created can be named.
int32_t realFSRefFromFolderItem(HostObject o, FSRef* ref, HFSUniStr255* name)
{
    auto* item = dynamic_cast<FolderItem*>(AsObject(o));
    if (!item || !ref)
        return 0;
    return Guarded(0, [&]() -> int32_t {
        if (!name) {
            FSRef found;
            if (FSPathMakeRef(reinterpret_cast<UInt8 const*>(item->path().c_str()), &found, nullptr) != noErr)
                return 0;
            *ref = found;
            return 1;
        }
        Ref<FolderItem> parent = item->Parent();
        if (!parent)
            return 0;
        auto units = Utf8ToUtf16(item->Name().view());
        if (!units || units->empty() || units->size() > 255)
            return 0;
        FSRef parentRef;
        if (FSPathMakeRef(reinterpret_cast<UInt8 const*>(parent->path().c_str()), &parentRef, nullptr) != noErr)
            return 0;
        *ref = parentRef;
        name->length = static_cast<UInt16>(units->size());
        std::memcpy(name->unicode, units->data(), units->size() * sizeof(UniChar));
        return 1;
    });
}

// An FSSpec names an item by its folder's id and its name, so it can name
// an item that does not exist yet.
int32_t realFSSpecFromFolderItem(FSSpec* location, HostObject o)
{
    auto* item = dynamic_cast<FolderItem*>(AsObject(o));
    if (!item || !location)
        return 0;
    return Guarded(0, [&]() -> int32_t {
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<UInt8 const*>(item->path().c_str()), &ref, nullptr) == noErr) {
            FSSpec found;
            if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &found, nullptr) != noErr)
                return 0;
            *location = found;
            return 1;
        }
        Ref<FolderItem> parent = item->Parent();
        if (!parent)
            return 0;
        std::string const leaf = item->Name().str();
        if (leaf.empty() || leaf.size() >= sizeof(location->name))
            return 0;
        FSRef parentRef;
        FSCatalogInfo info;
        if (FSPathMakeRef(reinterpret_cast<UInt8 const*>(parent->path().c_str()), &parentRef, nullptr) != noErr
            || FSGetCatalogInfo(&parentRef, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr) != noErr)
            return 0;
        FSSpec made{};
        made.vRefNum = kFSRootVolumeRefNum;
        made.parID = static_cast<SInt32>(info.nodeID);
        made.name[0] = static_cast<unsigned char>(leaf.size());
        std::memcpy(made.name + 1, leaf.data(), leaf.size());
        *location = made;
        return 1;
    });
}

}

std::span<HostService const> FolderItemServices()
{
    static HostService const services[] = {
        {"REALFSRefFromFolderItem", ServiceAddress(realFSRefFromFolderItem)},
        {"REALFSSpecFromFolderItem", ServiceAddress(realFSSpecFromFolderItem)},
    };
    return services;
}

}
