/*
 * Exercises user presets from the text of a number up to whole files. readPresetNumber parses
 * values, validatePreset judges a tree and fills gaps in older schemas, and saveUserPreset and
 * loadUserPreset move trees to and from disk while the processor tracks name, file and modified
 * state. The processor tests take a snapshot as a known valid tree, then change copies of it or
 * the live parameters. Failures show as a false result with a message text.
 */
#include "plugin/PresetProcessor.h"
#include "support/ProcessorFixture.h"

#include <clocale>

using handpan::test::TestProcessor;

TEST (PresetNumber, AcceptsPlainNumbersOnly)
{
    struct Case
    {
        const char* text;
        bool accepted;
        float value;
    };
    // 1e-50 is too small and 1e50 too large for a float; both are refused instead of turning into
    // zero or infinity. A leading plus, hex, nan, inf and a leading blank are refused although
    // strtof would take them.
    const Case cases[] = {
        { "1e2", true, 100.0f }, { "-.5", true, -0.5f },  { "127.00005", true, 127.00005f },
        { "0", true, 0.0f },     { "-12", true, -12.0f }, { "3.25E1", true, 32.5f },
        { "+5", false, 0 },      { "5+", false, 0 },      { "0x10", false, 0 },
        { "1,5", false, 0 },     { "nan", false, 0 },     { "inf", false, 0 },
        { "1e-50", false, 0 },   { "1e50", false, 0 },    { "", false, 0 },
        { " 5", false, 0 },      { "5 ", false, 0 },      { "--5", false, 0 },
        { "1.2.3", false, 0 },   { ".", false, 0 },       { "e", false, 0 },
    };

    auto check = [&cases]
    {
        for (const auto& c : cases)
        {
            // -999 matches no expected value, so a text reported as accepted without a value being
            // written still fails. For refused texts the value is not checked.
            float value = -999.0f;
            EXPECT_EQ (kelvo::readPresetNumber (c.text, value), c.accepted) << '"' << c.text << '"';
            if (c.accepted)
            {
                EXPECT_FLOAT_EQ (value, c.value) << c.text;
            }
        }
    };

    check();

    // The same under a locale whose decimal separator is a comma.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    // setlocale acts on the whole process and may reuse the buffer of its earlier result, hence
    // the copy held in a std::string. A failed call leaves the locale as it was, so the skip,
    // which returns at once, has nothing to restore.
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup.sh makes it)";
    // With a comma as separator strtof stops at the dot and gives 1 for 1.5. Without this check
    // the second pass could succeed under a locale that changes nothing.
    EXPECT_EQ (std::strtof ("1.5", nullptr), 1.0f); // the locale is really in force
    check();
    std::setlocale (LC_ALL, previous.c_str());
}

namespace
{
// A ValueTree is a handle to shared data, so passing it by value copies no children: the removal
// also shows in the caller's tree. Callers that must keep the original pass createCopy(); others
// may ignore the returned handle.
juce::ValueTree withoutChildren (juce::ValueTree tree, std::initializer_list<const char*> ids)
{
    for (auto id : ids)
        tree.removeChild (tree.getChildWithProperty ("id", juce::String (id)), nullptr);
    return tree;
}
} // namespace

