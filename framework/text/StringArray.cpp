/*
 * A vector of Strings registered with the framework's class info, read by index with the bounds
 * checked.
 */
#include "StringArray.h"

namespace fw {

ClassInfo const& StringArray::Class()
{
    static ClassInfo const info("StringArray", &Object::Class());
    return info;
}

String StringArray::At(int32_t index) const
{
    if (index < 0 || index > UBound())
        return String();
    return items_[static_cast<size_t>(index)];
}

}
