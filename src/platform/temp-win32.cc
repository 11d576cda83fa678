#include <windows.h>

#include "platform/temp.h"

namespace platform {

// GetTempPathA already gives the contract's results: the length when the path fits, the size
// that it needs with its NUL when it does not, and 0 on a failure.
std::size_t temp_directory(char* buffer, std::size_t capacity) {
    DWORD size = capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
    return GetTempPathA(size, buffer);
}

// With 0 as the unique number the system picks a name that no file has, creates the file
// empty and fills `name_out`, which holds MAX_PATH bytes.
int create_temp_file(const char* directory, const char* prefix, char* name_out) {
    return GetTempFileNameA(directory, prefix, 0, name_out) != 0 ? 0 : -1;
}

}  // namespace platform
