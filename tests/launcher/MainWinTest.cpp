/*
 * Checks the launcher's main window: that MainWinInstance returns one hidden window with the
 * expected title, size, resizing and timer settings, and that later calls return that same window.
 * It also checks the bytes of its design streams, and that doQuit ends an event-loop run with
 * status 0 whether or not the window is already open. Each test gets a fresh temporary home and
 * event loop through the fixture.
 */
#include "EventLoop.h"
#include "MainWin.h"
#include "TempHome.h"
#include "Window.h"

#include <gtest/gtest.h>

using namespace tarnholt;
using namespace launchertest;

namespace {

// The TempHome member resets the event loop when it is built and closes all windows when it is
// destroyed, so no test starts with a main window left over from another.
class MainWinTest : public testing::Test {
protected:
    TempHome home_;
};

TEST_F(MainWinTest, IsAHiddenWindowWithItsTimerOff)
{
    fw::Ref<MainWin> w = MainWinInstance();
    EXPECT_FALSE(w->Visible());
    EXPECT_EQ("Tarnholt", w->Title().str());
    EXPECT_EQ(372, w->width_);
    EXPECT_EQ(171, w->height_);
    EXPECT_TRUE(w->resizeable_);
    fw::Ref<fw::Timer> t = w->Timer1();
    ASSERT_TRUE(t);
    EXPECT_EQ(100, t->Period());
    EXPECT_EQ(0, t->Mode());
    // The same open window is found again.
    EXPECT_EQ(w.get(), MainWinInstance().get());
}

TEST_F(MainWinTest, TheTimerDesignIsTheTwentyDocumentedBytes)
{
    // The length 20 is passed explicitly because the bytes include zeros, which would end a
    // C-string constructor early; the same holds for the 14- and 18-byte pieces below.
    std::string const expected("\x50\x65\x72\x69\x6F\x64\x20\x00\x00\x00\x64\x4D\x6F\x64\x65\x20\x00\x00\x00\x00", 20);
    EXPECT_EQ(expected, MainWin::Timer1Design().str());
    std::string const design = MainWin::WindowDesign().str();
    EXPECT_EQ(0u, design.find(std::string("Placement \x00\x00\x00\x00", 14)));
    EXPECT_NE(std::string::npos, design.find(std::string("Title \x00\x00\x00\x08Tarnholt", 18)));
    EXPECT_NE(std::string::npos, design.find(std::string("MacProcID \x00\x00\x00\x00", 14)));
}

// A handler that asks for the stop twice and then goes on: the run ends once,
// with status 0, after the handler has finished.
class Asker : public fw::Object {
public:
    void ask()
    {
        MainWinInstance()->doQuit();
        MainWinInstance()->doQuit();
        finished = true;
    }
    bool finished = false;
};

TEST_F(MainWinTest, DoQuitStopsTheRunAfterTheHandlerReturns)
{
    MainWinInstance();
    auto asker = fw::New<Asker>();
    fw::EventLoop::instance().post([asker] { asker->ask(); });
    EXPECT_EQ(0, fw::EventLoop::instance().run());
    EXPECT_TRUE(asker->finished);
}

TEST_F(MainWinTest, DoQuitWithoutAnOpenMainWinCreatesOne)
{
    EXPECT_FALSE(fw::RuntimeGetImplicitWindow("MainWin.MainWin"));
    fw::EventLoop::instance().post([] { MainWinInstance()->doQuit(); });
    EXPECT_EQ(0, fw::EventLoop::instance().run());
}

}
