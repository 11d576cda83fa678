// A file's identity as GetFileInformationByHandle gives it, for the Win32 backends.
#pragma once

#include <windows.h>

#include "platform/file.h"

namespace platform {

inline FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.known = true;
    return identity;
}

}  // namespace platform