TEST (PresetValidation, MessagesForEachProblem)
{
    TestProcessor test;
    auto& processor = test.processor;
    const auto valid = processor.presetSnapshot();

    // The deep copy keeps each change to its own case; edits made to valid itself would pile up.
    auto edit = [&valid] (auto change)
    {
        auto tree = valid.createCopy();
        change (tree);
        return tree;
    };
    // The value is captured by copy since the returned function runs after the argument is gone.
    // The cases pass text such as 127.001, so validation has to parse the number.
    auto setValue = [] (const char* id, const juce::var& value)
    {
        return [id, value] (juce::ValueTree& tree)
        { tree.getChildWithProperty ("id", id).setProperty ("value", value, nullptr); };
    };

    struct Case
    {
        juce::ValueTree tree;
        juce::String message;
    };
    std::vector<Case> cases {
        { juce::ValueTree ("OtherInstrument"), "This file belongs to a different instrument." },
        { edit ([] (auto& t) { t.setProperty ("schema", 8, nullptr); }),
          "This preset needs a different Handpan version." },
        { edit ([] (auto& t) { t.setProperty ("schema", 0, nullptr); }),
          "This preset needs a different Handpan version." },
        { edit (
              [] (auto& t) {
                  t.appendChild (juce::ValueTree ("PARAM", { { "id", "strike" }, { "value", 3 } }), nullptr);
              }),
          "The preset contains an unknown or duplicate parameter: strike" },
        { edit (
              [] (auto& t) {
                  t.appendChild (juce::ValueTree ("PARAM", { { "id", "wobble" }, { "value", 3 } }), nullptr);
              }),
          "The preset contains an unknown or duplicate parameter: wobble" },
        { edit (
              [] (auto& t) {
                  t.appendChild (juce::ValueTree ("EXTRA", { { "id", "human" } }), nullptr);
              }),
          "The preset contains an unknown or duplicate parameter: human" },
        { edit ([] (auto& t) { t.getChildWithProperty ("id", "gate").removeProperty ("value", nullptr); }),
          "The preset contains an incomplete parameter: gate" },
        { edit (setValue ("velocityCurve", "1.5")),
          "The preset contains an invalid parameter value: velocityCurve" },
        { edit (setValue ("strike", "127.001")), "The preset contains an invalid parameter value: strike" },
        { edit (setValue ("strike", "abc")), "The preset contains an invalid parameter value: strike" },
        { edit (setValue ("tuneDing", "23")), "The preset contains an invalid parameter value: tuneDing" },
        { edit (
              [] (auto& t)
              {
                  t.setProperty ("schema", 4, nullptr);
                  // The result can be ignored because the removal acts on the data behind t.
                  // Schema 4 without impact is refused here, whereas OlderSchemasGainDefaults has
                  // schema 3 without it accepted and filled in.
                  withoutChildren (t, { "impact" });
              }),
          "The preset is incomplete: impact" },
        { edit ([] (auto& t) { withoutChildren (t, { "human" }); }), "The preset is incomplete: human" },
    };

    for (auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (processor.validatePreset (c.tree, error)) << c.message;
        EXPECT_EQ (error, c.message);
    }

    juce::String error;
    // 127.00005 passes while 127.001 above is refused, so strike may exceed 127 by a rounding
    // error but not by a thousandth.
    auto nearEnd = edit (setValue ("strike", "127.00005"));
    EXPECT_TRUE (processor.validatePreset (nearEnd, error)) << error;
    EXPECT_TRUE (error.isEmpty());
}

TEST (PresetValidation, OlderSchemasGainDefaults)
{
    TestProcessor test;
    auto& processor = test.processor;
    const auto valid = processor.presetSnapshot();

    // No schema at all: schema 1, only the base parameters present.
    auto base = valid.createCopy();
    base.removeProperty ("schema", nullptr);
    // Counting down keeps the remaining indices right, since removeChild moves later children
    // forward.
    for (int i = base.getNumChildren(); --i >= 0;)
    {
        const auto id = base.getChild (i).getProperty ("id").toString();
        if (id == "midiPlay" || id.startsWith ("chord") || id == "stroke" || id.startsWith ("arp") ||
            id == "smoothChords" || id == "strumTime" || id == "swing" || id == "gate" ||
            id.startsWith ("voice") || id.startsWith ("tune") || id == "impact" || id == "sympathy" ||
            id == "technique")
            base.removeChild (i, nullptr);
    }
    // Proves that the loop removed something; otherwise the count of 115 after validation would
    // say nothing about added parameters.
    ASSERT_LT (base.getNumChildren(), 115);
    juce::String error;
    EXPECT_TRUE (processor.validatePreset (base, error)) << error;
    // validatePreset edits the tree it is given, so the added parameters are found in base itself.
    EXPECT_EQ (base.getNumChildren(), 115);
    EXPECT_EQ ((float) base.getChildWithProperty ("id", "chordQuality").getProperty ("value"), 1.0f);

    auto schema3 = withoutChildren (valid.createCopy(), { "impact", "sympathy", "technique" });
    schema3.setProperty ("schema", 3, nullptr);
    EXPECT_TRUE (processor.validatePreset (schema3, error)) << error;
    EXPECT_EQ ((float) schema3.getChildWithProperty ("id", "impact").getProperty ("value"), 0.0f);

    // An older schema may leave a value out; it gets the default.
    auto schema2 = valid.createCopy();
    schema2.setProperty ("schema", 2, nullptr);
    // Only the value goes; the child with its id stays. In a current-schema preset such a gap is
    // refused as incomplete, as gate is in the test above.
    schema2.getChildWithProperty ("id", "release").removeProperty ("value", nullptr);
    EXPECT_TRUE (processor.validatePreset (schema2, error)) << error;
    EXPECT_NEAR ((float) schema2.getChildWithProperty ("id", "release").getProperty ("value"), 250.0f, 1e-3f);
}

