// Connects the event loop and the message functions to the presenter in use.
// They know nothing of windows; the hooks ask for the current presenter at
// each call, so a presenter set later (the display's) is the one reached.
// Set when the framework library loads, before anything can run the loop or
// show a message.

#include "EventLoop.h"
#include "Presenter.h"
#include "TextFunctions.h"

namespace fw {
namespace {

struct PresenterHooks {
    PresenterHooks()
    {
        EventLoop::instance().setDisplayHooks([] { CurrentPresenter().idle(); },
                                              [] { CurrentPresenter().finish(); });
        SetAlertHooks({[](std::string_view text) { CurrentPresenter().messageBox(text); },
                       [] { CurrentPresenter().beep(); }});
    }
};

PresenterHooks const installed;

}
}
