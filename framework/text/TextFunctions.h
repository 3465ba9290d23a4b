#pragma once

// The framework's text and number functions.

#include "String.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace fw {

double rnd();                     // from 0, below 1
double RuntimeRound(double v);    // to the nearest integer; halves away from zero

// The decimal number at the start of the text (after blanks and tabs); 0 when
// the text does not begin with one. Trailing text, a line end included, is
// ignored; "inf", "nan" and hexadecimal are not numbers here.
double StringVal(String const& s);
String StringStrInt32(int32_t v);

double RuntimeCvtSInt32ToReal64(int32_t v);
// Toward zero; a value out of range saturates and NaN gives 0, so nothing
// undefined ever happens.
int32_t RuntimeCvtReal64ToSInt32(double v);

// Fields are separated by the separator text; the empty text has no fields.
int32_t StringCountFields(String const& s, String const& separator);
String StringNthField(String const& s, String const& separator, int32_t index); // from 1
int32_t StringLen(String const& s); // in characters (UTF-8); in bytes when marked kEncodingBytes
String StringDBCSRight(String const& s, int32_t count); // last characters
int32_t RuntimeStringCompare(String const& a, String const& b); // 0 when equal
String RuntimeAddString(String const& a, String const& b);
int32_t BitwiseOr(int32_t a, int32_t b);

// Message box and beep through whoever shows the run to the user, which sets
// the hooks; text functions know nothing of windows.
struct AlertHooks {
    std::function<void(std::string_view)> messageBox;
    std::function<void()> beep;
};
void SetAlertHooks(AlertHooks hooks);
void RuntimeMsgBox(String const& text);
void RuntimeBeep();

}
