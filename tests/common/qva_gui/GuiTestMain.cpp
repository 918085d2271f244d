#include "GuiTestSupport.h"
#include "SettingsWriterProcess.h"

#include <gtest/gtest.h>

// Components need JUCE's message manager and desktop; windows need an X display (the test script
// runs the suite under a virtual one). Started with the settings writer's flag, the program is
// instead a second process saving the settings file, for the tests of saves between processes.
int main(int argc, char** argv)
{
    if (const auto writerResult = runAsSettingsWriter(argc, argv))
        return *writerResult;
    juce::ScopedJuceInitialiser_GUI juce;
    tolerateXErrors();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
