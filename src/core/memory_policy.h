#pragma once

// Keeps memory that the process frees for its next use instead of handing it back to the system
// at once. Opening a recording allocates and frees a few hundred megabytes; memory handed back
// must be faulted in again page by page at the next open, which costs more than reading the
// files. Blocks of 32 MiB and more still come from and go back to the system directly.
// Call once at start-up, before the threads start.
void keepFreedMemory();
