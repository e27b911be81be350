#pragma once

#include <sys/types.h>

#include <string>

// Finding a running program by name. Names are matched without letter case and only up to
// their first ".", so "OBRIN.EXE" finds a process running the program file obrin.
//
// Safe from any thread; every answer is a snapshot.

// A top-level window; 0 for none.
using WindowHandle = unsigned long;

// Id of the first running process (not a zombie) whose program has the name; 0 when none.
pid_t findProcessByName(const std::string& name);

// The first window on the X display (top-level windows before their children) that belongs
// to a process running the program and is not a tool window; 0 when there is none or no
// display can be reached.
WindowHandle findMainWindow(const std::string& name);

// True when a process runs the program, a top-level window has the name as its title, or
// findMainWindow finds a window of the program.
bool isProgramRunning(const std::string& name);

// The part of a program name that is compared: up to the first ".", lower case.
std::string programKey(const std::string& name);
