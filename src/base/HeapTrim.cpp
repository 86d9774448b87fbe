#include "base/HeapTrim.h"

#include <malloc.h>

namespace HeapTrim {

void releaseFreeMemory() { ::malloc_trim(0); }

}  // namespace HeapTrim
