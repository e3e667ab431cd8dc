/*
 * Checks what a handpan processor saves as its state and what it takes back from a saved blob. A
 * test brings a TestProcessor into a known condition, gets a blob from it, from an edited snapshot
 * tree, from a stored file or from hand-written bytes, feeds that blob through setStateInformation
 * as a host would, and compares parameters, tuning, pages and program. Targets are often set to
 * other values beforehand, so a value that was merely left over cannot pass for a restored one.
 * The last part of the code plays audio around and during a restore, to check that voices and MIDI
 * are dropped.
 */
#include "support/ProcessorFixture.h"

#include <random>

using handpan::test::TestProcessor;

namespace
{
juce::MemoryBlock stateOf (handpan::HandpanProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Takes the same entry point as a host. That call reports no result, so tests learn whether a blob
// was accepted only by looking at the processor afterwards.
void restore (handpan::HandpanProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Every parameter's plain value, in host order. */
std::vector<float> plainValues (handpan::HandpanProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
    {
        // The cast result is used unchecked, so this relies on the processor having no parameter
        // outside the RangedAudioParameter family; another kind would give null here.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        values.push_back (processor.value (ranged->getParameterID()));
    }
    return values;
}

/** Moves every parameter to a random value inside its range (whole numbers where it steps). */
void scramble (handpan::HandpanProcessor& processor, unsigned seed)
{
    // The generator is seeded by the caller, so a run can be repeated, and two different seeds
    // give two different sets of values.
    std::mt19937 random (seed);
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto& range = ranged->getNormalisableRange();
        // The draw is scaled into the range: limits of 20 and 100 with a draw of 0.33 give 46.4,
        // which becomes 46 if the parameter steps in whole numbers.
        auto plain =
            range.start + (range.end - range.start) * std::uniform_real_distribution<float> (0, 1) (random);
        // Finer steps and continuous ranges, whose interval is 0, skip the rounding and keep their
        // fraction.
        if (range.interval >= 1.0f)
            plain = std::round (plain);
        processor.setParameter (ranged->getParameterID(), plain);
    }
}

// Turns an edited snapshot into a blob, which lets a test store values the processor would not
// write itself. If the tree yields no XML, the block stays empty.
juce::MemoryBlock blobFromTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

TEST (State, RoundTripRestoresEverythingIntoThisAndAnotherInstance)
{
    TestProcessor source;
    auto& processor = source.processor;
    // The random values come first because they also move the tuning notes; loading the tuning
    // afterwards makes notes and name agree again.
    scramble (processor, 7);
    processor.loadTuning (3);
    const auto tuning = processor.tuningName();
    processor.setEffectPage (2);
    processor.setPerformancePage (3);
    processor.loadEffectPreset (handpan::FxPage::comp, 2); // edits after this keep program -1
    // Read only after the tuning and the effect preset are loaded, since both may change
    // parameters that the scramble has set.
    const auto expected = plainValues (processor);
    const auto blob = stateOf (processor);

    TestProcessor other;
    restore (other.processor, blob);
    EXPECT_EQ (plainValues (other.processor), expected);
    EXPECT_EQ (other.processor.tuningName(), tuning);
    EXPECT_EQ (other.processor.effectPage(), 2);
    EXPECT_EQ (other.processor.performancePage(), 3);

    // A second seed moves the same instance away from the saved values, so the restore has
    // something to undo.
    scramble (processor, 99);
    restore (processor, blob);
    EXPECT_EQ (plainValues (processor), expected);
    EXPECT_EQ (processor.tuningName(), tuning);

    // The program survives too.
    processor.loadPreset (8);
    TestProcessor third;
    // The edit moves this instance off its starting sound. Program 8 must then come from the blob
    // and outlast the parameter changes that the restore makes.
    third.processor.setParameter ("human", 50.0f);
    restore (third.processor, stateOf (processor));
    EXPECT_EQ (third.processor.getCurrentProgram(), 8);
}

TEST (State, WrittenBlobCarriesEveryParameterAndTheAttributes)
{
    TestProcessor test;
    auto tree = test.processor.presetSnapshot();
    ASSERT_TRUE (tree.hasType ("KelvoHandpanState"));
    // Each child stores one parameter by id and value, so adding a saved parameter means raising
    // this number.
    EXPECT_EQ (tree.getNumChildren(), 115);
    // This is the newest schema a restore accepts: a tree marked 8 is among the bad blobs further
    // down.
    EXPECT_EQ ((int) tree.getProperty ("schema"), 7);
    EXPECT_EQ (tree.getProperty ("tuningName").toString(), "Recorded D minor");
    EXPECT_EQ ((int) tree.getProperty ("effectPage"), 5);
    EXPECT_EQ ((int) tree.getProperty ("performancePage"), 0);
    EXPECT_EQ ((int) tree.getProperty ("preset"), 0);
    EXPECT_TRUE (tree.hasProperty ("userPresetModified"));

    // One changed note is enough for the loaded tuning's name to be dropped. The state then holds
    // an empty name, and a restore works the name out from the notes.
    test.processor.setParameter ("tuneField1", 61.0f);
    EXPECT_EQ (test.processor.presetSnapshot().getProperty ("tuningName").toString(), "");
}

// The cases give the limits: effectPage 0 to 6, performancePage 0 to 3 and preset -1 to 11, where
// -1 means no program. A stored effectPage of 9 therefore comes back as 6, and a preset of -9 as
// -1.
TEST (State, AttributesAreClampedAndDefaulted)
{
    struct Case
    {
        const char* attribute;
        int stored;
        int restored;
    };
    for (auto c :
         { Case { "effectPage", 9, 6 }, Case { "effectPage", -2, 0 }, Case { "performancePage", -3, 0 },
           Case { "performancePage", 8, 3 }, Case { "preset", 40, 11 }, Case { "preset", -9, -1 } })
    {
        TestProcessor test;
        auto tree = test.processor.presetSnapshot();
        tree.setProperty (c.attribute, c.stored, nullptr);
        restore (test.processor, blobFromTree (tree));
        // Reading a new snapshot instead of the getters shows that the corrected value is also the
        // one saved next time.
        const auto written = test.processor.presetSnapshot();
        EXPECT_EQ ((int) written.getProperty (c.attribute), c.restored) << c.attribute << " " << c.stored;
    }

    TestProcessor test;
    auto tree = test.processor.presetSnapshot();
    for (auto attribute : { "effectPage", "performancePage", "preset", "tuningName" })
        tree.removeProperty (attribute, nullptr);
    restore (test.processor, blobFromTree (tree));
    EXPECT_EQ (test.processor.effectPage(), 5);
    EXPECT_EQ (test.processor.performancePage(), 0);
    // A new instance is on program 0, but a state that names no program restores as -1, so it does
    // not pass for an unchanged factory sound.
    EXPECT_EQ ((int) test.processor.presetSnapshot().getProperty ("preset"), -1);
    // The notes are still those of the starting tuning, so the library can supply the missing
    // name.
    EXPECT_EQ (test.processor.tuningName(), "Recorded D minor");
}

TEST (State, MissingTuningNameOfAnotherTuningFallsBackToTheLibrary)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.loadTuning (5);
    auto tree = processor.presetSnapshot();
    tree.removeProperty ("tuningName", nullptr);
    restore (processor, blobFromTree (tree));
    // The stored name is empty: the first library tuning with these notes names it.
    auto expected = juce::String ("Custom tuning");
    // The search keeps library order and stops at the first match. If two tunings share their
    // notes, the expected name is the earlier one, which need not be that of tuning 5.
    for (const auto& preset : processor.tuningLibrary().presets())
        if (preset.notes == processor.tuningNotes())
        {
            expected = preset.name;
            break;
        }
    EXPECT_EQ (processor.tuningName(), expected);
    // Makes sure the loop found a match; otherwise the comparison above could pass on the fallback
    // text alone.
    EXPECT_NE (expected, "Custom tuning");
}

TEST (State, OlderSchemasGainTheirMissingParameters)
{
    // One older state: its schema number and a sample of the parameters it did not have yet. The
    // rows show when they arrived: midiPlay with 2, the tuning notes with 3, impact with 4,
    // sympathy with 6, concert pitch and cents with 7. Schema 7 removes nothing and serves as the
    // control.
    struct Case
    {
        int schema;
        std::vector<juce::String> removed;
    };
    const Case cases[] = {
        { 1,
          { "midiPlay", "chordRoot", "arpRate", "voice4", "tuneDing", "tuneField8", "impact", "sympathy",
            "concertPitch", "centsField2" } },
        { 2, { "tuneDing", "tuneField3", "impact", "sympathy", "concertPitch", "centsField2" } },
        { 3, { "impact", "sympathy", "concertPitch", "centsField2" } },
        { 4, { "sympathy", "concertPitch", "centsField2" } },
        { 5, { "sympathy", "concertPitch", "centsField2" } },
        { 6, { "concertPitch", "centsField2" } },
        { 7, {} },
    };
    for (const auto& c : cases)
    {
        TestProcessor test;
        auto& processor = test.processor;
        processor.setParameter ("impact", 40.0f);
        processor.setParameter ("tuneDing", 50.0f);
        processor.setParameter ("tuneField3", 70.0f);
        processor.setParameter ("midiPlay", 1.0f);
        processor.setParameter ("strike", 90.0f);
        processor.setParameter ("sympathy", 25.0f);
        processor.setParameter ("concertPitch", 432.0f);
        processor.setParameter ("centsField2", 20.0f);

        auto tree = processor.presetSnapshot();
        // Lowering the number and removing the children together imitate an old state; the values
        // that remain are those set above.
        tree.setProperty ("schema", c.schema, nullptr);
        for (const auto& id : c.removed)
            tree.removeChild (tree.getChildWithProperty ("id", id), nullptr);

        TestProcessor restored;
        // These differ from both the saved values and the defaults, so each possible source can be
        // told apart. For impact, 40 is the saved value, 0 the default, and 70 would mean the
        // restore had left the parameter alone.
        restored.processor.setParameter ("impact", 70.0f);
        restored.processor.setParameter ("sympathy", 70.0f);
        restored.processor.setParameter ("concertPitch", 450.0f);
        restored.processor.setParameter ("centsField2", -30.0f);
        restore (restored.processor, blobFromTree (tree));
        auto& p = restored.processor;
        SCOPED_TRACE (c.schema);
        // Strike is present in all schemas, so 90 proves that the blob was accepted and not
        // refused as a whole.
        EXPECT_FLOAT_EQ (p.value ("strike"), 90.0f);
        EXPECT_FLOAT_EQ (p.value ("impact"), c.schema < 4 ? 0.0f : 40.0f);
        // With schema 2 the Ding's note is missing and falls back to 57; with schema 3 it is in
        // the blob and stays 50.
        EXPECT_FLOAT_EQ (p.value ("tuneDing"), c.schema < 3 ? 57.0f : 50.0f);
        EXPECT_FLOAT_EQ (p.value ("midiPlay"), c.schema < 2 ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ (p.value ("sympathy"), c.schema < 6 ? 40.0f : 25.0f);
        EXPECT_NEAR (p.value ("concertPitch"), c.schema < 7 ? 440.0f : 432.0f, 1e-3f);
        EXPECT_NEAR (p.value ("centsField2"), c.schema < 7 ? 0.0f : 20.0f, 1e-3f);
    }
}

TEST (State, BlobSavedBeforeSympathyLoadsWithItsDefault)
{
    // Saved by the version before "sympathy" (schema 5): strike 90, impact 30, Ding tuned to 50,
    // reverb 20.
    juce::MemoryBlock saved;
    ASSERT_TRUE (juce::File (HANDPAN_SOURCE_DIR "/tests/plugin/states/saved-before-sympathy.bin")
                     .loadFileAsData (saved));
    TestProcessor test;
    auto& p = test.processor;
    // Neither value is the expected one: sympathy must move from 70 to its default of 40, and
    // strike from 20 to the stored 90.
    p.setParameter ("sympathy", 70.0f);
    p.setParameter ("strike", 20.0f);
    restore (p, saved);
    EXPECT_FLOAT_EQ (p.value ("sympathy"), 40.0f);
    EXPECT_FLOAT_EQ (p.value ("strike"), 90.0f);
    EXPECT_FLOAT_EQ (p.value ("impact"), 30.0f);
    EXPECT_FLOAT_EQ (p.value ("tuneDing"), 50.0f);
    EXPECT_FLOAT_EQ (p.value ("reverb"), 20.0f);
}

TEST (State, BlobSavedBeforeTechniqueLoadsWithTheTone)
{
    // Saved by the version before "technique" (schema 6): strike 90, impact 30, sympathy 70,
    // Ding tuned to 50, reverb 20.
    juce::MemoryBlock saved;
    ASSERT_TRUE (juce::File (HANDPAN_SOURCE_DIR "/tests/plugin/states/saved-before-technique.bin")
                     .loadFileAsData (saved));
    TestProcessor test;
    auto& p = test.processor;
    // Starts away from 0, so the tone checked below has to be set by the restore and is not just
    // the value of a new instance.
    p.setParameter ("technique", 4.0f);
    restore (p, saved);
    EXPECT_FLOAT_EQ (p.value ("technique"), 0.0f);
    EXPECT_FLOAT_EQ (p.value ("sympathy"), 70.0f);
    EXPECT_FLOAT_EQ (p.value ("strike"), 90.0f);
    EXPECT_FLOAT_EQ (p.value ("tuneDing"), 50.0f);
    EXPECT_FLOAT_EQ (p.value ("reverb"), 20.0f);
}

TEST (State, BadBlobsLeaveTheInstrumentUntouched)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.setParameter ("human", 33.0f);
    const auto before = plainValues (processor);

    auto valid = processor.presetSnapshot();
    auto foreign = valid.createCopy();
    auto wrongSchema = valid.createCopy();
    wrongSchema.setProperty ("schema", 8, nullptr);
    auto badValue = valid.createCopy();
    // Text in place of a number would read as 0 in a plain conversion, which the final comparison
    // would show, as "human" stands at 33.
    badValue.getChildWithProperty ("id", "human").setProperty ("value", "lots", nullptr);
    auto unknown = valid.createCopy();
    unknown.appendChild (juce::ValueTree ("PARAM", { { "id", "noSuchThing" }, { "value", 1 } }), nullptr);

    juce::XmlElement other ("SomeOtherPlugin");
    other.setAttribute ("human", 99);
    juce::MemoryBlock otherBlob;
    juce::AudioProcessor::copyXmlToBinary (other, otherBlob);

    const char garbage[] = "not a state blob at all";
    // The size counts the closing zero of the literal. The two calls after it cover a null pointer
    // and a valid pointer, both with no bytes.
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (garbage, 0);
    for (const auto& blob :
         { otherBlob, blobFromTree (wrongSchema), blobFromTree (badValue), blobFromTree (unknown) })
        restore (processor, blob);

    // Text that is not valid UTF-8 (here a lead byte run into 0xff bytes) is refused before the
    // framework's XML reader sees it: that reader would run past the end of such text.
    juce::MemoryOutputStream invalidUtf8;
    const juce::String start ("<KelvoHandpanState schema=\"2\"><PARAM id=\"human\" val");
    // The header has the form of the framework's own XML blobs, a fixed number and then the text's
    // length in bytes, so the refusal has to rest on the text itself. The added 200 matches the
    // bytes written by the loop below.
    invalidUtf8.writeInt (0x21324356);
    invalidUtf8.writeInt (start.getNumBytesAsUTF8() + 200);
    invalidUtf8.write (start.toRawUTF8(), start.getNumBytesAsUTF8());
    for (int i = 0; i < 200; ++i)
        invalidUtf8.writeByte ((char) (i < 20 ? 0xe5 : 0xff));
    processor.setStateInformation (invalidUtf8.getData(), (int) invalidUtf8.getDataSize());

    // Truncated copies of a good blob never crash and never apply.
    const auto good = stateOf (processor);
    // Tries prefixes of 0, 97, 194 and so on. The bound stops before the copy that lacks only its
    // last byte.
    for (size_t length = 0; length + 1 < good.getSize(); length += 97)
        processor.setStateInformation (good.getData(), (int) length);

    EXPECT_EQ (plainValues (processor), before);
}

TEST (State, DeepOrOverLongBlobsAreRefusedBeforeAnyXmlIsRead)
{
    TestProcessor test;
    auto& processor = test.processor;
    // The readable blobs below carry 80 for "human", so applying one of them would show against
    // this 33.
    processor.setParameter ("human", 33.0f);
    const auto before = plainValues (processor);

    // Puts the header in front of any text, so malformed XML can be sent that no tree or
    // XmlElement would produce.
    const auto wrapped = [] (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return out.getMemoryBlock();
    };

    // 50,000 levels (150 KB) crash the framework's reader in a release build, 5,000 with sanitizers.
    restore (processor, wrapped ("<KelvoHandpanState>" + juce::String::repeatedString ("<a>", 50000)));
    // A processing instruction followed by text inside an element: the framework's reader never
    // returns from it.
    restore (processor, wrapped ("<KelvoHandpanState schema=\"5\"><PARAM id=\"human\" value=\"80\"/>"
                                 "<?>0</KelvoHandpanState>"));

    // A good state whose "human" parameter is written with an over-long letter (C1 A8 for 'h'):
    // the framework would read it as some other name, and the state would change when saved again.
    auto snapshot = processor.presetSnapshot();
    // Only the detached snapshot changes; the processor keeps 33 until a blob is accepted.
    snapshot.getChildWithProperty ("id", "human").setProperty ("value", 80.0f, nullptr);
    auto text = snapshot.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    juce::MemoryBlock overLong;
    {
        const auto marker = text.indexOf ("\"human\"");
        ASSERT_GT (marker, 0);
        // The head ends just after the opening quote and the tail begins after the "h", so the two
        // bytes put between them replace exactly that letter.
        const auto head = text.substring (0, marker + 1), tail = text.substring (marker + 2);
        overLong.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
        overLong.append ("\xc1\xa8", 2);
        overLong.append (tail.toRawUTF8(), tail.getNumBytesAsUTF8());
    }
    juce::MemoryOutputStream overLongBlob;
    overLongBlob.writeInt (0x21324356);
    // The length is taken from the edited bytes, which are one longer than the text because two
    // bytes stand for one letter.
    overLongBlob.writeInt ((int) overLong.getSize());
    overLongBlob.write (overLong.getData(), overLong.getSize());
    restore (processor, overLongBlob.getMemoryBlock());

    EXPECT_EQ (plainValues (processor), before);

    // A state at the depth a preset reaches still restores.
    restore (processor, wrapped (text));
    // The same text with its plain "h" is accepted, so the refusal above came from the over-long
    // letter and not from the header or the other content.
    EXPECT_FLOAT_EQ (processor.value ("human"), 80.0f);
}

TEST (State, RestoreStartsFromACleanEngine)
{
    TestProcessor test;
    auto& processor = test.processor;
    processor.prepareToPlay (48000.0, 512);
    // Saved before any note sounds, so the blob itself asks for nothing but the current settings.
    const auto blob = stateOf (processor);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 0);
    processor.processBlock (buffer, midi);
    processor.processBlock (buffer, midi);
    // Proves that a note is ringing before the restore; without it, the check for free slots would
    // mean little.
    ASSERT_GT (buffer.getMagnitude (0, 512), 0.001f);

