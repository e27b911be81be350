#pragma once

#include <ostream>
#include <string>
#include <vector>

class RecordingReader;
struct ExportOptions;

// The kvtexport program: reads its command line, opens the recording and writes the export to
// the output (a file, or `out`); messages go to `errors`.
//
// Exit codes: 0 done; 1 the command line is not understood; 2 the file is not a recording (or
// cannot be opened); 3 it was recorded by a newer KVT; 4 it is damaged; 5 the output cannot be
// written; 6 a route was asked for and no moment of the range has a position. On any failure
// nothing but the message is written, except that an export that finds damage part way leaves
// what it wrote before in the output.
class ExportCommand {
  public:
    enum ExitCode {
        Done = 0,
        Usage = 1,
        NotARecording = 2,
        NewerSchema = 3,
        Damaged = 4,
        OutputFailed = 5,
        NoPositions = 6
    };

    static int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);

  private:
    // Writes the export into target; Done, Damaged or NoPositions, with the message given.
    static int exportTo(RecordingReader& reader, const ExportOptions& options, std::ostream& target,
                        std::ostream& errors);
};
