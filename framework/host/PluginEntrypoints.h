#pragma once

// The launcher finds plug-in functions by key and keeps their addresses in
// tables of its own. Keys, from the registered records:
//   "Class.__init", "Class.__exit"            constructor, destructor
//   "Class." + declaration                    method or shared method
//   "Class." + declaration + ".Set"           a method's setter
//   "Class.Prop.Get", "Class.Prop.Set"        property accessor functions
//   declaration                               global function
// The declaration in a key is the record's text, byte for byte.

#include "String.h"

#include <cstdint>

namespace fw {

// count words, zeroed, kept for the life of the process; null for a
// negative count.
uint32_t* RuntimeAllocatePluginEntrypointsTable(int32_t count);

// The function registered under the key, or null.
void* RuntimeLookupPluginEntrypoint(String const& key);

}
