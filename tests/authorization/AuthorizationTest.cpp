// The authorization object: its reference, its requests and the statuses it
// leaves in LastError, against the Security stand-in and a policy file.

#include "VostrelFixture.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnholt;
using namespace vostreltest;

namespace {


// Extend rights (2) plus interaction allowed (1), the flag values the first test checks, so 2 | 1
// gives 3.
constexpr int32_t kExtendAndInteract = 3;

// Whether a reference is still alive, asked through an object that does not
// own it (so letting that object go frees nothing).
bool Live(int32_t handle)
{
    // A fresh object owns nothing, so setHandle only borrows the handle and letting the probe go
    // later frees nothing.
    AuthRef probe = AuthorizationDWK::New();
    probe->setHandle(handle);
    // ExternalForm is called only for the status it leaves: 0 when the system still knows the
    // handle, nonzero when it was freed or never made.
    probe->ExternalForm();
    int32_t const status = probe->LastError();
    // The probe must still carry the handle it was given, or the status would describe some other
    // reference.
    EXPECT_EQ(handle, probe->Handle());
    return status == 0;
}

// Whether the object's reference holds the right already (no extension).
int32_t Holds(AuthorizationDWK& auth, char const* right)
{
    // With flags 0 nothing is extended and nobody is asked, so the result is 0 only if the
    // reference already holds the right, and kDenied otherwise, as in the NotHeldAndNotExtended
    // case.
    auth.Authorize(RightsNamed({right}).get(), 0);
    return auth.LastError();
}

class AuthorizationTest : public VostrelTest {};

TEST_F(AuthorizationTest, ANewObjectHoldsTheFlagValuesAndNoReference)
{
    // The object starts with status 0, no handle, no pipe and no ownership; the flag accessors
    // only hand back fixed values.
    AuthRef auth = AuthorizationDWK::New();
    EXPECT_EQ(0, auth->LastError());
    EXPECT_FALSE(auth->Authorized());
    EXPECT_EQ(0, auth->Handle());
    // Release reports whether the object owns its handle and frees it on Close or when it goes;
    // the tests below switch it on with NewAuthorization and off with Close.
    EXPECT_FALSE(auth->Release());
    EXPECT_FALSE(auth->KeepRights());
    EXPECT_EQ(0, auth->StreamHandle());
    EXPECT_EQ(0, auth->kAuthorizationFlagDefaults());
    EXPECT_EQ(2, auth->kAuthorizationFlagExtendRights());
    EXPECT_EQ(1, auth->kAuthorizationFlagInteractionAllowed());
    EXPECT_EQ(4, auth->kAuthorizationFlagPartialRights());
    EXPECT_EQ(8, auth->kAuthorizationFlagDestroyRights());
    EXPECT_EQ(16, auth->kAuthorizationFlagPreAuthorize());
    EXPECT_EQ("system.privilege.admin", auth->kAuthorizationRightExecute().str());
    EXPECT_EQ(kEncodingASCII, auth->kAuthorizationRightExecute().encoding());
    // Available leaves LastError at 0, which the next line checks.
    EXPECT_TRUE(auth->Available());
    EXPECT_EQ(0, auth->LastError());
}

struct NoReferenceCase {
    char const* name;
    // Takes the object under test and a set naming "x", so each case can call a different request
    // form.
    std::function<void(AuthorizationDWK&, AuthorizationItemSetDWK*)> request;
};

class WithoutAReference : public AuthorizationTest, public testing::WithParamInterface<NoReferenceCase> {};

// With no reference the system is not asked: it would answer -60002.
TEST_P(WithoutAReference, ARequestStopsWithMinusOne)
{
    Policy policy("x allow\nsystem.privilege.admin allow\n");
    AuthRef auth = AuthorizationDWK::New();
    // The set from RightsNamed lives until the end of this full expression, long enough for the
    // request.
    GetParam().request(*auth, RightsNamed({"x"}).get());
    // The status is -1 and not one from the system, and Authorized stays false.
    EXPECT_EQ(-1, auth->LastError());
    EXPECT_FALSE(auth->Authorized());
}

INSTANTIATE_TEST_SUITE_P(Forms, WithoutAReference, testing::Values(
    NoReferenceCase{"Authorize", [](auto& a, auto* s) { a.Authorize(s, kExtendAndInteract); }},
    NoReferenceCase{"AuthorizeWithOutrights", [](auto& a, auto* s) {
        SetRef keep = RightsNamed({"old"});
        SetRef out = keep;
        // out holds the same set as keep, so a changed pointer or count below would mean the call
        // touched the caller's variable.
        a.Authorize(s, kExtendAndInteract, out);
        // The caller's variable is left as it was.
        EXPECT_EQ(keep.get(), out.get());
        // Two references, keep's and out's: the request neither released nor replaced out.
        EXPECT_EQ(2, keep->refCount());
    }},
    NoReferenceCase{"SimpleAuthorize", [](auto& a, auto*) { a.SimpleAuthorize(); }}),
    [](auto const& info) { return std::string(info.param.name); });

struct RequestCase {
    char const* name;
    char const* rule;
    int32_t flags;
    // The status expected in LastError, from both request forms.
    int32_t status;
};

class Request : public AuthorizationTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(Request, LeavesTheSystemsStatusAndSetsAuthorizedOnlyOnSuccess)
{
    RequestCase const& k = GetParam();
    Policy policy(std::string("com.example.right ") + k.rule + "\n");
    AuthRef auth = AuthorizationDWK::New();
    // A null set with default flags only creates the reference; the object then owns it.
    ASSERT_TRUE(auth->NewAuthorization(nullptr, auth->kAuthorizationFlagDefaults()));
    EXPECT_EQ(0, auth->LastError());
    EXPECT_TRUE(auth->Release());
    EXPECT_NE(0, auth->Handle());

