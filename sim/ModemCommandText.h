#pragma once

#include <string>
#include <string_view>

// The form in which module commands are compared: blanks removed, upper case (quoted text
// too), "AT" in front where it was left out. `at+qeng="servingcell"` and `+QENG="SERVINGCELL"`
// are the same command.
std::string normalizedModemCommand(std::string_view text);