    restore (processor, blob);
    processor.processBlock (buffer, midi);
    // No slot in use means that the restore cut the note off and did not let it ring out. It also
    // needs the reused MIDI buffer to hold no note by now.
    EXPECT_EQ (processor.voiceEngine().slotsInUse(), 0);
    processor.releaseResources();
}

TEST (State, BlocksOverlappingARestoreAreSilentAndDropTheirMidi)
{
    // A host listener that runs audio blocks while the restore is changing parameters: those
    // blocks stand for an audio thread that meets the restore half done.
    struct OverlappingBlocks : juce::AudioProcessorListener
    {
        explicit OverlappingBlocks (handpan::HandpanProcessor& p) : processor (p) {}

        // JUCE calls listeners synchronously, so this block runs inside setStateInformation on the
        // test's own thread, which gives the overlap without a second thread or any timing.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            if (!restoring)
                return;
            // JUCE leaves the samples of a new buffer undefined, so a loudest value of zero needs
            // the processor to write the silence itself and not just return early.
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 0);
            processor.processBlock (buffer, midi);
            ++blocks;
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, 256), buffer.getMagnitude (1, 0, 256));
            // Stays true once a single block has left an event in its buffer, so the check after
            // the restore covers all of them.
            midiKept = midiKept || !midi.isEmpty();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        handpan::HandpanProcessor& processor;
        bool restoring = false, midiKept = false;
        int blocks = 0;
        float loudest = 0.0f;
    };

    TestProcessor test;
    auto& processor = test.processor;
    processor.prepareToPlay (48000.0, 512);
    processor.setParameter ("human", 40.0f);
    const auto blob = stateOf (processor);
    // The value must differ from the saved 40: the restore then has a parameter to change, and
    // that change is what calls the listener. The assertion on the block count below guards this.
    processor.setParameter ("human", 10.0f);

    OverlappingBlocks listener (processor);
    processor.addListener (&listener);
    listener.restoring = true;
    restore (processor, blob);
    listener.restoring = false;
    // The listener is a local object, so it has to be taken off before it goes out of scope.
    processor.removeListener (&listener);

    ASSERT_GT (listener.blocks, 0);
    EXPECT_EQ (listener.loudest, 0.0f);
    EXPECT_FALSE (listener.midiKept);
    // The notes sent during the restore were dropped and not held back to start later.
    EXPECT_EQ (processor.voiceEngine().slotsInUse(), 0);

    // The first block after it plays.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 0);
    processor.processBlock (buffer, midi);
    processor.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_FLOAT_EQ (processor.value ("human"), 40.0f);
    processor.releaseResources();
}

