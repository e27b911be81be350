#pragma once

#include <string>
#include <string_view>

// The decoded copy's name: "_d" before the last "." of the file name (trace.txt gives
// trace_d.txt), or appended when the file name has no ".". Only the last path component is
// searched, so a "." in a directory name never moves the output into another directory, and
// the result always differs from the input name.
std::string outputFileNameFor(std::string_view inputName);
