#pragma once

#include <functional>

namespace tarn::test
{

// Delivers the message thread's pending messages (timers, change and async messages): those
// waiting now in any case, then what comes for about the given time, on the calling thread,
// which must be the message thread. The plug-in's code is built as shipped, without modal loops,
// so MessageManager::runDispatchLoopUntil is not there.
void runMessageLoopFor (int milliseconds);

// Delivers the message thread's messages until the condition holds, or the deadline (generous:
// it is there only so a fault fails the test rather than hanging it) has passed; whether the
// condition holds. For what another thread, a timer or another process brings in its own time.
bool runMessageLoopUntil (const std::function<bool()>& condition, int deadlineMilliseconds = 60000);

} // namespace tarn::test
