/*
 * Reference counting over objectOf. NULL and unrecognized refs are ignored and report a count of
 * 0. The release that drops the count from 1 deletes the object.
 */
#include "Object.h"

using tcf::objectOf;

extern "C" {

CFTypeRef CFRetain(CFTypeRef cf) {
    if (tcf::Object *obj = objectOf(cf))
        obj->refs.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf) {
    tcf::Object *obj = objectOf(cf);
    if (obj && obj->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete obj;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    tcf::Object *obj = objectOf(cf);
    return obj ? obj->refs.load(std::memory_order_relaxed) : 0;
}

} // extern "C"
