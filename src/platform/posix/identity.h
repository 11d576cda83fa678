// A file's identity as a stat gives it, for the POSIX backends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"

namespace platform {

inline FileIdentity identity_from(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.number = static_cast<std::uint64_t>(info.st_ino);
    identity.known = true;
    return identity;
}

// The user who runs the command, asked once: nothing in the process changes it.
inline uid_t our_user() {
    static const uid_t user = ::geteuid();
    return user;
}

}  // namespace platform
