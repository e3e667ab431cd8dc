#pragma once

#include "core/LockedSave.h"
#include "core/Pads.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace handpan
{
/** A named set of nine pitches, pad 0 (the Ding) to pad 8: whole MIDI notes, each with a fine
    tuning in cents (all zero for an equal-tempered tuning). */
struct TuningPreset
{
    juce::String name;
    std::array<int, padCount> notes {};
    FieldCents cents {};
};

/** True when two fine tunings agree to a hundredth of a cent, as a value that went through a
    host parameter's normalised form still does. [any thread] */
bool sameCents (const FieldCents& a, const FieldCents& b);

/** The factory tunings followed by the user's custom tunings, which live in one JSON file shared
    by every instance on the computer. A bad custom file hides all custom tunings, keeps the
    factory ones and is never modified. The library has no lock of its own: its owner serialises
    the calls; saves from other processes are serialised by a named inter-process lock. Nothing
    throws; failures leave a user-facing sentence in lastError(). */
class TuningLibrary
{
public:
    static constexpr int maxNameLength = 48;
    static constexpr int lowestNote = 24;  // C1
    static constexpr int highestNote = 96; // C7
    /** Larger custom files are refused unread (and left as they are): a list of the most
        tunings allowed takes a few hundred kilobytes. */
    static constexpr juce::int64 maxCustomFileBytes = 4 * 1024 * 1024;
    /** The most custom tunings a file may hold, so that the list stays one a menu can show. */
    static constexpr int maxCustomTunings = 2000;
    static constexpr float maxCents = 50.0f;

    /** Loads the embedded factory table and the custom file; an empty file selects
        defaultFile(). [message thread] */
    explicit TuningLibrary (juce::File customFile = {});

    /** "Kelvo Audio/Kelvo Handpan/tunings.json" below the user application-data folder. [any thread] */
    static juce::File defaultFile();

    /** True when all nine notes are within 24-96. [any thread] */
    static bool valid (const std::array<int, padCount>& notes);

    /** True when all nine fine tunings are finite and within -50 to +50 cents. [any thread] */
    static bool validCents (const FieldCents& cents);

    /** Reads the custom file into out (appending). True when the file is absent or fully valid;
        otherwise lastError() holds the reason and the caller discards out. Never touches the
        file. [message thread] */
    bool readCustom (std::vector<TuningPreset>& out);

    /** Adds or replaces (by name, ignoring case) a custom tuning under the inter-process lock,
        re-reading the file first so that other instances' entries survive. True when the file
        was written and presets() updated. [message thread] */
    bool save (const juce::String& name, const std::array<int, padCount>& notes,
               const FieldCents& cents = {});

    /** Renames or removes a custom tuning (found by name, ignoring case) under the inter-process
        lock, re-reading the file first. Factory tunings are never changed. [message thread] */
    bool rename (const juce::String& name, const juce::String& newName);
    bool remove (const juce::String& name);

    /** True for a name of the custom part of presets(), ignoring case. [message thread] */
    bool isCustomName (const juce::String& name) const;

    /** The factory tunings (table order) followed by the custom tunings (file order). [message thread] */
    const std::vector<TuningPreset>& presets() const noexcept { return presetList; }

    /** Number of factory entries at the front of presets(). [message thread] */
    int factoryCount() const noexcept { return numFactory; }

    /** Changes whenever presets() changes, so that a view rebuilds its list only then. [message thread] */
    int revision() const noexcept { return listRevision; }

    /** The last problem, empty after a successful read or save. [message thread] */
    const juce::String& lastError() const noexcept { return error; }

    /** The custom tunings file. [message thread] */
    const juce::File& file() const noexcept { return customFile; }

    /** Name of the inter-process lock guarding saves into the given file. [any thread] */
    static juce::String lockNameFor (const juce::File& customFile);

private:
    bool isFactoryName (const juce::String& name) const;
    /** The save itself: re-read, merge, write. Runs under the inter-process lock. */
    bool saveLocked (const juce::String& name, const std::array<int, padCount>& notes,
                     const FieldCents& cents);
    /** Writes the custom list and makes it the custom part of presets(). */
    bool writeCustom (const std::vector<TuningPreset>& custom);
    /** Why a name cannot be a custom tuning's, or empty when it can. */
    juce::String nameProblem (const juce::String& name) const;

    juce::File customFile;
    std::vector<TuningPreset> presetList;
    int numFactory = 0;
    int listRevision = 0;
    juce::String error;
};
} // namespace handpan
