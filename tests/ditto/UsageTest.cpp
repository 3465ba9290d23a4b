// Anything but `ditto -x -k SRC DST` is a usage error that touches nothing.
#include "ArchiveBuilder.h"
#include "DittoFixture.h"

namespace fs = std::filesystem;

namespace ditto_test {
namespace {

struct UsageCase {
    std::string label;
    std::vector<std::string> args; // "{archive}" and "{dst}" are filled in.
};

using UsageError = DittoCaseTest<UsageCase>;

// A valid archive is built first, so a rejection cannot come from a missing or broken archive.
TEST_P(UsageError, PrintsUsageAndExitsWithOne)
{
    buildZip(archive(), {fileEntry("a.txt", "a")});
    std::vector<std::string> args;
    // Each placeholder becomes the exact path; every other argument, the empty string included,
    // passes through unchanged.
    for (const std::string& arg : GetParam().args)
        args.push_back(arg == "{archive}" ? archive().string() : arg == "{dst}" ? destination().string() : arg);

    ProcessResult result = runDitto(args);

    EXPECT_EQ(1, result.exitCode);
    // Only a substring is checked, so the usage text may go on past this prefix.
    EXPECT_NE(std::string::npos, result.err.find("ditto: usage: ditto -x -k")) << result.err;
    EXPECT_EQ("", result.out);
    // A usage error creates nothing, not even the destination folder.
    EXPECT_FALSE(fs::exists(destination()));
}

// Cases cover missing or extra operands, either flag absent, other modes, unknown or long options,
// flags after operands, an empty archive name and a lone dash.
INSTANTIATE_TEST_SUITE_P(
    ditto, UsageError,
    ::testing::Values(UsageCase{"no_arguments", {}}, UsageCase{"flags_only", {"-x", "-k"}},
                      UsageCase{"missing_destination", {"-xk", "{archive}"}},
                      UsageCase{"extra_operand", {"-xk", "{archive}", "{dst}", "more"}},
                      UsageCase{"without_x", {"-k", "{archive}", "{dst}"}},
                      UsageCase{"without_k", {"-x", "{archive}", "{dst}"}},
                      UsageCase{"copy_form", {"{archive}", "{dst}"}},
                      UsageCase{"create_form", {"-c", "-k", "{archive}", "{dst}"}},
                      UsageCase{"unknown_letter", {"-xkv", "{archive}", "{dst}"}},
                      UsageCase{"long_option", {"--rsrc", "-xk", "{archive}", "{dst}"}},
                      UsageCase{"flags_after_operands", {"{archive}", "{dst}", "-x", "-k"}},
                      UsageCase{"empty_archive_name", {"-xk", "", "{dst}"}},
                      UsageCase{"lone_dash", {"-", "-xk", "{archive}", "{dst}"}}),
    caseLabel<UsageCase>);

} // namespace
} // namespace ditto_test
