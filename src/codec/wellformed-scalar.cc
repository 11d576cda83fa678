// The check paths of a target without vector units of its own: the scalar path alone.
#include "codec/wellformed.h"

std::span<const CheckPath> check_paths() {
    return {&SCALAR_CHECK_PATH, 1};
}
