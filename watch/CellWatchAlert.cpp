/*
 * Gives an alert its one-line text from rule and details.
 */
#include "watch/CellWatchAlert.h"

std::string CellWatchAlert::line() const
{
    return rule + ": " + details;
}
