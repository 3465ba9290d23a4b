#pragma once

// Records what the user would have seen: each message box's text and each
// beep ("BEEP"), each followed by "|".

#include "Presenter.h"

#include <string>

namespace launchertest {

class RecordingPresenter : public fw::Presenter {
public:
    void messageBox(std::string_view text) override { shown += std::string(text) + "|"; }
    void beep() override { shown += "BEEP|"; }
    void windowShown(fw::Window&) override {}
    void windowChanged(fw::Window&) override {}
    void windowClosed(fw::Window&) override {}
    std::string shown;
};

}
