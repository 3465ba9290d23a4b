#include "PluginFrame.h"

#include <cstring>

extern "C" void RaiseNilObjectError(char const* text)
{
    HostObject e = PluginNewInstance("NilObjectException");
    HostString* message = text ? BuildHostString(text, static_cast<int32_t>(std::strlen(text)), kEncodingASCII) : nullptr;
    // Never hand the host a nil exception. Our reference to it goes with the
    // raise; the host keeps it alive while the Message is set.
    if (e) {
        RuntimeRaiseException(e);
        REALSetPropValueString(e, "Message", message);
    }
    if (message)
        REALUnlockString(message);
}
