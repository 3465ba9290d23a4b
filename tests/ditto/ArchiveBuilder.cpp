/*
 * Builds ZIP archives for tests by writing a list of ZipEntry values as a JSON layout and running
 * an embedded Python zipfile script on it, and runs Info-ZIP zip for archives made from real
 * files. buildZip writes the layout beside the archive as "<archive>.json", runs python3 with the
 * script, the layout path and the archive path, and removes the layout before checking Python's
 * exit code. The entry helpers fill only name, data and attributes, leaving the other ZipEntry
 * defaults. noiseBytes supplies repeatable data that does not compress.
 */
#include "ArchiveBuilder.h"

#include "Process.h"
#include "support/ScratchFolder.h"

#include <cstdio>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ditto_test {

namespace {

// Reads a JSON list of entries; data comes as hex so any bytes get through.
// A corrupted entry gets one byte of its stored data inverted in the
// finished file, found through the local header its ZipInfo points at.
constexpr const char* builderScript = R"PY(
import json, struct, sys, zipfile
layout = json.load(open(sys.argv[1]))
corrupt = []
with zipfile.ZipFile(sys.argv[2], 'w') as archive:
    for entry in layout:
        info = zipfile.ZipInfo(entry['name'], date_time=tuple(entry['date']))
        info.create_system = entry['system']
        info.external_attr = entry['attr']
        info.compress_type = zipfile.ZIP_DEFLATED if entry['deflate'] else zipfile.ZIP_STORED
        if 'ut' in entry:
            info.extra = struct.pack('<HHBl', 0x5455, 5, 1, entry['ut'])
        if entry['zeros']:
            with archive.open(info, 'w', force_zip64=True) as out:
                left = entry['zeros']
                while left:
                    step = min(left, 1 << 20)
                    out.write(bytes(step))
                    left -= step
        else:
            archive.writestr(info, bytes.fromhex(entry['data']))
        if entry['corrupt']:
            corrupt.append(info)
with open(sys.argv[2], 'r+b') as out:
    for info in corrupt:
        out.seek(info.header_offset + 26)
        name_len, extra_len = struct.unpack('<HH', out.read(4))
        where = info.header_offset + 30 + name_len + extra_len + info.compress_size // 2
        out.seek(where)
        byte = out.read(1)[0]
        out.seek(where)
        out.write(bytes([byte ^ 0xff]))
)PY";

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Two lowercase digits per byte, high nibble first: byte 0x3c gives "3c", which the script turns
// back into bytes with bytes.fromhex.
std::string hex(const std::string& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 0xf];
    }
    return out;
}

} // namespace

ZipEntry fileEntry(std::string name, std::string data, uint32_t mode)
{
    ZipEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    // The mode goes into the upper 16 bits: 0100644 becomes 0100644 << 16.
    entry.externalAttributes = unixAttributes(mode);
    return entry;
}

ZipEntry folderEntry(std::string name, uint32_t mode)
{
    ZipEntry entry;
    entry.name = std::move(name);
    // 0x10 is the MS-DOS directory bit in the low byte, set alongside the Unix folder mode.
    entry.externalAttributes = unixAttributes(mode) | 0x10;
    return entry;
}

ZipEntry linkEntry(std::string name, std::string target)
{
    ZipEntry entry;
    entry.name = std::move(name);
    // A link's target is stored as the entry's data; 0120777 is the Unix symlink type with all
    // permission bits.
    entry.data = std::move(target);
    entry.externalAttributes = unixAttributes(0120777);
    return entry;
}

void buildZip(const fs::path& archive, const std::vector<ZipEntry>& entries)
{
    std::string json = "[";
    for (const ZipEntry& entry : entries) {
        // json holds only "[" until the first entry is added, so every entry but the first is
        // preceded by a comma.
        if (json.size() > 1)
            json += ",";
        json += "{\"name\":" + jsonString(entry.name) + ",\"data\":\"" + hex(entry.data) + "\"" +
                ",\"system\":" + std::to_string(entry.createSystem) +
                ",\"attr\":" + std::to_string(entry.externalAttributes) + ",\"date\":[";
        // The six dosDate numbers become the script's date_time tuple.
        for (size_t i = 0; i < entry.dosDate.size(); ++i)
            json += (i ? "," : "") + std::to_string(entry.dosDate[i]);
        json += "],\"deflate\":" + std::string(entry.deflate ? "true" : "false") +
                ",\"corrupt\":" + std::string(entry.corrupt ? "true" : "false") +
                ",\"zeros\":" + std::to_string(entry.zeroBytes);
        // The "ut" key appears only when extendedMtime is set, and the script adds the 0x5455
        // extra field only when that key is present.
        if (entry.extendedMtime)
            json += ",\"ut\":" + std::to_string(*entry.extendedMtime);
        json += "}";
    }
    json += "]";

    fs::path layoutFile = archive;
    layoutFile += ".json";
    testsupport::WriteFile(layoutFile, json);
    // The script is passed inline with -c; it reads the layout as sys.argv[1] and writes the
    // archive as sys.argv[2].
    ProcessResult result = runProcess({"python3", "-c", builderScript, layoutFile.string(), archive.string()});
    fs::remove(layoutFile);
    if (result.exitCode != 0)
        throw std::runtime_error("python3 zipfile failed: " + result.err);
}

void runZip(const fs::path& workingDirectory, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"zip", "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Running in workingDirectory lets args name files relative to it, so they are stored under
    // those relative names.
    ProcessResult result = runProcess(argv, workingDirectory.string());
    if (result.exitCode != 0)
        throw std::runtime_error("zip failed: " + result.err + result.out);
}

std::string noiseBytes(size_t size, uint32_t seed)
{
    std::string out(size, '\0');
    // Seed 0 becomes 1 because an xorshift state of 0 stays 0 and would give only zero bytes; only
    // the low byte of each state is kept, and the same seed always yields the same bytes.
    uint32_t state = seed ? seed : 1;
    for (char& c : out) {
        // xorshift32: cheap and repeatable, and deflate cannot shrink it.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xff);
    }
    return out;
}

} // namespace ditto_test
