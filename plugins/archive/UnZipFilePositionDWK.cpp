// UnZipFilePositionDWK: a saved place in the central directory.
#include "ArchiveClasses.h"

namespace zarvel {

namespace {

UnZipFilePositionData& dataOf(HostObject self)
{
    return InstanceData<UnZipFilePositionData>(self, unzipFilePositionRecord);
}

}

// Copies both minizip values into a new position object as signed 32-bit words; null when the host
// cannot make the object.
HostObject NewUnZipFilePosition(unz_file_pos const& position)
{
    HostObject object = PluginNewInstance("UnZipFilePositionDWK");
    if (!object)
        return nullptr;
    UnZipFilePositionData& data = dataOf(object);
    data.positionInZipDirectory = static_cast<int32_t>(static_cast<uint32_t>(position.pos_in_zip_directory));
    data.numberOfFile = static_cast<int32_t>(static_cast<uint32_t>(position.num_of_file));
    return object;
}

// A nil object gives the pair 0, 0; otherwise the signed words turn back into the same unsigned
// 32-bit values.
unz_file_pos ReadUnZipFilePosition(HostObject position)
{
    unz_file_pos pair{};
    if (position) {
        UnZipFilePositionData const& data = dataOf(position);
        pair.pos_in_zip_directory = static_cast<uint32_t>(data.positionInZipDirectory);
        pair.num_of_file = static_cast<uint32_t>(data.numberOfFile);
    }
    return pair;
}

}
