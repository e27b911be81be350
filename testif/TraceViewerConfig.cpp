/*
 * Opens the trace viewer's settings file and supplies values that are fit to use. The first file
 * that loads wins; its sizes are then checked, and unusable ones are replaced by defaults both in
 * the members and in the file object. The STR2IND path is not kept in a member but read from the
 * file object on each request, so a reload takes effect at once.
 */
#include "testif/TraceViewerConfig.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

namespace {

// The C atoi rules (blanks, a sign, leading digits, 0 without digits) without its undefined
// overflow: values beyond int saturate.
int integerOf(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // Capping at each digit keeps value * 10 far from overflow. The cap lies one above INT_MAX so
    // that "-2147483648" still comes out exactly; without the sign, the clamp below lowers it to
    // INT_MAX.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace

TraceViewerConfig::TraceViewerConfig(std::string systemFile) : systemFile_(std::move(systemFile)) {}

int TraceViewerConfig::open(const char* name)
{
    const std::string given = (name == nullptr || *name == '\0') ? kDefaultFileName : nativePath(name);
    // Tried in this order, stopping at the first that loads. When all fail, the settings members
    // are left untouched.
    if (!loadFirstOf(given) && !loadFirstOf(kFallbackDirectory + given) && !loadFirstOf(systemFile_)) {
        std::fputs(kOpenFailedText, stdout);
        return -3;
    }
    takeSettings();
    return 0;
}

bool TraceViewerConfig::loadFirstOf(const std::string& name)
{
    // The name stays set in file_, and reload() relies on that, as it sets none itself.
    file_.setFileName(name);
    return file_.load(false);
}

void TraceViewerConfig::takeSettings()
{
    const std::string server = file_.getValue(kGeneralSection, kServerNameKey);
    // An absent name leaves serverName_ as it was.
    if (!server.empty())
        serverName_ = server.substr(0, kMaxServerNameLength);

    // A negative size is as unusable as zero: the queue could not be made with it.
    dataSize_ = integerOf(file_.getValue(kGeneralSection, kDataSizeKey));
    // A missing or non-numeric entry reads as 0 and so gets the default too.
    if (dataSize_ <= 0 || dataSize_ > kMaxDataSize) {
        dataSize_ = kDefaultDataSize;
        file_.setIntValue(kGeneralSection, kDataSizeKey, kDefaultDataSize, true);
    }
    dataQueueSize_ = integerOf(file_.getValue(kViewersSection, kDataQueueSizeKey));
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
    // The pin has to come off before the load, and the path is read only after it.
    file_.setPinned(kViewersSection, kStr2IndPathKey, false);
    file_.load(true);
    return str2indPath();
}

void TraceViewerConfig::keepStr2IndPath(const std::string& path)
{
    // Compares with the stored value, not with str2indPath(), which may have been cut or
    // defaulted.
    if (path != file_.getValue(kViewersSection, kStr2IndPathKey))
        file_.setValue(kViewersSection, kStr2IndPathKey, path, true);
}

std::string TraceViewerConfig::nativePath(std::string path)
{
    // Replaces each backslash, even one that is part of a file name.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
