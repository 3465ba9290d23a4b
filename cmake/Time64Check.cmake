# Stops the configuration when the C library ignores the request for 64-bit
# time_t and off_t (glibc before 2.34 has no _TIME_BITS): the build would
# otherwise go on and wrap every date after January 2038.
include(CheckTypeSize)
set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
set(CMAKE_EXTRA_INCLUDE_FILES time.h sys/types.h)
check_type_size(time_t TARNHOLT_SIZEOF_TIME_T LANGUAGE C)
check_type_size(off_t TARNHOLT_SIZEOF_OFF_T LANGUAGE C)
unset(CMAKE_EXTRA_INCLUDE_FILES)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(NOT TARNHOLT_SIZEOF_TIME_T EQUAL 8 OR NOT TARNHOLT_SIZEOF_OFF_T EQUAL 8)
  message(FATAL_ERROR "time_t is ${TARNHOLT_SIZEOF_TIME_T} and off_t ${TARNHOLT_SIZEOF_OFF_T} bytes "
    "with _TIME_BITS=64: this C library cannot give the 64-bit time the build needs")
endif()
