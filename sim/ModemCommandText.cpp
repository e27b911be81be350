/*
 * Blanks are dropped before the prefix test, so "a t+csq" needs no added AT, and empty text
 * becomes "AT".
 */
#include "sim/ModemCommandText.h"

#include <cctype>

std::string normalizedModemCommand(std::string_view text)
{
    std::string command;
    for (const unsigned char c : text) {
        if (!std::isspace(c)) {
            command += static_cast<char>(std::toupper(c));
        }
    }
    if (command.rfind("AT", 0) != 0) {
        command.insert(0, "AT");
    }
    return command;
}