    auth->Authorize(RightsNamed({"com.example.right"}).get(), k.flags);
    EXPECT_EQ(k.status, auth->LastError());
    // Authorized is set by a granted request and left alone by a refused one.
    EXPECT_EQ(k.status == 0, auth->Authorized());

    // The form with outrights reports the same and hands back the grant.
    AuthRef again = AuthorizationDWK::New();
    ASSERT_TRUE(again->SimpleNewAuthorization());
    SetRef out;
    // out starts empty, so on refusal it must still be empty afterwards.
    again->Authorize(RightsNamed({"com.example.right"}).get(), k.flags, out);
    EXPECT_EQ(k.status, again->LastError());
    EXPECT_EQ(k.status == 0, again->Authorized());
    // Names is only called when out holds a set, so a refusal compares "<no set>" against "<no
    // set>".
    EXPECT_EQ(k.status == 0 ? "com.example.right" : "<no set>", out ? Names(out.get()) : "<no set>");
}

// AuthenticationWithoutInteraction passes 2, extension without interaction, so an "authenticate"
// rule cannot ask anyone and gives kInteractionNotAllowed; NotHeldAndNotExtended passes 0, so even
// "allow" yields kDenied.
INSTANTIATE_TEST_SUITE_P(Answers, Request, testing::Values(
    RequestCase{"Granted", "allow", kExtendAndInteract, 0},
    RequestCase{"Denied", "deny", kExtendAndInteract, kDenied},
    RequestCase{"Cancelled", "cancel", kExtendAndInteract, kCanceled},
    RequestCase{"AuthenticationWithoutInteraction", "authenticate", 2, kInteractionNotAllowed},
    RequestCase{"NotHeldAndNotExtended", "allow", 0, kDenied}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(AuthorizationTest, TheAdministratorRightNameIsGivenBackWithTheObject)
{
    fw::String name;
    {
        AuthRef auth = AuthorizationDWK::New();
        name = auth->kAuthorizationRightExecute();
        EXPECT_EQ(2, name.get()->refCount); // the object's and ours
    }
    // The object gave its reference back when it went, so the string now lives on ours alone.
    EXPECT_EQ(1, name.get()->refCount);
    EXPECT_EQ("system.privilege.admin", name.str());
}

TEST_F(AuthorizationTest, AuthorizedStaysTrueAfterCloseAndLaterRefusals)
{
    // Each right gets a different answer, so one object can meet a grant, a cancel and a refusal
    // in turn.
    Policy policy("granted allow\nrefused deny\ncancelled cancel\n");
    AuthRef auth = AuthorizationDWK::New();
    ASSERT_TRUE(auth->NewAuthorization(nullptr, 0));
    auth->Authorize(RightsNamed({"granted"}).get(), kExtendAndInteract);
    ASSERT_TRUE(auth->Authorized());

    auth->Authorize(RightsNamed({"cancelled"}).get(), kExtendAndInteract);
    EXPECT_EQ(kCanceled, auth->LastError());
    // Authorized is never cleared: neither a cancel, a refusal, Close nor the -1 after Close
    // resets it.
    EXPECT_TRUE(auth->Authorized());
    auth->Authorize(RightsNamed({"refused"}).get(), kExtendAndInteract);
    EXPECT_EQ(kDenied, auth->LastError());
    EXPECT_TRUE(auth->Authorized());
    auth->Close();
    EXPECT_TRUE(auth->Authorized());
    // After Close there is no reference, so the request stops with -1 before the system is asked.
    auth->Authorize(RightsNamed({"granted"}).get(), kExtendAndInteract);
    EXPECT_EQ(-1, auth->LastError());
    EXPECT_TRUE(auth->Authorized());
}

TEST_F(AuthorizationTest, SimpleAuthorizeAsksForTheAdministratorRight)
{
    // The same steps run under two policies, and SCOPED_TRACE names the rule in any failure.
    for (auto [rule, status] : {std::pair{"allow", 0}, std::pair{"deny", kDenied}}) {
        SCOPED_TRACE(rule);
        Policy policy(std::string("system.privilege.admin ") + rule + "\n");
        AuthRef auth = NewAuthorized();
        auth->SimpleAuthorize();
        EXPECT_EQ(status, auth->LastError());
        EXPECT_EQ(status == 0, auth->Authorized());
        if (status == 0) {
            // After a grant the reference holds the administrator right without any extension.
            EXPECT_EQ(0, Holds(*auth, "system.privilege.admin"));
        }
    }
}

TEST_F(AuthorizationTest, NewAuthorizationObtainsTheRightsOfItsSet)
{
    Policy policy("x allow\ny deny\n");
    AuthRef auth = AuthorizationDWK::New();
    // The extend flag lets creation obtain "x" at once, so later requests need no extension.
    ASSERT_TRUE(auth->NewAuthorization(RightsNamed({"x"}).get(), auth->kAuthorizationFlagExtendRights()));
    // Creating a reference is no request.
    EXPECT_FALSE(auth->Authorized());
    // Creating a reference is no request, yet the right is already held.
    EXPECT_EQ(0, Holds(*auth, "x"));

    // A refused creation leaves no reference, and the earlier one is freed.
    int32_t const earlier = auth->Handle();
    // "y" is denied, so creation fails: it returns false, leaves kDenied, and clears both the
    // handle and ownership.
    EXPECT_FALSE(auth->NewAuthorization(RightsNamed({"y"}).get(), auth->kAuthorizationFlagExtendRights()));
    EXPECT_EQ(kDenied, auth->LastError());
    EXPECT_EQ(0, auth->Handle());
    EXPECT_FALSE(auth->Release());
    EXPECT_FALSE(Live(earlier));
}

TEST_F(AuthorizationTest, ASecondNewReferenceFreesTheFirst)
{
    AuthRef auth = NewAuthorized();
    int32_t const first = auth->Handle();
    // A second creation first frees the owned handle, then stores a new one.
    ASSERT_TRUE(auth->NewAuthorization(nullptr, 0));
    EXPECT_NE(first, auth->Handle());
    EXPECT_FALSE(Live(first));
    EXPECT_TRUE(Live(auth->Handle()));
}

TEST_F(AuthorizationTest, CloseFreesAnOwnedReferenceOnceAndLeavesLastError)
{
    AuthRef auth = NewAuthorized();
    int32_t const handle = auth->Handle();
    // 1234 marks the status so the test can see that Close does not write it.
    auth->setLastError(1234);
    auth->Close();
    EXPECT_EQ(0, auth->Handle());
    EXPECT_FALSE(auth->Release());
    EXPECT_EQ(1234, auth->LastError());
    EXPECT_FALSE(Live(handle));
    // A second Close finds no handle and changes neither the handle nor the status.
    auth->Close();
    EXPECT_EQ(0, auth->Handle());
    EXPECT_EQ(1234, auth->LastError());
}

TEST_F(AuthorizationTest, CloseLeavesAReferenceItDoesNotOwn)
{
    AuthRef owner = NewAuthorized();
    AuthRef borrower = AuthorizationDWK::New();
    // The borrower never owns the handle, so neither Close nor its destruction may free it.
    borrower->setHandle(owner->Handle());
    borrower->Close();
    EXPECT_EQ(owner->Handle(), borrower->Handle());
    // Dropping the last AuthRef destroys the borrower; the owner's handle must survive that as
    // well.
    borrower = nullptr;
    EXPECT_TRUE(Live(owner->Handle()));
}

TEST_F(AuthorizationTest, TheExternalFormMakesAReferenceToTheSameRights)
{
    Policy policy("x allow\n");
    AuthRef auth = NewAuthorized();
    auth->Authorize(RightsNamed({"x"}).get(), kExtendAndInteract);
    fw::String form = auth->ExternalForm();
    EXPECT_EQ(0, auth->LastError());
    // The external form is exactly 32 bytes tagged as raw bytes, which the refused cases below
    // depend on.
    ASSERT_EQ(32, form.length());
    EXPECT_EQ(kEncodingBytes, form.encoding());

    AuthRef copy = AuthorizationDWK::New();
    // The copy owns a new handle of its own that shares the rights of the first.
    EXPECT_TRUE(copy->NewAuthorizationFromExternalForm(form));
    EXPECT_EQ(0, copy->LastError());
    EXPECT_TRUE(copy->Release());
    EXPECT_NE(0, copy->Handle());
    EXPECT_NE(auth->Handle(), copy->Handle());
    EXPECT_EQ(0, Holds(*copy, "x"));
}

TEST_F(AuthorizationTest, ExternalFormWithoutAReferenceStillAsksTheSystem)
{
    AuthRef auth = AuthorizationDWK::New();
    EXPECT_TRUE(auth->ExternalForm().isNil());
    // Unlike requests, ExternalForm does not stop with -1 when there is no handle: the system
    // answers with kInvalidRef and the result is nil.
    EXPECT_EQ(kInvalidRef, auth->LastError());
}

struct FormCase {
    char const* name;
    fw::String form;
    int32_t status;
};

class RefusedExternalForm : public AuthorizationTest, public testing::WithParamInterface<FormCase> {};

// The object lets go of its reference before it looks at the argument.
TEST_P(RefusedExternalForm, GivesFalseAndFreesTheReferenceHeldBefore)
{
    AuthRef auth = NewAuthorized();
    int32_t const earlier = auth->Handle();
    EXPECT_FALSE(auth->NewAuthorizationFromExternalForm(GetParam().form));
    EXPECT_EQ(GetParam().status, auth->LastError());
    EXPECT_EQ(0, auth->Handle());
    EXPECT_FALSE(auth->Release());
    EXPECT_FALSE(Live(earlier));
}

// Only a form of exactly 32 bytes reaches the system: nil, 31 and 33 bytes stop with -1, while 32
// bytes that name nothing give kInvalidRef.
INSTANTIATE_TEST_SUITE_P(Forms, RefusedExternalForm, testing::Values(
    FormCase{"Nil", fw::String(), -1},
    FormCase{"ThirtyOneBytes", fw::String(std::string(31, 'x'), kEncodingBytes), -1},
    FormCase{"ThirtyThreeBytes", fw::String(std::string(33, 'x'), kEncodingBytes), -1},
    FormCase{"ThirtyTwoBytesNamingNothing", fw::String(std::string(32, 'x'), kEncodingBytes), kInvalidRef}),
    [](auto const& info) { return std::string(info.param.name); });

struct KeepCase {
    char const* name;
    bool keepRights;
    bool byRelease; // let the object go instead of calling Close
    // The status Holds should give on the copy once the owned reference has been freed.
    int32_t afterwards;
};

class KeepRights : public AuthorizationTest, public testing::WithParamInterface<KeepCase> {};

// Another reference made from the external form shares the rights, so it
// shows whether freeing the owned reference destroyed them.
TEST_P(KeepRights, DecidesWhetherFreeingDestroysTheRights)
{
    KeepCase const& k = GetParam();
    Policy policy("x allow\n");
    AuthRef auth = NewAuthorized();
    auth->Authorize(RightsNamed({"x"}).get(), kExtendAndInteract);
    ASSERT_EQ(0, auth->LastError());
    AuthRef copy = AuthorizationDWK::New();
    // The copy must exist before the original is freed, so it can show whether the shared rights
    // survived.
    ASSERT_TRUE(copy->NewAuthorizationFromExternalForm(auth->ExternalForm()));

    // The setting is read when the reference is freed, whether through Close or when the object
    // goes.
    auth->setKeepRights(k.keepRights);
    if (k.byRelease)
        auth = nullptr;
    else
        auth->Close();
    // kDenied means freeing destroyed the rights for every reference that shares them, the copy
    // included.
    EXPECT_EQ(k.afterwards, Holds(*copy, "x"));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepRights, testing::Values(
    KeepCase{"CloseDestroys", false, false, kDenied},
    KeepCase{"CloseKeeps", true, false, 0},
    KeepCase{"ReleaseDestroys", false, true, kDenied},
    KeepCase{"ReleaseKeeps", true, true, 0}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(AuthorizationTest, AuthorizeWithOutrightsGivesBackTheSetItHeld)
{
    Policy policy("x allow\ny deny\n");
    AuthRef auth = NewAuthorized();
    SetRef old = RightsNamed({"old"});
    // out starts by sharing old, so the counts show what the request did with the caller's set.
    SetRef out = old;
    auth->Authorize(RightsNamed({"x"}).get(), kExtendAndInteract, out);
    // On success the request dropped out's reference to old and stored the granted set, which out
    // alone holds.
    EXPECT_EQ(1, old->refCount());
    ASSERT_TRUE(out);
    EXPECT_EQ("x", Names(out.get()));
    EXPECT_EQ(1, out->refCount());

    SetRef granted = out;
    // On refusal out is emptied, which releases its hold on the granted set; granted keeps the
    // only reference.
    auth->Authorize(RightsNamed({"y"}).get(), kExtendAndInteract, out);
    EXPECT_EQ(kDenied, auth->LastError());
    EXPECT_FALSE(out);
    EXPECT_EQ(1, granted->refCount());
}

TEST_F(AuthorizationTest, InfoStoresTheSystemsStatus)
{
    AuthRef none = AuthorizationDWK::New();
    // With no reference Info gives nil and stores the system's kInvalidRef.
    EXPECT_FALSE(none->Info());
    EXPECT_EQ(kInvalidRef, none->LastError());

    // Nobody was asked on a terminal: the system has nothing to tell.
    Policy policy("x allow\n");
    AuthRef auth = NewAuthorized();
    auth->Authorize(RightsNamed({"x"}).get(), kExtendAndInteract);
    // 99 marks the status, so the 0 below shows Info wrote the system's answer over it.
    auth->setLastError(99);
    EXPECT_FALSE(auth->Info());
    EXPECT_EQ(0, auth->LastError());
}

// Runs `body` in a child process whose controlling terminal is a new
// pseudo-terminal, answers the stand-in's question there, and returns what
// the child wrote.
std::string WithTerminal(std::string const& answer, std::function<std::string()> const& body)
{
    // O_NOCTTY keeps the master from becoming the test process's controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return "no pseudo-terminal";
    std::string const slave = ptsname(master);
    int result[2];
    if (pipe(result) != 0)
        return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(result[0]);
        // setsid makes the child a session leader with no terminal, so opening the slave without
        // O_NOCTTY gives it that controlling terminal.
        setsid();
        int tty = open(slave.c_str(), O_RDWR);
        std::string out = tty < 0 ? "no terminal" : body();
        ssize_t ignored = write(result[1], out.data(), out.size());
        (void)ignored;
        // _exit skips atexit handlers and test teardown in the forked copy.
        _exit(0);
    }
    // The parent keeps only the read end, so the read loop below sees end of file once the child
    // exits.
    close(result[1]);
    // Answer once the question is on the screen.
    std::string screen;
    // Reads the screen until the prompt appears, or until 10 seconds pass or a read fails; the
    // answer is written in any case, so a missing prompt shows up as a wrong result rather than a
    // hang.
    while (screen.find("[yes/no] ") == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        screen.append(buf, static_cast<size_t>(n));
    }
    std::string const line = answer + "\n";
    ssize_t ignored = write(master, line.data(), line.size());
    (void)ignored;
    std::string out;
    char buf[256];
    ssize_t n;
    // Reads to end of file and retries a read that was interrupted by a signal.
    while ((n = read(result[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
    close(result[0]);
    // Reaps the child before the master is closed.
    waitpid(pid, nullptr, 0);
    close(master);
    return out;
}

std::string LoginName()
{
    passwd* p = getpwuid(getuid());
    // Falls back to the numeric uid when there is no password entry.
    return p ? p->pw_name : std::to_string(getuid());
}

TEST_F(AuthorizationTest, AUserWhoAuthenticatesIsNamedByInfo)
{
    Policy policy("com.example.right authenticate\n");
    // A "yes" grants the right, and Info names the user; a "no" leaves -60006 and no info set.
    for (auto [answer, expected] : {std::pair<std::string, std::string>{"yes", "0 username=" + LoginName()},
                                    std::pair<std::string, std::string>{"no", "-60006 nil"}}) {
        SCOPED_TRACE(answer);
        std::string got = WithTerminal(answer, [] {
            AuthRef auth = NewAuthorized();
            auth->Authorize(RightsNamed({"com.example.right"}).get(), kExtendAndInteract);
            std::string out = std::to_string(auth->LastError());
            SetRef info = auth->Info();
            if (!info)
                return out + " nil";
            // Only the first item of the info set is compared.
            fw::Ref<AuthorizationItemDWK> item = info->Item(0);
            return out + " " + item->Name().str() + "=" + item->Value().str();
        });
        EXPECT_EQ(expected, got);
    }
}

}
