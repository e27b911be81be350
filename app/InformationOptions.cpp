/*
 * Scans the command line for an option that only asks for information and builds the texts that
 * answer it. The scan returns just a request value and the text functions return strings, so
 * printing and ending the program are left to the caller.
 */
#include "app/InformationOptions.h"

#include "version/Version.h"

#include <string_view>

InformationRequest findInformationRequest(int argc, const char* const* argv)
{
    // Starts at 1 because argv[0] is the program name; with argc 0 or 1 the loop does not run and
    // the result is None. The first match wins: "--version --help" gives Version. Matches are
    // exact, so "--help=all" is passed over.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--help")
            return InformationRequest::Help;
        if (argument == "--version")
            return InformationRequest::Version;
    }
    return InformationRequest::None;
}

std::string kvtHelpText()
{
    // The history variable's name is spelled out here apart from HistoryMirror::kVariableName, so
    // a rename has to change both.
    return "Usage: KVT [--replay RECORDING] [Qt options]\n"
           "Shows the engineering-mode data of a GSM/GPRS handset live, in pages laid out from an\n"
           "XML GUI definition. KVT reads its files from the directory it is started in:\n"
           "  KVT.ini               settings: process model, backend, GUI definition file,\n"
           "                        simulation interval, log limit\n"
           "  KVTGuiDefinition.xml  pages, items and thresholds (named by GuiDefinitionFile)\n"
           "  KVT_Env.ini           the handset connection: AT commands or the test interface\n"
           "  pco.ini               trace-viewer settings (also ../cfg/pco.ini, /tvx/cfg/pco.ini)\n"
           "Other file names on the command line are ignored. The launcher kvt starts KVT in a\n"
           "folder of its own, made from the example files on first use.\n"
           "\n"
           "  --replay RECORDING  replay a session recording into the pages instead of\n"
           "                      reading the handset (as BackendModel Replay with that\n"
           "                      ReplayFile; KVT.ini is not changed, RecordFile is ignored)\n"
           "  --help              show this text and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "Environment:\n"
           "  KVT_HISTORY_MIRROR  a file to which every row of the History window is appended\n"
           "  TAVRA_SCOPE         keeps the test-interface queues apart from other runs\n"
           "\n"
           "Exit status: 0 after a close, also after an error of the handset connection (the\n"
           "environment file, the serial port, the test interface) was shown; 1 when the settings,\n"
           "the GUI definition or the data channel cannot be used.\n";
}

std::string kvtVersionText()
{
    // Adjacent literals are joined at compile time, so KVT_VERSION must be a string literal macro.
    return "KVT " KVT_VERSION "\n";
}
