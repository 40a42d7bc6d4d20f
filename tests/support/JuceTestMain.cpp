// Runs the tests inside an initialised JUCE, with this thread as the message thread, so that
// timers and change messages can be driven from the tests (see MessageLoop.h).
#include "GraphicsDriverPin.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    tarn::host::keepGraphicsDriverLoaded();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
