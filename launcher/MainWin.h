#pragma once

// MainWin: the launcher's hidden default window. Its one job is the deferred
// stop: an event handler that wants the run to end calls doQuit() as its last
// step; that only arms Timer1 (single shot, 100 ms) and returns, so the
// handler finishes before Timer1_Action quits the application with exit
// code 0 from an event of its own.

#include "ControlWrapper.h"
#include "Timer.h"
#include "Window.h"

namespace tarnholt {

class MainWin : public fw::Window {
public:
    class _wrapper_Timer1 : public ControlWrapper<fw::Timer> {
    public:
        fw::ClassInfo const& classInfo() const override { return Class(); }
        static fw::ClassInfo const& Class();
    };

    MainWin();
    fw::ClassInfo const& classInfo() const override { return Class(); }
    static fw::ClassInfo const& Class();
    std::string implicitName() const override { return "MainWin.MainWin"; }

    virtual void Layout();
    virtual void CreateControls();
    virtual void _CreateControls0();
    virtual fw::Ref<fw::Timer> Timer1();
    virtual void Timer1_Action(fw::Timer* sender);
    virtual void doQuit();

    // The designs, as property streams.
    static fw::String const& WindowDesign();
    static fw::String const& Timer1Design();
};

// The open MainWin, or a new one when none is open.
fw::Ref<MainWin> MainWinInstance();

}
