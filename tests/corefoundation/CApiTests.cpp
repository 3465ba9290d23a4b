/*
 * Checks from C code that a non-ASCII path round-trips unchanged; the helper returns 0 on success
 * and 1 for a missing file.
 */
#include "Support.h"

extern "C" int cftest_c_path_round_trip(const char *path, char *out, CFIndex outSize);

namespace {

using CApi = cftest::ScratchDir;

TEST_F(CApi, PathRoundTripFromC) {
    const std::string file = makeFile("from c \xC3\xA9.txt");
    char out[PATH_MAX];
    ASSERT_EQ(0, cftest_c_path_round_trip(file.c_str(), out, sizeof out));
    EXPECT_EQ(file, out);
    EXPECT_EQ(1, cftest_c_path_round_trip(at("missing").c_str(), out, sizeof out));
}

} // namespace
