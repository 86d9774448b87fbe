#pragma once

// Background work yields the processor to the interface: a thread that calls
// this runs at a lower scheduling priority than the main thread, so a busy
// machine (an import on every core, a build beside it) still serves the
// window promptly.
namespace ThreadPriority {

void lowerCurrentThread();

}  // namespace ThreadPriority
