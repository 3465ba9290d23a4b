// InternetEncodings.kpx: Base64.

#include <openssl/evp.h>

#include "FrameworkPlugin.h"

#include <cstdint>
#include <string>

using plugin_frame::Function;

namespace {

// lineWrap > 0 puts CRLF between lines of that many characters.
HostString* encodeBase64(HostString* data, int32_t lineWrap)
{
    // An empty or null string gives no result at all, not an empty string.
    size_t const length = static_cast<size_t>(HostStringLength(data));
    if (length == 0)
        return nullptr;
    // Four characters per started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters, padding included.
    size_t const encodedLength = (length + 2) / 3 * 4;
    std::string encoded(encodedLength + 1, '\0'); // EVP_EncodeBlock adds a NUL
    int const written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                        reinterpret_cast<unsigned char const*>(HostStringText(data)),
                                        static_cast<int>(length));
    // EVP_EncodeBlock returns the count without its NUL, so the string is cut back to just the
    // encoded text.
    encoded.resize(written > 0 ? static_cast<size_t>(written) : 0);

    // Text that already fits on one line is left alone; 76 characters under a lineWrap of 76 gets
    // no CRLF.
    if (lineWrap > 0 && encoded.size() > static_cast<size_t>(lineWrap)) {
        size_t const width = static_cast<size_t>(lineWrap);
        std::string wrapped;
        // Room for one CRLF per full line: 8 characters at width 3 become "abc", CRLF, "def",
        // CRLF, "gh".
        wrapped.reserve(encoded.size() + encoded.size() / width * 2);
        for (size_t at = 0; at < encoded.size(); at += width) {
            if (at)
                wrapped += "\r\n";
            wrapped.append(encoded, at, width);
        }
        encoded.swap(wrapped);
    }
    // The host length is 32-bit, so longer results come back as null.
    if (encoded.size() > INT32_MAX)
        return nullptr;
    return BuildHostString(encoded.data(), static_cast<int32_t>(encoded.size()), kEncodingASCII);
}

// Declares a default lineWrap of 76 to the host.
PluginMethodRecord encodeBase64Function
    = {Function(encodeBase64), nullptr, "EncodeBase64(data As String, lineWrap As Integer = 76) As String", 0};

}

extern "C" void RegisterBundleClasses()
{
    // The method is registered through the framework's own service, which does nothing when the
    // host lacks it.
    PluginRegisterMethod(&encodeBase64Function);
}
