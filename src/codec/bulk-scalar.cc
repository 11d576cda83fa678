// The bulk paths of a target without vector units of its own: the scalar path alone.
#include "codec/bulk.h"

std::span<const BulkPath> bulk_paths() {
    return {&SCALAR_BULK_PATH, 1};
}
