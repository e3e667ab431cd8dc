/*
 * Checks the record of which user preset is current and whether the live values still match it. A
 * fixture processor supplies a snapshot and its live state, remember takes both, and name, file
 * and modified are read back. modified() takes no argument yet follows later setParameter calls,
 * so the state handed over has to stay alive as long as the record is asked.
 */
#include "plugin/UserPresetMemory.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using handpan::UserPresetMemory;
using handpan::test::TestProcessor;

TEST (UserPresetMemory, TellsAChangedPresetFromTheOneLoaded)
{
    TestProcessor test;
    auto& processor = test.processor;
    UserPresetMemory memory;
    memory.remember ("Evening", "Evening.khpan", processor.presetSnapshot(), false, processor.state());
    EXPECT_EQ (memory.name(), "Evening");
    EXPECT_EQ (memory.file(), "Evening.khpan");
    EXPECT_FALSE (memory.modified());

    // The starting value is read from the processor, so the last step restores exactly what was
    // remembered. Going back clears the flag: modified() compares values and does not latch.
    const auto human = processor.value ("human");
    processor.setParameter ("human", human + 0.00005f); // within the tolerance
    EXPECT_FALSE (memory.modified());
    processor.setParameter ("human", human + 1.0f);
    EXPECT_TRUE (memory.modified());
    processor.setParameter ("human", human);
    EXPECT_FALSE (memory.modified());

    // The values equal the snapshot again, so only the fourth argument can make the result true.
    memory.remember ("Evening", "Evening.khpan", processor.presetSnapshot(), true, processor.state());
    EXPECT_TRUE (memory.modified()) << "marked modified whatever the values";
}

TEST (UserPresetMemory, KeepsOnlyValidNamesAndFiles)
{
    TestProcessor test;
    auto& processor = test.processor;
    const auto tree = processor.presetSnapshot();
    struct Case
    {
        const char* name;
        const char* file;
        const char* keptName;
        const char* keptFile;
    };
    // A bad file name costs only the file, while a bad or empty name drops the file as well, even
    // a well-formed one.
    for (auto c : { Case { "Evening", "Evening.khpan", "Evening", "Evening.khpan" },
                    Case { "Evening", "", "Evening", "" }, Case { "Evening", "Evening.xml", "Evening", "" },
                    Case { "Evening", "../x.khpan", "Evening", "" }, Case { "", "Evening.khpan", "", "" },
                    Case { "a/b", "a/b.khpan", "", "" } })
    {
        SCOPED_TRACE (juce::String (c.name) + " | " + c.file);
        UserPresetMemory memory;
        // Passing true for the modified flag shows that it is dropped together with a refused
        // name.
        memory.remember (c.name, c.file, tree, true, processor.state());
        EXPECT_EQ (memory.name(), c.keptName);
        EXPECT_EQ (memory.file(), c.keptFile);
        EXPECT_EQ (memory.modified(), juce::String (c.keptName).isNotEmpty())
            << "a forgotten preset is never modified";
    }
}

TEST (UserPresetMemory, ForgetKeepsTheLastMessage)
{
    TestProcessor test;
    UserPresetMemory memory;
    memory.remember ("Evening", "Evening.khpan", test.processor.presetSnapshot(), true,
                     test.processor.state());
    memory.setLastError ("The preset folder could not be created.");
    memory.forget();
    EXPECT_EQ (memory.name(), "");
    EXPECT_EQ (memory.file(), "");
    EXPECT_FALSE (memory.modified());
    EXPECT_EQ (memory.lastError(), "The preset folder could not be created.");
}