TEST (UserPresets, SaveLoadAndTheModifiedState)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.setParameter ("human", 12.0f);
    processor.setParameter ("reverb", 40.0f);
    ASSERT_TRUE (processor.saveUserPreset ("  Evening pan ", processor.presetSnapshot(), false))
        << processor.presetError();
    EXPECT_EQ (processor.userPresetName(), "Evening pan");
    EXPECT_EQ (processor.userPresetFile(), "Evening pan.khpan");
    EXPECT_FALSE (processor.userPresetModified());
    EXPECT_EQ ((int) processor.presetSnapshot().getProperty ("preset"), -1);

    const auto file = processor.presetLibrary().fileFor ("Evening pan");
    ASSERT_TRUE (file.existsAsFile());

    // A second instance loads it.
    TestProcessor other;
    auto& loaded = other.processor;
    ASSERT_TRUE (loaded.loadUserPreset (file)) << loaded.presetError();
    EXPECT_FLOAT_EQ (loaded.value ("reverb"), 40.0f);
    EXPECT_EQ (loaded.userPresetName(), "Evening pan");
    EXPECT_EQ (loaded.userPresetFile(), ""); // not in this instance's preset folder
    EXPECT_TRUE (loaded.presetError().isEmpty());

    ASSERT_TRUE (processor.loadUserPreset (file));
    EXPECT_EQ (processor.userPresetFile(), "Evening pan.khpan");
    // The file holds 12, so 12.00005 is within the tolerance and 13 is not. The host state saved
    // next therefore carries a modified preset.
    processor.setParameter ("human", 12.00005f);
    EXPECT_FALSE (processor.userPresetModified());
    processor.setParameter ("human", 13.0f);
    EXPECT_TRUE (processor.userPresetModified());

    // The identity and the modified flag travel with the host state.
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    TestProcessor third;
    third.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (third.processor.userPresetName(), "Evening pan");
    EXPECT_TRUE (third.processor.userPresetModified());

    processor.loadPreset (2);
    EXPECT_EQ (processor.userPresetName(), "");
    EXPECT_EQ (processor.userPresetFile(), "");
    EXPECT_FALSE (processor.userPresetModified());
}

TEST (UserPresets, FailuresChangeNothingButTheError)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.setParameter ("human", 20.0f);

    // The blanks and mixed case show that the comparison with factory names trims and ignores
    // case.
    EXPECT_FALSE (processor.saveUserPreset (" natural BRONZE ", processor.presetSnapshot(), false));
    EXPECT_EQ (processor.presetError(), "Factory names are protected. Choose a different name.");

    auto broken = processor.presetSnapshot();
    broken.setProperty ("schema", 9, nullptr);
    EXPECT_FALSE (processor.saveUserPreset ("Mine", broken, false));
    EXPECT_EQ (processor.presetError(), "This preset needs a different Handpan version.");

    // A successful save clears the error left by the two refusals. The repeat does not allow
    // overwriting, so it fails, yet the remembered name stays Mine.
    ASSERT_TRUE (processor.saveUserPreset ("Mine", processor.presetSnapshot(), false));
    EXPECT_TRUE (processor.presetError().isEmpty());
    EXPECT_FALSE (processor.saveUserPreset ("Mine", processor.presetSnapshot(), false));
    EXPECT_FALSE (processor.presetError().isEmpty());
    EXPECT_EQ (processor.userPresetName(), "Mine");

    // Taken after the last successful save, so the comparison at the end would reveal a load that
    // changed values before noticing the fault.
    const auto before = processor.presetSnapshot();
    auto bad = test.folder.getChildFile ("bad.khpan");
    bad.replaceWithText ("<KelvoHandpanPreset><nonsense/></KelvoHandpanPreset>");
    EXPECT_FALSE (processor.loadUserPreset (bad));
    EXPECT_FALSE (processor.presetError().isEmpty());
    EXPECT_FALSE (processor.loadUserPreset (test.folder.getChildFile ("missing.khpan")));
    EXPECT_FLOAT_EQ (processor.value ("human"), 20.0f);
    EXPECT_EQ (processor.userPresetName(), "Mine");
    EXPECT_TRUE (processor.presetSnapshot().isEquivalentTo (before));
}

TEST (UserPresets, SaveTellsTheHostAboutTheStateChange)
{
    // Declared before the processor and so destroyed after it: if an ASSERT returns early without
    // removeListener, the processor does not outlive the listener it points to.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Parameter changes stay out of the count, because loading a preset may send those
            // too. The totals of 1 after saving and 2 after loading mean exactly one state notice
            // for each operation.
            nonParameterChanges += details.nonParameterStateChanged ? 1 : 0;
        }
        int nonParameterChanges = 0;
    } listener;

    TestProcessor test;
    test.processor.addListener (&listener);
    ASSERT_TRUE (test.processor.saveUserPreset ("Told", test.processor.presetSnapshot(), false));
    EXPECT_EQ (listener.nonParameterChanges, 1);
    ASSERT_TRUE (test.processor.loadUserPreset (test.processor.presetLibrary().fileFor ("Told")));
    EXPECT_EQ (listener.nonParameterChanges, 2);
    test.processor.removeListener (&listener);
}
