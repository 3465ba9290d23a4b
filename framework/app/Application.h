#pragma once

// The application object: one per run, registered with the framework, which
// raises its Open event once the event loop runs.

#include "EventSource.h"

namespace fw {

class FolderItem;

class Application : public EventSource {
public:
    enum Event { OpenEvent = 0, CloseEvent = 1 };

    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    // Makes this object the application object; the framework keeps it.
    void registerAsApplication();

    Ref<Object> MenuBar() const { return menuBar_; }
    void setMenuBar(Object* bar) { menuBar_ = Ref<Object>(bar); }

    // The launcher's own executable file.
    Ref<FolderItem> ExecutableFile() const;

    // Used by the start-up: raises Open from the event loop.
    void raiseOpen() { raiseEvent(OpenEvent); }

private:
    Ref<Object> menuBar_;
};

// The registered application object, or nil.
Application* RuntimeApplication();
// Drops the framework's reference to the application object.
void UnregisterApplication();

}
