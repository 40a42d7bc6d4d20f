#pragma once

namespace tarn::test
{

// Delivers the message thread's pending messages (timers, change and async messages) for about
// the given time, on the calling thread, which must be the message thread. The plug-in's code is
// built as shipped, without modal loops, so MessageManager::runDispatchLoopUntil is not there.
void runMessageLoopFor (int milliseconds);

} // namespace tarn::test
