#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's Linux message queue pump: runDispatchLoop and runDispatchLoopUntil loop over it, and
// every configuration of JUCE on Linux defines it, with or without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tarn::test
{

void runMessageLoopFor (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    const auto end = juce::Time::currentTimeMillis() + milliseconds;

    while (juce::Time::currentTimeMillis() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace tarn::test
