#!/bin/sh
# Fails when our code calls a function whose time_t or off_t is 32 bits wide.
#
# Everything here is built with _TIME_BITS=64 and _FILE_OFFSET_BITS=64, so
# glibc's headers send each call to its 64-bit entry point (__time64,
# __stat64_time64, lseek64 ...). A plain entry point in an object of ours
# means a file that missed the flags. Debian 12's i386 libraries were built
# with 32-bit time_t and off_t, so calls whose types follow those widths must
# not cross into them either.
#
# Usage: check_imports.sh BUILD_DIR
set -eu
build=$1

# glibc 2.36's 32-bit time and offset entry points: the names that a call
# compiled without the two flags (or with _FILE_OFFSET_BITS alone) refers
# to, less those it refers to with both.
glibc="adjtime adjtimex aio_cancel aio_error aio_fsync aio_read aio_return aio_suspend
aio_suspend64 aio_write alphasort clock_adjtime clock_getres clock_gettime clock_nanosleep
clock_settime creat ctime ctime_r difftime fallocate fcntl fcntl64 fgetpos fopen freopen
fseeko fsetpos fstat fstat64 fstatat fstatat64 fstatfs fstatvfs ftello ftruncate
fts64_children fts64_close fts64_open fts64_read fts64_set fts_children fts_close fts_open
fts_read fts_set ftw ftw64 futimens futimes futimesat getdirentries getitimer getrlimit
getrusage getsockopt gettimeofday glob glob64 globfree globfree64 gmtime gmtime_r ioctl
lio_listio localtime localtime_r lockf lseek lstat lstat64 lutimes mkostemp mkostemps
mkstemp mkstemps mktime mmap mq_timedreceive mq_timedsend msgctl nanosleep nftw nftw64
ntp_adjtime ntp_gettimex open openat posix_fadvise posix_fallocate ppoll pread preadv
preadv2 prlimit pselect pthread_clockjoin_np pthread_cond_clockwait pthread_cond_timedwait
pthread_mutex_clocklock pthread_mutex_timedlock pthread_rwlock_clockrdlock
pthread_rwlock_clockwrlock pthread_rwlock_timedrdlock pthread_rwlock_timedwrlock
pthread_timedjoin_np pwrite pwritev pwritev2 readdir readdir_r recvmmsg recvmsg scandir
scandirat sched_rr_get_interval select sem_clockwait sem_timedwait semctl semtimedop
sendfile sendmsg setitimer setrlimit setsockopt settimeofday shmctl sigtimedwait stat
stat64 statfs statvfs time timegm timelocal timer_gettime timer_settime timerfd_gettime
timerfd_settime tmpfile truncate utime utimensat utimes versionsort wait3 wait4
__xstat __lxstat __fxstat __fxstatat __xstat64 __lxstat64 __fxstat64 __fxstatat64"

# Library calls whose argument or result follows the library's own 32-bit
# widths:
# - minizip's unztell returns z_off_t, an off_t (use unztell64); zlib's
#   plain gz and combine calls take z_off_t (our headers pick their 64 forms);
# - FLTK's file-name list hands out its struct dirent, fl_stat its struct stat;
#   its timeouts are timed with the 32-bit gettimeofday and stop firing on
#   time after January 2038 (watch a timerfd with Fl::add_fd);
# - OpenSSL's calls that take a time_t;
# - libstdc++'s system_clock::now and filesystem::last_write_time read and
#   set the clock and file times through 32-bit time_t: they fail or wrap
#   after January 2038 (use clock_gettime, stat and utimensat).
libraries="unztell gzopen gzseek gztell gzoffset adler32_combine crc32_combine crc32_combine_gen
fl_filename_list fl_filename_free_list fl_alphasort fl_casealphasort fl_numericsort
fl_casenumericsort fl_stat _ZN2Fl11add_timeoutEdPFvPvES0_ _ZN2Fl14repeat_timeoutEdPFvPvES0_
X509_cmp_time X509_time_adj X509_time_adj_ex ASN1_TIME_set ASN1_TIME_adj ASN1_TIME_cmp_time_t
ASN1_UTCTIME_set ASN1_UTCTIME_adj ASN1_GENERALIZEDTIME_set ASN1_GENERALIZEDTIME_adj
X509_VERIFY_PARAM_set_time X509_STORE_CTX_set_time OPENSSL_gmtime
_ZNSt6chrono12system_clock3nowEv _ZNSt6chrono3_V212system_clock3nowEv"

forbidden=$(mktemp)
for name in $glibc $libraries; do echo "$name"; done | sort -u > "$forbidden"

status=0
symbols=$(mktemp)
trap 'rm -f "$forbidden" "$symbols"' EXIT
# Prints "file: symbol" for each line "file: symbol" of the symbol list whose
# symbol (less its version) is forbidden; fails the run when there is one.
check() {
    found=$(sed 's/@[^ ]*$//' "$symbols" | awk 'NR == FNR { bad[$1] = 1; next } ($2 in bad)' "$forbidden" -)
    if [ -n "$found" ]; then
        echo "$found"
        status=1
    fi
}

# Our objects (CMake's own probes under CMakeFiles/<version> aside).
objects=$(find "$build" -name '*.o' -path '*/CMakeFiles/*.dir/*')
checked=$(echo "$objects" | grep -c . || true)
if [ "$checked" -gt 0 ]; then
    nm -A -u $objects | awk '{ print $1, $NF }' > "$symbols"
    check
    # libstdc++'s last_write_time in any overload.
    grep ' _ZNSt10filesystem.*15last_write_time' "$symbols" && status=1
    # gtest is a static library built with the 32-bit struct stat: an inline
    # copy of its stat helpers made here would be shared with it.
    nm -A --defined-only $objects | awk '$NF ~ /^_ZN7testing8internal5posix.*4stat/' | grep . && status=1
fi
# What the shipped programs, libraries and bundles import.
for binary in $([ -d "$build/dist" ] && find "$build/dist" -type f \( -name '*.so' -o -perm -u+x \)); do
    file -b "$binary" | grep -q '^ELF' || continue
    checked=$((checked + 1))
    nm -D --undefined-only "$binary" | awk -v f="$binary:" '{ print f, $NF }' > "$symbols"
    check
done

if [ "$checked" -eq 0 ]; then
    echo "no objects found under $build"
    exit 1
fi
echo "checked $checked files"
exit $status
