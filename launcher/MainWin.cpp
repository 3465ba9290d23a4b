/*
 * Registers MainWin and its Timer1 control with the framework's runtime and builds both from
 * property-stream designs. The constructor hooks CreateControls and Layout to the window's events.
 * Creating the controls makes Timer1, ties it to this window, adds it under the name "Timer1" and
 * applies its design of a 100 ms period and Mode 0, which is how it stays until doQuit arms it.
 */
#include "MainWin.h"

#include "DesignStream.h"
#include "EventLoop.h"
#include "PropertyStream.h"
#include "Runtime.h"

namespace tarnholt {

fw::ClassInfo const& MainWin::Class()
{
    // implicitName() returns this same name and MainWinInstance looks it up, so all three strings
    // must stay alike.
    static fw::ClassInfo const info("MainWin.MainWin", &fw::Window::Class());
    return info;
}

fw::ClassInfo const& MainWin::_wrapper_Timer1::Class()
{
    static fw::ClassInfo const info("MainWin._wrapper_Timer1", &fw::Timer::Class());
    return info;
}

fw::String const& MainWin::WindowDesign()
{
    // Placement 0, 372 by 171, titled Tarnholt, not visible, resizeable with live resize.
    static fw::String const design = WindowDesignStream({0, 372, 171, "Tarnholt", false, true});
    return design;
}

fw::String const& MainWin::Timer1Design()
{
    // Built once on first use and shared by every later call.
    static fw::String const design = DesignStream().integer("Period", 100).integer("Mode", 0).str();
    return design;
}

MainWin::MainWin()
{
    addEventHandler(CreateControlsEvent, fw::RuntimeCreateEventImplementation(this, &MainWin::CreateControls, "( Window )"));
    addEventHandler(LayoutEvent, fw::RuntimeCreateEventImplementation(this, &MainWin::Layout, "( Window )"));
}

void MainWin::Layout()
{
    fw::RuntimeMassPropertySetter(this, WindowDesign());
}

void MainWin::CreateControls()
{
    _CreateControls0();
}

void MainWin::_CreateControls0()
{
    auto timer = __New<_wrapper_Timer1>();
    timer->Constructor();
    timer->_SetWindow(this);
    // Timer1() finds the control again by this name, so the two strings must match.
    _AddControl("Timer1", timer.get());
    fw::RuntimeMassPropertySetter(Timer1().get(), Timer1Design());
    fw::RuntimeAddEventHandler(Timer1().get(), fw::Timer::Action, nullptr,
                               fw::RuntimeCreateDelegate(this, &MainWin::Timer1_Action, "( Timer )"));
}

fw::Ref<fw::Timer> MainWin::Timer1()
{
    return fw::RuntimeCheckCast<fw::Timer>(_ControlByName("Timer1"));
}

void MainWin::Timer1_Action(fw::Timer*)
{
    fw::QuitApplication(0);
}

void MainWin::doQuit()
{
    // Timer1 exists only once CreateControls has run.
    fw::NonNil(Timer1()).setMode(fw::Timer::ModeSingle);
}

fw::Ref<MainWin> MainWinInstance()
{
    // An implicit window that is already open is reused, so repeated calls give the same window
    // while it stays open.
    fw::Ref<fw::Window> w = fw::RuntimeGetImplicitWindow("MainWin.MainWin");
    if (!w) {
        auto created = fw::New<MainWin>();
        created->Constructor();
        w = created;
    }
    return fw::RuntimeCheckCast<MainWin>(w);
}

}
