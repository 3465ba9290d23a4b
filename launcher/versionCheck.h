#pragma once

// versionCheck: the socket through which the launcher learns the current
// version. Its page handler decides the run: no answer stops it with a
// message, an equal version starts the installed game, a different one asks
// for the update right and opens the update window. A server that cannot be
// reached (no connection, none kept, no answer in time, or the server's own
// trouble) makes it ask the other content server once; a server that
// answers is taken at its word.

#include "HTTPSocket.h"

namespace tarnholt {

class versionCheck : public fw::HTTPSocket {
public:
    versionCheck();
    fw::ClassInfo const& classInfo() const override { return Class(); }
    static fw::ClassInfo const& Class();

    virtual void Event_PageReceived(fw::String url, int32_t status, fw::InternetHeaders* headers, fw::String body);
    virtual void Event_Error(int32_t code);

    bool receivedData = false;

private:
    // Whether the run has turned to the other content server already.
    bool triedOtherServer_ = false;
};

}
