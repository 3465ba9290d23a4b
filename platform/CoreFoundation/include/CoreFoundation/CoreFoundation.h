#ifndef TARNHOLT_COREFOUNDATION_H
#define TARNHOLT_COREFOUNDATION_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFURL.h>

#endif
