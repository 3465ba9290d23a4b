/*
 * Builds the command line for the ditto binary in the distribution folder, adds the caller's
 * arguments, and runs it through runProcess; extract() is the fixed -x -k form.
 */
#include "DittoFixture.h"

namespace ditto_test {

ProcessResult DittoTest::runDitto(const std::vector<std::string>& args, unsigned long addressSpaceLimit,
                                  const std::vector<std::string>& environment) const
{
    std::vector<std::string> argv{std::string(TARNHOLT_DIST_DIR) + "/ditto"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, {}, addressSpaceLimit, environment);
}

ProcessResult DittoTest::extract() const
{
    return runDitto({"-x", "-k", archive().string(), destination().string()});
}

} // namespace ditto_test
