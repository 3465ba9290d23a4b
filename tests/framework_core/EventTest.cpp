/*
 * These tests cover event binding, the open-window registry and the pending-exception handoff. A
 * delegate is bound with a signature text that must fit the event, and it holds its receiver only
 * weakly, so dropping the last Ref empties the receiver's weak block. Calling Constructor on a
 * window puts it on an open list; that list keeps the window alive and lets
 * RuntimeGetImplicitWindow find it by class name until Close takes it off. A pending exception
 * keeps the first one raised and is thrown at most once.
 */
#include "EventLoop.h"
#include "EventSource.h"
#include "Exceptions.h"
#include "Timer.h"
#include "Window.h"

#include <gtest/gtest.h>

using namespace fw;

namespace {

class Receiver : public Window {
public:
    void onAction(Timer*) { ++calls; }
    void onClose() { ++closes; }
    int calls = 0;
    int closes = 0;
};

TEST(Events, BindingChecksTheSignatureText)
{
    auto r = New<Receiver>();
    auto t = New<Timer>();
    // A signature text naming Window for a Timer event is refused when bound.
    EXPECT_THROW(t->addEventHandler(Timer::Action, RuntimeCreateDelegate(r.get(), &Receiver::onAction, "( Window )")),
                 Exception);
    // A correct signature is still refused on an event number that is not Timer::Action.
    EXPECT_THROW(t->addEventHandler(5, RuntimeCreateDelegate(r.get(), &Receiver::onAction, "( Timer )")), Exception);
    EXPECT_NO_THROW(
        t->addEventHandler(Timer::Action, RuntimeCreateDelegate(r.get(), &Receiver::onAction, "( Timer )")));
}

TEST(Events, ABindingDoesNotKeepItsWindowAlive)
{
    auto r = New<Receiver>();
    Object::WeakBlock* block = r->weakBlock();
    auto t = New<Timer>();
    t->addEventHandler(Timer::Action, RuntimeCreateDelegate(r.get(), &Receiver::onAction, "( Timer )"));
    // The extra weak count keeps the block readable after the receiver dies; ReleaseWeakBlock
    // below gives it back.
    ++block->count;
    r = nullptr;
    EXPECT_EQ(nullptr, block->object);
    ReleaseWeakBlock(block);
}

TEST(Windows, OpenWindowsAreFoundByClassAndClosedOnce)
{
    auto w = New<Receiver>();
    w->addEventHandler(Window::CloseEvent, RuntimeCreateEventImplementation(w.get(), &Receiver::onClose, "( Window )"));
    // Constructor is what registers the window on the open list, after its close handler is bound.
    w->Constructor();
    Receiver* raw = w.get();
    w = nullptr; // the open list keeps it
    Ref<Window> found = RuntimeGetImplicitWindow("Window");
    ASSERT_EQ(raw, found.get());
    found->Close();
    // The second Close finds the window already closed and must not raise CloseEvent again.
    found->Close();
    EXPECT_EQ(1, raw->closes);
    EXPECT_FALSE(RuntimeGetImplicitWindow("Window"));
}

TEST(Windows, ControlsAreFoundByName)
{
    auto w = New<Receiver>();
    auto t = New<Timer>();
    w->_AddControl("Timer1", t.get());
    EXPECT_EQ(t.get(), w->_ControlByName("Timer1").get());
    EXPECT_FALSE(w->_ControlByName("timer1"));
    EXPECT_FALSE(w->_ControlByName("Timer2"));
}

TEST(Exceptions, APendingPluginExceptionIsThrownOnceWithItsMessage)
{
    auto e = New<NilObjectException>();
    e->setMessage("date is nil or invalid");
    SetPendingException(e);
    SetPendingException(New<IOException>()); // the first raise wins
    try {
        ThrowPendingException();
        FAIL();
    } catch (Exception const& ex) {
        // The thrown object is still the first exception with its message, not the IOException set
        // after it.
        EXPECT_TRUE(ex.object().classInfo().isA(NilObjectException::Class()));
        EXPECT_EQ("date is nil or invalid", ex.object().Message().str());
    }
    // The pending slot is cleared by the first throw.
    EXPECT_NO_THROW(ThrowPendingException());
}

}
