/*
 * Runs the application on standard input and output; its result becomes the exit status.
 */
#include "pdscope/PdscopeApplication.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    return PdscopeApplication(STDIN_FILENO, stdout).run(argc, argv);
}
