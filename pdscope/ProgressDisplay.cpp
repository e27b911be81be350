/*
 * Counts lines and flushes after each dot, which a line-buffered stream would otherwise hold back
 * until the line break.
 */
#include "pdscope/ProgressDisplay.h"

ProgressDisplay::ProgressDisplay(std::FILE* console) : console(console) {}

void ProgressDisplay::countLine()
{
    ++lines;
    if (lines % 1000 != 0)
        return;
    std::fputc('.', console);
    if (lines % 10000 == 0)
        std::fputc('\n', console);
    std::fflush(console);
}
