/*
 * Builds the output name by splitting the input name at one position and joining both parts around
 * the suffix.
 */
#include "pdscope/OutputFileName.h"

std::string outputFileNameFor(std::string_view inputName)
{
    const std::size_t slash = inputName.rfind('/');
    const std::size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = inputName.rfind('.');
    // In "a.b/trace" the dot at 1 precedes fileStart 4, giving "a.b/trace_d".
    const std::size_t insertAt = dot != std::string_view::npos && dot >= fileStart ? dot : inputName.size();

    std::string outputName;
    outputName.reserve(inputName.size() + 2);
    outputName.append(inputName.substr(0, insertAt));
    outputName.append("_d");
    outputName.append(inputName.substr(insertAt));
    return outputName;
}
