#pragma once

#include <string>

// Closing a program by name: a child this program started (found in the process registry)
// or else the first running process of that name. Politely is SIGTERM; kill is SIGKILL.
//
// Returns true once the program has ended (a registered child is then reaped and
// unregistered), false when nothing of that name runs or when it did not end within
// timeoutMs (kCloseTimeoutMs unless a caller needs another bound): such a program is
// reported, never waited on for ever, and a registered child stays registered. Safe from any
// thread.
constexpr int kCloseTimeoutMs = 5000;
bool closeProgram(const std::string& name, bool kill, int timeoutMs = kCloseTimeoutMs);
