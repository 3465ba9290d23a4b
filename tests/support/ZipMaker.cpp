/*
 * Builds test ZIP archives by writing a Python script that drives zipfile, running it with
 * python3, and then deleting the script. Each ZipEntry becomes a ZipInfo carrying its Unix mode
 * bits and date. Entries marked corruptCrc are stored uncompressed so their bytes appear literally
 * in the file. After closing, the script flips the first byte of the first match of that data, so
 * the stored CRC no longer matches.
 */
#include "support/ZipMaker.h"

#include "support/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string pyBytes(std::string const& s)
{
    // Writing every byte as a \x escape lets quotes and non-UTF-8 bytes reach Python unchanged.
    std::string r = "b'";
    char buf[8];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        r += buf;
    }
    return r + "'";
}

std::string dateFields(std::array<int, 6> const& date)
{
    std::string fields;
    for (int field : date)
        fields += (fields.empty() ? "" : ", ") + std::to_string(field);
    return fields;
}
}

void MakeZip(fs::path const& out, std::vector<ZipEntry> const& entries)
{
    fs::create_directories(out.parent_path());
    std::string py = "import zipfile, time\n"
                     "z = zipfile.ZipFile(" + pyBytes(out.string()) + ".decode(), 'w', zipfile.ZIP_DEFLATED)\n"
                     "corrupt = []\n";
    for (ZipEntry const& e : entries) {
        bool const folder = !e.name.empty() && e.name.back() == '/';
        // The high 16 bits of external_attr hold the Unix mode. A regular 0644 file gives 0100644.
        unsigned mode = e.link ? 0120777 : folder ? 040755 : (0100000 | e.mode);
        py += "i = zipfile.ZipInfo(" + pyBytes(e.name) + ".decode('utf-8', 'surrogateescape'), (" + dateFields(e.date) + "))\n"
              "i.create_system = 3\n"
              "i.external_attr = (" + std::to_string(mode) + " << 16)" + (folder ? " | 0x10" : "") + "\n";
        py += e.corruptCrc ? "i.compress_type = zipfile.ZIP_STORED\n" : "i.compress_type = zipfile.ZIP_DEFLATED\n";
        py += "z.writestr(i, " + pyBytes(e.data) + ")\n";
        if (e.corruptCrc)
            py += "corrupt.append(" + pyBytes(e.data) + ")\n";
    }
    py += "z.close()\n"
          "data = open(z.filename, 'rb').read()\n"
          "for c in corrupt:\n"
          "    k = data.find(c)\n"
          "    data = data[:k] + bytes([data[k] ^ 0xFF]) + data[k + 1:]\n"
          "open(z.filename, 'wb').write(data)\n";
    fs::path script = out.parent_path() / (out.filename().string() + ".py");
    WriteFile(script, py);
    std::string cmd = "/usr/bin/python3 '" + script.string() + "'";
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("cannot make " + out.string());
    fs::remove(script);
}

}
