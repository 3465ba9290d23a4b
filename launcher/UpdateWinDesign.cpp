// UpdateWin's design: its controls, the property stream of the window and
// of each control, the bindings of the controls' events to the window's
// handlers, and the accessors that find each control by its name.

#include "UpdateWin.h"

#include "DesignStream.h"
#include "PropertyStream.h"
#include "Runtime.h"

#include <cstdint>

namespace tarnholt {

// Each wrapper's class info is a function-local static, built on the first call and the same
// object on every later one; it carries the wrapper's name and has the framework HTTPSocket's
// class as its parent.
fw::ClassInfo const& UpdateWin::_wrapper_httpsocket1::Class()
{
    static fw::ClassInfo const info("UpdateWin._wrapper_httpsocket1", &fw::HTTPSocket::Class());
    return info;
}

// The same pattern for the first timer's wrapper, with the framework Timer class as its parent.
fw::ClassInfo const& UpdateWin::_wrapper_Timer1::Class()
{
    static fw::ClassInfo const info("UpdateWin._wrapper_Timer1", &fw::Timer::Class());
    return info;
}

// Timer2's wrapper is a class of its own with its own name, though it wraps the same Timer class
// as Timer1's.
fw::ClassInfo const& UpdateWin::_wrapper_Timer2::Class()
{
    static fw::ClassInfo const info("UpdateWin._wrapper_Timer2", &fw::Timer::Class());
    return info;
}

fw::String const& UpdateWin::WindowDesign()
{
    // Built once and reused by every Layout call; the window's title is part of this stream.
    static fw::String const design = WindowDesignStream({2, 492, 106, "Updating Tarnholt: Vexmor", true, false});
    return design;
}

fw::String const& UpdateWin::ProgressBar1Design()
{
    // Maximum 1000 is the scale httpsocket1_ReceiveProgress multiplies the received fraction by:
    // 300 of 1200 bytes gives 0.25 × 1000 = 250. Value starts at 0, so the bar stays empty until
    // the first progress event.
    static fw::String const design = DesignStream()
                                         .string("Name", "ProgressBar1")
                                         .integer("Index", INT32_MIN)
                                         .integer("Left", 20)
                                         .integer("Top", 53)
                                         .integer("Width", 452)
                                         .integer("Height", 20)
                                         .boolean("LockLeft", true)
                                         .boolean("LockTop", false)
                                         .boolean("LockRight", true)
                                         .boolean("LockBottom", false)
                                         .integer("TabPanelIndex", 0)
                                         .boolean("Visible", true)
                                         .string("HelpTag", "")
                                         .boolean("AutoDeactivate", true)
                                         .boolean("Enabled", true)
                                         .integer("Value", 0)
                                         .integer("Maximum", 1000)
                                         .string("InitialParent", "")
                                         .str();
    return design;
}

fw::String const& UpdateWin::StaticText1Design()
{
    // The label's starting text; the install step's status hook and finishInstall ("Launching New
    // Version") overwrite it through StaticText1().
    static fw::String const design = DesignStream()
                                         .string("Name", "StaticText1")
                                         .integer("Index", INT32_MIN)
                                         .integer("Left", 20)
                                         .integer("Top", 14)
                                         .integer("Width", 182)
                                         .integer("Height", 32)
                                         .boolean("LockLeft", false)
                                         .boolean("LockTop", false)
                                         .boolean("LockRight", false)
                                         .boolean("LockBottom", false)
                                         .integer("TabPanelIndex", 0)
                                         .integer("TabIndex", 0)
                                         .string("Text", "Download Update")
                                         .integer("TextAlign", 0)
                                         .color("TextColor", 0x00, 0x00, 0x00)
                                         .boolean("Multiline", false)
                                         .boolean("Enabled", true)
                                         .boolean("Visible", true)
                                         .boolean("Selectable", false)
                                         .boolean("Transparent", false)
                                         .string("HelpTag", "")
                                         .boolean("AutoDeactivate", true)
                                         .string("TextFont", "System")
                                         .boolean("Bold", false)
                                         .boolean("Italic", false)
                                         .boolean("Underline", false)
                                         .string("DataSource", "")
                                         .string("DataField", "")
                                         .string("InitialParent", "")
                                         .str();
    return design;
}

fw::String const& UpdateWin::httpsocket1Design()
{
    // No address is set here: each request hands the socket a full URL built from the app's data
    // path.
    static fw::String const design = DesignStream()
                                         .string("Address", "")
                                         .string("httpProxyAddress", "")
                                         .integer("httpProxyPort", 0)
                                         .integer("Port", 80)
                                         .boolean("yield", false)
                                         .str();
    return design;
}

fw::String const& UpdateWin::Timer1Design()
{
    // Timer1's Action calls fetchStatement, so this mode and its 500 ms period decide when the
    // statement request goes out; retries use restartAfter's own timer instead.
    static fw::String const design = DesignStream().integer("Mode", 1).integer("Period", 500).str();
    return design;
}

fw::String const& UpdateWin::Timer2Design()
{
    // At this 1000 ms period Timer2_Action returns until isDownloaded is set, then switches the
    // timer off before checking the download; downloadMatches sets it back to ModeMultiple when it
    // fetches the whole archive again.
    static fw::String const design = DesignStream().integer("Mode", 2).integer("Period", 1000).str();
    return design;
}

// The window's own events, bound to its design members and its Close
// handler.
UpdateWin::UpdateWin()
{
    // The window's events reach their handlers only through these bindings: without the
    // CreateControls binding no control is made, and the accessors below have nothing to find.
    addEventHandler(CreateControlsEvent,
                    fw::RuntimeCreateEventImplementation(this, &UpdateWin::CreateControls, "( Window )"));
    addEventHandler(LayoutEvent, fw::RuntimeCreateEventImplementation(this, &UpdateWin::Layout, "( Window )"));
    addEventHandler(CloseEvent, fw::RuntimeCreateEventImplementation(this, &UpdateWin::Event_Close, "( Window )"));
}

void UpdateWin::Layout()
{
    // Applies the window's design stream to the window itself on each Layout event.
    fw::RuntimeMassPropertySetter(this, WindowDesign());
}

void UpdateWin::CreateControls()
{
    _CreateControls0();
}

void UpdateWin::_CreateControls0()
{
    // Every control goes through the same steps in order: it is created and constructed, added
    // under its name, and then given its design through the accessor. The accessor finds the
    // control only by that name, so the name passed to _AddControl and the name the accessor looks
    // up must stay equal.
    auto bar = __New<fw::ProgressBar>();
    bar->Constructor();
    _AddControl("ProgressBar1", bar.get());
    fw::RuntimeMassPropertySetter(ProgressBar1().get(), ProgressBar1Design());

    auto label = __New<fw::Label>();
    label->Constructor();
    _AddControl("StaticText1", label.get());
    fw::NonNil(StaticText1()).setTextUnit(0);
    fw::RuntimeMassPropertySetter(StaticText1().get(), StaticText1Design());

    // The socket and the timers are created as their wrapper classes and tied to the window with
    // _SetWindow; the bar and the label are not.
    auto socket = __New<_wrapper_httpsocket1>();
    socket->Constructor();
    socket->_SetWindow(this);
    _AddControl("httpsocket1", socket.get());
    fw::RuntimeMassPropertySetter(httpsocket1().get(), httpsocket1Design());
    // Each delegate's signature string lists the handler's parameter types in the order of its
    // declaration.
    fw::RuntimeAddEventHandler(
        httpsocket1().get(), fw::HTTPSocket::DownloadCompleteEvent, nullptr,
        fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_DownloadComplete,
                                  "( HTTPSocket, String, Int32, InternetHeaders, FolderItem )"));
    fw::RuntimeAddEventHandler(httpsocket1().get(), fw::HTTPSocket::ReceiveProgressEvent, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_ReceiveProgress,
                                                         "( HTTPSocket, Int32, Int32, String )"));
    // Error drives every retry and every socket failure of the update, for the statement and the
    // archive alike.
    fw::RuntimeAddEventHandler(httpsocket1().get(), fw::HTTPSocket::ErrorEvent, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_Error, "( HTTPSocket, Int32 )"));
    // HeadersReceived runs before an answer's body goes into the file, which is when the kept part
    // is hashed.
    fw::RuntimeAddEventHandler(httpsocket1().get(), fw::HTTPSocket::HeadersReceivedEvent, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_HeadersReceived,
                                                         "( HTTPSocket, InternetHeaders, Int32 )"));
    // PageReceived delivers the statement's body; the archive arrives through DownloadComplete
    // instead.
    fw::RuntimeAddEventHandler(httpsocket1().get(), fw::HTTPSocket::PageReceivedEvent, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_PageReceived,
                                                         "( HTTPSocket, String, Int32, InternetHeaders, String )"));

    auto timer1 = __New<_wrapper_Timer1>();
    timer1->Constructor();
    timer1->_SetWindow(this);
    _AddControl("Timer1", timer1.get());
    fw::RuntimeMassPropertySetter(Timer1().get(), Timer1Design());
    fw::RuntimeAddEventHandler(Timer1().get(), fw::Timer::Action, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::Timer1_Action, "( Timer )"));

    auto timer2 = __New<_wrapper_Timer2>();
    timer2->Constructor();
    timer2->_SetWindow(this);
    _AddControl("Timer2", timer2.get());
    fw::RuntimeMassPropertySetter(Timer2().get(), Timer2Design());
    fw::RuntimeAddEventHandler(Timer2().get(), fw::Timer::Action, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::Timer2_Action, "( Timer )"));
}

fw::Ref<fw::ProgressBar> UpdateWin::ProgressBar1()
{
    // Each accessor looks its control up by name on every call and check-casts it to the control's
    // type; the window caches nothing.
    return fw::RuntimeCheckCast<fw::ProgressBar>(_ControlByName("ProgressBar1"));
}

fw::Ref<fw::Label> UpdateWin::StaticText1()
{
    return fw::RuntimeCheckCast<fw::Label>(_ControlByName("StaticText1"));
}

fw::Ref<fw::HTTPSocket> UpdateWin::httpsocket1()
{
    // The socket is returned as the framework HTTPSocket, not as its wrapper, which is all its
    // callers use.
    return fw::RuntimeCheckCast<fw::HTTPSocket>(_ControlByName("httpsocket1"));
}

fw::Ref<fw::Timer> UpdateWin::Timer1()
{
    return fw::RuntimeCheckCast<fw::Timer>(_ControlByName("Timer1"));
}

fw::Ref<fw::Timer> UpdateWin::Timer2()
{
    // Timer1 and Timer2 both come back as plain Timers; only the name tells them apart.
    return fw::RuntimeCheckCast<fw::Timer>(_ControlByName("Timer2"));
}

}
