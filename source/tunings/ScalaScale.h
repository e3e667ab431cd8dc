#pragma once

#include "tunings/Tunings.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace handpan
{
/** A scale as a Scala .scl file holds it: degree 0 is the unison, `degrees` the pitches of
    degrees 1 to n in cents above it; the last of them is the period at which the scale repeats. */
struct ScalaScale
{
    juce::String description;
    std::vector<double> degrees;
};

/** A Scala .kbm keyboard mapping: which key plays scale degree 0 and which key sounds at which
    frequency. Only the placement of degree 0 matters to nine fields. */
struct KeyboardMapping
{
    int size = 0; ///< 0 = every key plays the next degree
    int firstKey = 0;
    int lastKey = 127;
    int middleKey = 60;    ///< the key of degree 0
    int referenceKey = 69; ///< the key that sounds at referenceHz
    double referenceHz = 440.0;
    int octaveDegree = 0;  ///< the degree one repetition of the mapping moves by
    std::vector<int> keys; ///< degree of each key of one repetition; unmappedKey = silent
    static constexpr int unmappedKey = -1;
};

/** Where a scale without a mapping puts degree 0, and the concert pitch at which a mapping's
    frequencies are heard. */
struct ScalaPlacement
{
    double dingPitch = 57.0; ///< MIDI note with its fine tuning as a fraction (57 = A3)
    double concertHz = 440.0;
};

/** A Scala file's bytes as text: UTF-8 when they are valid UTF-8, else Latin-1, as older files'
    descriptions are written; nothing is read past the bytes. [any thread] */
juce::String scalaFileText (const void* bytes, size_t size);

/** Reads a .scl or .kbm file of at most a megabyte into text; false with the sentence that says
    why not (naming the file). [message thread] */
bool readScalaFile (const juce::File& file, juce::String& text, juce::String& error);

/** Reads the text of a .scl file; false with one sentence in `error` when it is not a scale
    this instrument can use. Pure. [any thread] */
bool readScalaScale (const juce::String& text, ScalaScale& scale, juce::String& error);

/** Reads the text of a .kbm file; false with one sentence in `error`. Pure. [any thread] */
bool readKeyboardMapping (const juce::String& text, KeyboardMapping& mapping, juce::String& error);

/** The nine fields from a scale: the Ding is degree 0 (at placement.dingPitch, or where the
    mapping's reference key and frequency put it) and the eight fields the next eight degrees
    upwards, wrapping at the period. False with one sentence when a field would leave C1 to C7.
    The tuning's name is the scale's description. Pure. [any thread] */
bool tuningFromScala (const ScalaScale& scale, const std::optional<KeyboardMapping>& mapping,
                      const ScalaPlacement& placement, TuningPreset& tuning, juce::String& error);

/** A .scl text of the nine fields: eight degrees above the Ding, then the octave, so that
    tuningFromScala gives the same nine pitches back. [any thread] */
juce::String scalaText (const TuningPreset& tuning);

/** A linear .kbm text that places the Ding at its key and its frequency at concertHz. [any thread] */
juce::String keyboardMappingText (const TuningPreset& tuning, double concertHz);
} // namespace handpan