TEST (State, BlobSavedBeforeConcertPitchLoadsWithEqualTemperamentAt440)
{
    // Saved by the version before the concert pitch and the fine tunings (schema 6): strike 90,
    // Ding tuned to 50, field 3 to 66, sympathy 55.
    juce::MemoryBlock saved;
    ASSERT_TRUE (juce::File (HANDPAN_SOURCE_DIR "/tests/plugin/states/saved-before-concert-pitch.bin")
                     .loadFileAsData (saved));
    TestProcessor test;
    auto& p = test.processor;
    // All three start away from their defaults, so 440 and the zero cents must come from loading a
    // state that does not mention them.
    p.setParameter ("concertPitch", 432.0f);
    p.setParameter ("centsDing", 30.0f);
    p.setParameter ("centsField8", -20.0f);
    restore (p, saved);
    EXPECT_FLOAT_EQ (p.value ("concertPitch"), 440.0f);
    EXPECT_EQ (p.tuningCents(), handpan::FieldCents {});
    EXPECT_FLOAT_EQ (p.value ("strike"), 90.0f);
    EXPECT_FLOAT_EQ (p.value ("tuneDing"), 50.0f);
    EXPECT_FLOAT_EQ (p.value ("tuneField3"), 66.0f);
    EXPECT_FLOAT_EQ (p.value ("sympathy"), 55.0f);
    // The old state has no fine tuning, but its notes, with 50 for the Ding and 66 for field 3,
    // match no library tuning and so get the general name.
    EXPECT_EQ (p.tuningName(), "Custom tuning");
}

