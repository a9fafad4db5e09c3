#pragma once
// A transfer fills tens of megabytes of small objects once and frees them at exit. Grown and touched page by
// page, that heap costs a page fault every 4 KiB (a third of a transfer's time on a virtual machine); grown
// in one step on huge pages and never handed back, it costs a few.

// Call first thing in main, before threads start. Linux with glibc; elsewhere it does nothing.
void prepareHeapForBatch();
