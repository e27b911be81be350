#include "maker/tavra/OwnObject.h"

#include <unistd.h>

bool OwnObject::isTrusted(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
