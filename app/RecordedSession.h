#pragma once

#include "session/SessionSetup.h"

#include <string>

class EnvironmentFile;

// What a recording says about this run of KVT, from the same settings the backend runs on.
//
// `environment` is the environment file as the handset engines read it, null when the backend
// reads none. The interface is its KVT_INTERFACE; the port is the one the engine opens for
// it: QUENLOR_PHONE_COMPORT for "AT" (the handset the AT engine polls, never the reference
// handset), PCO_COMPORT_NUM for "PCO", none for any other interface.
SessionSetup recordedSession(const std::string& backendModel, const std::string& guiDefinitionFile,
                             const EnvironmentFile* environment);

// recordedSession() for this run as it stands now: the backend and definition file the
// settings name, and for a backend that runs a handset engine the environment file it reads.
// Reading that file here shows no message: a file the engine cannot use ends the program with
// the engine's own message as the backend starts.
//
// Threads: GUI thread.
SessionSetup currentRecordedSession();
