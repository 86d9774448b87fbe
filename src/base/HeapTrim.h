#pragma once

// Memory the allocator holds free goes back to the system: work done on
// worker threads (a clip's open and stream pass) leaves its freed memory
// in those threads' heap arenas, resident until trimmed.
namespace HeapTrim {

void releaseFreeMemory();

}  // namespace HeapTrim
