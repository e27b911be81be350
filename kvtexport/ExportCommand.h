#pragma once

#include <ostream>
#include <string>
#include <vector>

// The kvtexport program: reads its command line, opens the recording and writes the export to
// the output (a file, or `out`); messages go to `errors`.
//
// Exit codes: 0 done; 1 the command line is not understood; 2 the file is not a recording (or
// cannot be opened); 3 it was recorded by a newer KVT; 4 it is damaged; 5 the output cannot be
// written. On any failure nothing but the message is written, except that an export that finds
// damage part way leaves what it wrote before in the output.
class ExportCommand {
  public:
    enum ExitCode { Done = 0, Usage = 1, NotARecording = 2, NewerSchema = 3, Damaged = 4, OutputFailed = 5 };

    static int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
};