TEST (State, FineTuningAndConcertPitchTravelWithTheStateAndTheTuningName)
{
    TestProcessor author;
    auto& a = author.processor;
    handpan::TuningPreset fine { "Slightly sharp Kurd", { 50, 57, 58, 60, 62, 64, 65, 67, 69 }, {} };
    // In the order of the notes, Ding first, so entry 4 is field 4 at 8 cents. Mixed signs, zeros
    // and fractions would reveal a swapped or rounded field.
    fine.cents = { 12.5f, -3.0f, 0.0f, 0.0f, 8.0f, 0.0f, 0.0f, -49.5f, 50.0f };
    a.playTuning (fine);
    a.setParameter ("concertPitch", 432.0f);
    EXPECT_EQ (a.tuningName(), "Slightly sharp Kurd");

    TestProcessor other;
    auto& b = other.processor;
    restore (b, stateOf (a));
    EXPECT_EQ (b.tuningName(), "Slightly sharp Kurd");
    EXPECT_EQ (b.tuningNotes(), fine.notes);
    EXPECT_TRUE (handpan::sameCents (b.tuningCents(), fine.cents));
    EXPECT_NEAR (b.concertPitch(), 432.0, 1e-3);

    // A factory sound keeps the concert pitch and the whole tuning.
    b.loadPreset (3);
    EXPECT_NEAR (b.concertPitch(), 432.0, 1e-3);
    EXPECT_TRUE (handpan::sameCents (b.tuningCents(), fine.cents));

    // Moving one cent away makes it a custom tuning; a factory tuning clears every cent.
    b.setParameter ("centsField4", 9.0f);
    EXPECT_EQ (b.tuningName(), "Custom tuning");
    b.loadTuning (1);
    EXPECT_EQ (b.tuningCents(), handpan::FieldCents {});
    EXPECT_EQ (b.tuningName(), "D Kurd 9");
}
