#pragma once

// Property streams: how window and control designs are stored. A stream is a
// run of entries with nothing around them; each entry is the property's name,
// one blank, and the value encoded by the declared type of the property the
// name designates on the target (Integer: 4 bytes big-endian; Boolean: 1
// byte; String: a 4-byte big-endian length and the bytes; Color: red, green,
// blue). Names match without regard to letter case. Entries apply in order.

#include "Object.h"
#include "String.h"

namespace fw {

// Applies every entry of the stream to the target. A name that matches no
// property, or a stream that ends inside an entry, raises
// UnsupportedOperationException naming the problem; entries before it stay
// applied.
void RuntimeMassPropertySetter(Object* target, String const& stream);

}
