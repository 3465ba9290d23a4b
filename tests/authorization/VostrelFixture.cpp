/*
 * Loads the authorization bundle once per process and builds the objects the tests need. A Policy
 * points AUTHORIZATION_POLICY at a rules file while it lives. The builders fill items and sets
 * through their own setters and Append, and NewAuthorized returns an object that already holds a
 * reference.
 */
#include "VostrelFixture.h"

#include "PluginHost.h"
#include "glue/EntrypointTable.h"

#include <csignal>
#include <cstdlib>
#include <mutex>

namespace vostreltest {

using namespace tarnholt;

void LoadVostrel()
{
    static std::once_flag once;
    // call_once declares the classes and loads the plug-ins for the first suite only, however many
    // suites call LoadVostrel.
    std::call_once(once, [] {
        // A tool that ends before its pipe is written must not end the tests.
        std::signal(SIGPIPE, SIG_IGN);
        fw::SetPluginsFolder(std::string(TARNHOLT_DIST_DIR) + "/Plugins");
        DeclareAuthorizationClasses();
        LoadPluginsAndEntrypoints();
    });
}

Policy::Policy(std::string const& rules)
{
    // The rules go to a file in the scratch folder, and the variable holds that file's path; the 1
    // replaces any earlier value.
    setenv("AUTHORIZATION_POLICY", folder_.write("rules", rules).c_str(), 1);
}

Policy::~Policy()
{
    unsetenv("AUTHORIZATION_POLICY");
}

fw::Ref<AuthorizationItemDWK> NewItem(fw::String const& name, fw::String const& value, int32_t flags)
{
    auto item = AuthorizationItemDWK::New();
    item->setName(name);
    item->setValue(value);
    item->setFlags(flags);
    return item;
}

fw::Ref<AuthorizationItemSetDWK> NewSet(std::initializer_list<AuthorizationItemDWK*> items)
{
    auto set = AuthorizationItemSetDWK::New();
    for (auto* item : items)
        set->Append(item);
    return set;
}

fw::Ref<AuthorizationItemSetDWK> RightsNamed(std::initializer_list<char const*> names)
{
    auto set = AuthorizationItemSetDWK::New();
    for (char const* name : names)
        set->Append(NewItem(name).get());
    return set;
}

std::string Names(AuthorizationItemSetDWK* set)
{
    if (!set)
        return "<no set>";
    std::string out;
    for (int32_t i = 0; i < set->Count(); ++i) {
        fw::Ref<AuthorizationItemDWK> item = set->Item(i);
        // Items are joined by commas, and a null item shows as "<nil>", e.g. "a,<nil>,b".
        out += (i ? "," : "") + (item ? item->Name().str() : std::string("<nil>"));
    }
    return out;
}

fw::Ref<AuthorizationDWK> NewAuthorized()
{
    auto auth = AuthorizationDWK::New();
    EXPECT_TRUE(auth->SimpleNewAuthorization());
    return auth;
}

}
