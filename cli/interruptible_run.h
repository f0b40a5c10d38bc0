// Runs the console program's extraction so that SIGINT and SIGTERM end it cleanly.
//
// runInterruptibly runs `work` on a thread of its own while the calling thread waits. When
// SIGINT or SIGTERM arrives, the work thread is interrupted: it leaves at its next
// interruption point, and the outputs it still holds open (a table being written, a WAV
// file, a temporary LUT) are removed as the exception unwinds, so that no file is left
// under its final name half written. Then `interrupted` is called with the signal's number
// (the work thread has ended: it may log), everything written to the C and C++ standard
// streams is flushed, and the process ends by the same signal, with its default action (a
// shell sees 130 or 143). Without a signal it returns what work returned; an exception that
// leaves work leaves runInterruptibly the same way. The signals' earlier dispositions are
// restored before it returns.
#pragma once

#include <functional>

int runInterruptibly(const std::function<int()>& work, const std::function<void(int)>& interrupted = {});
