/*
 * Builds framework objects by class name from a fixed table of no-argument makers, searched in
 * order. The first name equal to the request apart from letter case wins, and an unmatched name
 * gives nil.
 */
#include "FrameworkObjectFactory.h"

#include "Date.h"
#include "Exceptions.h"
#include "StringArray.h"

#include <strings.h>

namespace fw {

namespace {

template<class T>
Ref<Object> make() { return New<T>(); }

struct Maker {
    char const* name;
    Ref<Object> (*make)();
};

Maker const makers[] = {
    {"Date", make<Date>},
    {"RuntimeException", make<RuntimeException>},
    {"NilObjectException", make<NilObjectException>},
    {"IOException", make<IOException>},
    {"IllegalCastException", make<IllegalCastException>},
    {"UnsupportedOperationException", make<UnsupportedOperationException>},
    {"StringArray", make<StringArray>},
};

}

Ref<Object> NewFrameworkObject(std::string_view className)
{
    for (Maker const& m : makers) {
        std::string_view const name = m.name;
        // Sizes are compared first because strncasecmp over the known name's length alone would
        // let "Dates" match "Date".
        if (name.size() == className.size() && strncasecmp(name.data(), className.data(), name.size()) == 0)
            return m.make();
    }
    return nullptr;
}

}
