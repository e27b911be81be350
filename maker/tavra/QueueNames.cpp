/*
 * Builds the names of shared-memory objects and of the lock file from the effective user id, a
 * cleaned environment scope and the escaped queue name, with an empty string standing for a
 * refused queue name.
 */
#include "maker/tavra/QueueNames.h"

#include "maker/tavra/tavra.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string QueueNames::scope()
{
    const char* value = std::getenv("TAVRA_SCOPE");
    std::string escaped;
    // The scope never contains a dot, so the first dot in a scoped name ends it; "a.b" becomes
    // "a_b", and input past 64 characters is ignored.
    for (const char* c = value ? value : ""; *c != '\0' && escaped.size() < 64; ++c) {
        escaped += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return escaped;
}

std::string QueueNames::segmentName(const char* queueName)
{
    return segmentName(queueName, geteuid());
}

std::string QueueNames::segmentName(const char* queueName, uid_t user)
{
    const std::string scoped = scopedName(queueName);
    return scoped.empty() ? scoped : "/tavra." + std::to_string(user) + "." + scoped;
}

std::string QueueNames::segmentOfScoped(const std::string& scopedName)
{
    return "/tavra." + std::to_string(geteuid()) + "." + scopedName;
}

std::string QueueNames::scopedName(const char* queueName)
{
    if (queueName == nullptr) {
        return {};
    }
    const size_t length = strnlen(queueName, TAVRA_NAME_MAX + 1);
    if (length == 0 || length > TAVRA_NAME_MAX) {
        return {};
    }
    std::string name = scope() + ".";
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(queueName[i]);
        if (std::isalnum(c) || c == '_' || c == '-') {
            name += static_cast<char>(c);
        } else {
            // '%' is escaped too, so different names stay different: "a/b" gives "a%2Fb", while
            // "a%2Fb" gives "a%252Fb".
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            name += escape;
        }
    }
    return name;
}

std::string QueueNames::lockFilePath()
{
    return "/dev/shm/tavra-lock." + std::to_string(geteuid()) + "." + scope();
}
