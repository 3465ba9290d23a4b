#pragma once

#include "Process.h"
#include "TreeSnapshot.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace ditto_test {

using testsupport::ReadFile;
using testsupport::ScratchFolder;
using testsupport::WriteFile;

// A scratch folder holding the archive, the destination and, beside them,
// whatever a hostile archive might try to reach; runs the built tool.
class DittoTest : public ::testing::Test {
protected:
    const std::filesystem::path& root() const { return scratch_.path(); }
    std::filesystem::path archive() const { return root() / "archive.zip"; }
    std::filesystem::path destination() const { return root() / "dst"; }

    // Runs dist/ditto with exactly these arguments, its address space
    // capped at `addressSpaceLimit` bytes when that is not zero, with
    // `environment` ("NAME=value") added to its own.
    ProcessResult runDitto(const std::vector<std::string>& args, unsigned long addressSpaceLimit = 0,
                           const std::vector<std::string>& environment = {}) const;
    // Runs `ditto -x -k archive() destination()`.
    ProcessResult extract() const;

    // Everything in the scratch folder except the destination, to show that
    // an extraction touched nothing outside it.
    Snapshot outsideDestination() const { return takeSnapshot(root(), {"dst"}); }

private:
    ScratchFolder scratch_;
};

template <typename Case>
class DittoCaseTest : public DittoTest, public ::testing::WithParamInterface<Case> {};

// gtest names parameterised cases by their `label` field.
template <typename Case>
std::string caseLabel(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.label;
}

namespace {

// Names a case in test listings by its label instead of dumping its bytes.
// It stands in the unnamed namespace the test files keep their case types
// in, where googletest's printer looks for it.
template <typename Case>
    requires requires(const Case& c) { c.label; }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.label;
}

} // namespace

} // namespace ditto_test
