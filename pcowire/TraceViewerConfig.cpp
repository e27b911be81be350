/*
 * Finds the viewer's settings file, takes the values from it and replaces unusable sizes with
 * defaults, which are also stored in the file object. open() must come first, since the other
 * operations work on the file it settled on. Server name and sizes are cached there, so a later
 * reload does not change them, whereas the table directory is looked up on each request.
 */
#include "pcowire/TraceViewerConfig.h"

#include "platform/LeadingInteger.h"

#include <algorithm>
#include <cstdio>

TraceViewerConfig::TraceViewerConfig(std::string systemFile) : systemFile_(std::move(systemFile)) {}

int TraceViewerConfig::open(const char* name)
{
    const std::string given = (name == nullptr || *name == '\0') ? kDefaultFileName : nativePath(name);
    // The first successful load ends the search and leaves file_ set to that name.
    if (!loadFirstOf(given) && !loadFirstOf(kFallbackDirectory + given) && !loadFirstOf(systemFile_)) {
        std::fputs(kOpenFailedText, stdout);
        return -3;
    }
    takeSettings();
    return 0;
}

bool TraceViewerConfig::loadFirstOf(const std::string& name)
{
    file_.setFileName(name);
    return file_.load(false);
}

void TraceViewerConfig::takeSettings()
{
    const std::string server = file_.getValue(kGeneralSection, kServerNameKey);
    // An empty entry keeps the server name already held, initially the default queue.
    if (!server.empty())
        serverName_ = server.substr(0, kMaxServerNameLength);

    // A negative size is as unusable as zero: the queue could not be made with it.
    dataSize_ = leadingInteger(file_.getValue(kGeneralSection, kDataSizeKey));
    if (dataSize_ <= 0 || dataSize_ > kMaxDataSize) {
        dataSize_ = kDefaultDataSize;
        file_.setIntValue(kGeneralSection, kDataSizeKey, kDefaultDataSize, true);
    }
    dataQueueSize_ = leadingInteger(file_.getValue(kViewersSection, kDataQueueSizeKey));
    if (dataQueueSize_ <= 0) {
        dataQueueSize_ = kDefaultDataQueueSize;
        file_.setIntValue(kViewersSection, kDataQueueSizeKey, kDefaultDataQueueSize, true);
    }
}

std::string TraceViewerConfig::str2indPath()
{
    const std::string path = file_.getValue(kViewersSection, kStr2IndPathKey);
    return path.empty() ? kDefaultStr2IndPath : path.substr(0, kMaxStr2IndPathLength);
}

bool TraceViewerConfig::reload()
{
    return file_.load(true);
}

std::string TraceViewerConfig::reloadStr2IndPath()
{
    // The pin has to go before loading, because pinned entries survive a reload.
    file_.setPinned(kViewersSection, kStr2IndPathKey, false);
    file_.load(true);
    return str2indPath();
}

void TraceViewerConfig::keepStr2IndPath(const std::string& path)
{
    // The comparison uses the raw entry, so "." is stored when the entry is empty.
    if (path != file_.getValue(kViewersSection, kStr2IndPathKey))
        file_.setValue(kViewersSection, kStr2IndPathKey, path, true);
}

std::string TraceViewerConfig::nativePath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
