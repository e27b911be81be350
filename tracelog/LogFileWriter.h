#pragma once

#include <string>
#include <string_view>

// Replaces a log file's contents without ever leaving it half written: the new text goes to a
// temporary file beside the target, which is renamed over the target only after every byte
// reached the disk. A failure leaves the earlier file exactly as it was.
//
// Targets that are not regular files (devices, pipes) cannot be replaced by a rename; they
// are written in place. A symbolic link is followed, so the link itself stays.
class LogFileWriter {
public:
    // 0 on success, otherwise the errno value of the step that failed.
    static int replace(const std::string& fileName, std::string_view contents);

private:
    static int writeAll(int descriptor, std::string_view contents);
    static int replaceRegularFile(const std::string& target, std::string_view contents);
    static int writeInPlace(const std::string& target, std::string_view contents);
};
