#ifndef TARNHOLT_CORESERVICES_H
#define TARNHOLT_CORESERVICES_H

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/Files.h>

#endif
