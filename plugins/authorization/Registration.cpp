#include "AuthorizationClasses.h"

extern "C" void RegisterAuthorizationClasses(void)
{
    // Items first: the set and the authorization object make items and sets.
    PluginRegisterClass(&vostrel::gItemRecord);
    PluginRegisterClass(&vostrel::gItemSetRecord);
    PluginRegisterClass(&vostrel::gAuthorizationRecord);
}

extern "C" void RegisterBundleClasses(void) { RegisterAuthorizationClasses(); }
