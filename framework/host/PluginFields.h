#pragma once

// Typed access to a plug-in object's fields, for the launcher's glue.
// Offsets count from the start of the object (header included) and come from
// the class's records. A nil object raises NilObjectException.

#include "Object.h"
#include "String.h"

#include <cstdint>

namespace fw {

int32_t intGetter(Object* object, int32_t offset);
// A Boolean field is one byte, 0 or 1.
bool boolGetter(Object* object, int32_t offset);
// The field's string, with a reference of its own.
String stringGetter(Object* object, int32_t offset);
Ref<Object> objGetter(Object* object, int32_t offset);

void intSetter(Object* object, int32_t offset, int32_t value);
void boolSetter(Object* object, int32_t offset, bool value);
// The field keeps a reference to the new value and gives up the old one.
void stringSetter(Object* object, int32_t offset, String const& value);
void objSetter(Object* object, int32_t offset, Object* value);

}
