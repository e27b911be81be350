#pragma once

#include "channel/KVTChannel.h"

class Backend;
class ItemListSink;
class SingleProcessModel;

// The process-wide channel thread, channel, item-list sink and backend, each created on first
// use and kept for the life of the process. Any thread may call these; the check-and-create
// of the channel thread is guarded by one lock.
//
// getChannel() and getItemListSink() first check "ProcessModel" and end the program with its
// message when it is not "SingleProcess"; getBackend() ends the process at once when
// "BackendModel" names no backend. The channel thread made here takes its backend from
// getBackend() on its own thread, so that error is raised there. Backends and engines get their
// channel from the channel thread, never from getChannel().
SingleProcessModel* getChannelThread();
KVTChannel* getChannel();
ItemListSink* getItemListSink();
Backend* getBackend();
// The backend when one was created already, else null; never creates one.
Backend* getBackendIfCreated();
