/*
 * Checks which information request findInformationRequest picks from a command line: each table
 * row gives the arguments after the program name and the request expected, and the single test
 * body runs once per row.
 */
#include "app/InformationOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ArgumentsCase {
    std::vector<const char*> arguments;
    InformationRequest expected;
};

class InformationOptions : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(InformationOptions, findsTheRequestAmongTheArguments)
{
    // Slot 0 holds the program name, so the row without arguments still passes an argc of 1, and
    // {"--version", "--help"} passes 3 and expects the first of the two.
    std::vector<const char*> argv{"KVT"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    EXPECT_EQ(findInformationRequest(static_cast<int>(argv.size()), argv.data()), GetParam().expected);
}

// Qt's own options and file names start KVT as before; "--" ends the search.
INSTANTIATE_TEST_SUITE_P(
    Arguments, InformationOptions,
    ::testing::Values(ArgumentsCase{{}, InformationRequest::None},
                      ArgumentsCase{{"-platform", "offscreen"}, InformationRequest::None},
                      ArgumentsCase{{"trace.log", "-help", "--helpme", "-version"}, InformationRequest::None},
                      ArgumentsCase{{"--help"}, InformationRequest::Help},
                      ArgumentsCase{{"-platform", "offscreen", "--version"}, InformationRequest::Version},
                      ArgumentsCase{{"--version", "--help"}, InformationRequest::Version},
                      ArgumentsCase{{"--", "--help"}, InformationRequest::None}));

} // namespace
