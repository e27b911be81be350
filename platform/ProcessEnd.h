#pragma once

// Ends the process at once with the exit code, after flushing the C streams: no exit handlers
// and no static destructors run, so another thread still using process-wide objects cannot
// trip over them. Used after a fatal message has been answered.
[[noreturn]] void endProcess(int exitCode);
