/*
 * Pins the chord library's results down to exact notes, pads, costs and texts, using one shared
 * library built from the embedded table. A request leads from a quality row to a ranked list of
 * voicings, either precomputed for the recorded pitches or worked out for a retuned field; the
 * chosen voicing is then shifted and, where needed, given new pads. The tests follow that path
 * from the table through lists, register, retuned fields and pad assignment to names, search and
 * the absence of allocations. Many of them walk a table of cases, so a change in ranking or row
 * order moves several expected figures at once.
 */
#include "harmony/ChordLibrary.h"

#include "HarmonyData.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace handpan
{
namespace
{
const ChordLibrary& library()
{
    // The static pointer holds the shared library until the process ends, so the table is parsed
    // on the first call and the references handed out stay valid across tests.
    static juce::SharedResourcePointer<ChordLibrary> shared;
    return *shared;
}

// The cases of this file list a request's parts in ChordRequest's field order.
ChordRequest request (int root, int quality, int voicing, int bass, bool chromatic, int transpose, int octave,
                      int key, const ChordLibrary::Tuning* tuning)
{
    return { root, quality, voicing, bass, chromatic, transpose, octave, key, tuning };
}

// Fills the fields that a count is asked without using neutral values: voicing 0, no transpose,
// octave 4, which shifts nothing, and key -1, which stands for no key.
ChordRequest countRequest (int root, int quality, int bass, bool chromatic,
                           const ChordLibrary::Tuning* tuning)
{
    return request (root, quality, 0, bass, chromatic, 0, 4, -1, tuning);
}

// Reads only the first `count` tones, in stored order. The slots after them are zero filler and
// would otherwise look like note 0.
std::vector<int> notesOf (const ChordShape& shape)
{
    std::vector<int> notes;
    for (int i = 0; i < shape.count; ++i)
        notes.push_back (shape.tones[(size_t) i].note);
    return notes;
}

std::vector<int> padsOf (const ChordShape& shape)
{
    std::vector<int> pads;
    for (int i = 0; i < shape.count; ++i)
        pads.push_back (shape.tones[(size_t) i].pad);
    return pads;
}

// Sets one bit per pad, so pads 1, 3 and 5 give 2 + 8 + 32 = 42. A pad used twice sets the same
// bit twice, which leaves fewer bits than tones; the tests compare the bit count with `count` to
// catch that.
int maskOf (const ChordShape& shape)
{
    int mask = 0;
    for (int i = 0; i < shape.count; ++i)
        mask |= 1 << shape.tones[(size_t) i].pad;
    return mask;
}

// The root is a pitch class counted from C, while `minor` and `major` are row numbers in the
// quality table. Reordering the table would silently change what these constants select.
constexpr int dMinorRoot = 2, minor = 1, major = 0;

// Starts from the recorded pitches and replaces a single pad, so a test can show that shapes which
// avoid that pad keep their notes.
ChordLibrary::Tuning withPad (int pad, int note)
{
    ChordLibrary::Tuning tuning;
    std::copy (originalNotes.begin(), originalNotes.end(), tuning.begin());
    tuning[(size_t) pad] = note;
    return tuning;
}

// Pads 0-4 hold C4 E4 G4 C5 E5, pads 5-8 pitch classes foreign to C major.
const ChordLibrary::Tuning cMajorField { 60, 64, 67, 72, 76, 50, 51, 53, 54 };
// The recorded pitches with only the top D raised to Eb: retuned, yet D minor keeps its close shape.
const ChordLibrary::Tuning raisedTopPad = withPad (8, 75);
// Every pad two semitones up.
const ChordLibrary::Tuning allUpTwo { 59, 64, 66, 67, 69, 71, 72, 74, 76 };
} // namespace

//==============================================================================
TEST (ChordLibraryTable, EmbeddedTableHasTheFortyEightQualitiesInOrder)
{
    // Starts at -1 so that the later values must come from the lookup. A known name sets the byte
    // size, and an unknown one gives null and sets the size to 0.
    int size = -1;
    const char* data = HarmonyData::getNamedResource ("harmony_json", size);
    ASSERT_NE (data, nullptr);
    // The exact size ties the test to one state of the embedded table, so an edit to the JSON that
    // changes its length must update this figure too.
    EXPECT_EQ (size, 9091);
    EXPECT_STREQ (HarmonyData::getNamedResourceOriginalFilename ("harmony_json"), "harmony.json");
    EXPECT_EQ (HarmonyData::getNamedResource ("nothing_here", size), nullptr);
    EXPECT_EQ (size, 0);

    const auto& rows = library().qualities();
    // This has to be an assertion that stops the test, because the samples below index rows as
    // high as 47.
    ASSERT_EQ (library().qualityCount(), 48);

    struct Row
    {
        int index;
        const char* name;
        const char* suffix;
        std::vector<int> intervals;
        const char* group;
    };
    // Intervals are semitones above the root folded into one octave: in "6/9" the ninth is 2, not
    // 14, and in "m11" the eleventh is 5. The row numbers matter as much as the contents, since
    // requests name a quality by its index.
    const Row samples[] {
        { 0, "Major", "", { 0, 4, 7 }, "Triads" },
        { 6, "Power fifth", "5", { 0, 7 }, "Triads" },
        { 10, "Minor major seventh", "mMaj7", { 0, 3, 7, 11 }, "Sevenths" },
        { 23, "Six nine", "6/9", { 0, 2, 4, 7, 9 }, "Sixths & added tones" },
        { 31, "Minor eleventh", "m11", { 0, 2, 3, 5, 7, 10 }, "Extensions" },
        { 32, "Dominant thirteen (no 5, 11)", "13", { 0, 2, 4, 9, 10 }, "Extensions" },
        { 45, "Major seventh flat fifth", "maj7b5", { 0, 4, 6, 11 }, "Altered" },
        { 46, "Minor seventh add eleventh", "m7add11", { 0, 3, 5, 7, 10 }, "Extensions" },
        { 47, "Major seventh add thirteenth", "maj7add13", { 0, 4, 7, 9, 11 }, "Extensions" },
    };
    for (const auto& expected : samples)
    {
        SCOPED_TRACE (expected.index);
        const auto& row = rows[(size_t) expected.index];
        EXPECT_EQ (row.name, juce::String (expected.name));
        EXPECT_EQ (row.suffix, juce::String (expected.suffix));
        EXPECT_EQ (row.intervals, expected.intervals);
        EXPECT_EQ (row.group, juce::String (expected.group));
    }

    // Every row is a usable quality: intervals ascending from 0, a unique suffix.
    std::set<juce::String> suffixes;
    for (const auto& row : rows)
    {
        ASSERT_FALSE (row.intervals.empty());
        EXPECT_EQ (row.intervals.front(), 0) << row.name;
        EXPECT_TRUE (std::is_sorted (row.intervals.begin(), row.intervals.end())) << row.name;
        // Suffixes are compared in lower case, which is stricter than plain uniqueness: "M7" and
        // "m7" would count as a clash here.
        EXPECT_TRUE (suffixes.insert (row.suffix.toLowerCase()).second) << row.name;
    }

    // The names come in row order, so a position in this list is also the quality number for a
    // request.
    const auto names = library().qualityNames();
    ASSERT_EQ (names.size(), 48);
    EXPECT_EQ (names[1], "Minor");
    EXPECT_EQ (names[47], "Major seventh add thirteenth");
}

TEST (ChordLibraryTable, MissingKeysAndBrokenTextGiveEmptyRowsNotFailures)
{
    // The first row has a name but no intervals, and the second has intervals but no name. Each
    // missing key must leave its own field empty without dropping the row, or the second row would
    // no longer be quality 1.
    const ChordLibrary partial (
        R"({"schema":1,"qualities":[{"name":"Odd"},{"suffix":"x","intervals":[0,4,7]}]})");
    ASSERT_EQ (partial.qualityCount(), 2);
    EXPECT_EQ (partial.qualities()[0].name, "Odd");
    EXPECT_TRUE (partial.qualities()[0].intervals.empty());
    // With no intervals there is nothing to build a shape from, so both the recorded and the
    // chromatic count are zero.
    EXPECT_EQ (partial.count (countRequest (0, 0, -1, false, nullptr)), 0);
    EXPECT_EQ (partial.count (countRequest (0, 0, -1, true, nullptr)), 0);
    EXPECT_EQ (partial.shape (request (0, 0, 0, -1, true, 0, 4, -1, nullptr)).count, 0);
    EXPECT_EQ (partial.symbol (0, 1, -1), "Cx");
    // C, E and G each sit on exactly one recorded pad (72, 64 and 67), so there is only one way to
    // choose them.
    EXPECT_EQ (partial.count (countRequest (0, 1, -1, false, nullptr)),
               1); // the single recorded C major shape

    // Text that cannot be parsed gives a library with no rows. Quality 1 is then out of range, and
    // the search has no suffix to match, so both calls must end quietly.
    const ChordLibrary broken ("{not json");
    EXPECT_EQ (broken.qualityCount(), 0);
    EXPECT_EQ (broken.shape (request (2, 1, 0, -1, false, 0, 4, -1, nullptr)).count, 0);
    int root = 0, quality = 0, bass = 0;
    EXPECT_FALSE (broken.search ("Dm", root, quality, bass));
}

//==============================================================================
TEST (ChordLibraryShapes, FiguresOfTheRecordedAndExtendedLists)
{
    // Some fields switch checks off: `expectedCount` -1 skips the count, an empty `cost` skips the
    // cost, and a null `description` skips the text. The fields with defaults let the short bass
    // cases stop after their notes.
    struct Case
    {
        const char* what;
        int root, quality, voicing, bass;
        bool chromatic;
        int transpose = 0, octave = 4, key = -1;
        const ChordLibrary::Tuning* tuning = nullptr;
        int expectedCount;
        std::vector<int> pads, notes;
        ShapeSource source = ShapeSource::Recorded;
        int shapeTranspose = 0;
        std::optional<int> cost;
        const char* description = nullptr;
    };

    // The counts follow from the pads. D lies on 62 and 74, F on 65 and A on 57 and 69, and a
    // voicing takes at least one pad for each, so there are 3 x 1 x 3 = 9. Bass A needs pad 57,
    // which leaves 3 x 1 x 2 = 6, and bass F rules out 57 and 62, which leaves 1. G is not in the
    // chord, so bass G gives none.
    const Case cases[] {
        { "D minor, first",
          2,
          minor,
          0,
          -1,
          false,
          0,
          4,
          -1,
          nullptr,
          9,
          { 1, 3, 5 },
          { 62, 65, 69 },
          ShapeSource::Recorded,
          0,
          14,
          "Original recorded tones" },
        { "D minor, second",
          2,
          minor,
          1,
          -1,
          false,
          0,
          4,
          -1,
          nullptr,
          9,
          { 1, 3, 5, 8 },
          { 62, 65, 69, 74 },
          ShapeSource::Recorded,
          0,
          32 },
        { "D minor, third",
          2,
          minor,
          2,
          -1,
          false,
          0,
          4,
          -1,
          nullptr,
          9,
          { 0, 1, 3 },
          { 57, 62, 65 },
          ShapeSource::Recorded,
          0,
          1016 },
        { "D minor, voicing past the end is the last",
          2,
          minor,
          2047,
          -1,
          false,
          0,
          4,
          -1,
          nullptr,
          9,
          { 0, 1, 3, 5, 8 },
          { 57, 62, 65, 69, 74 },
          ShapeSource::Recorded,
          0,
          1066 },
        { "D minor, negative voicing is the first",
          2,
          minor,
          -3,
          -1,
          false,
          0,
          4,
          -1,
          nullptr,
          9,
          { 1, 3, 5 },
          { 62, 65, 69 },
          ShapeSource::Recorded,
          0,
          14 },
        { "C major, only shape",
          0,
          major,
          0,
          -1,
          false,
          0,
          4,
          -1,
          nullptr,
          1,
          { 2, 4, 7 },
          { 64, 67, 72 },
          ShapeSource::Recorded,
          0,
          1016 },
        { "D major, not in the recorded pitches",
          2,
          major,
          0,
          -1,
          false,
          0,
          4,
          -1,
          nullptr,
          0,
          {},
          {},
          ShapeSource::Recorded,
          0,
          {},
          "Unavailable in instrument tuning" },
        { "D major, chromatic: F major moved down",
          2,
          major,
          0,
          -1,
          true,
          0,
          4,
          -1,
          nullptr,
          -1,
          { 3, 5, 7 },
          { 62, 66, 69 },
          ShapeSource::RecordedTransposed,
          -3,
          29,
          "Whole-instrument transpose -3 st" },
        { "D minor, chromatic keeps the recorded shape",
          2,
          minor,
          0,
          -1,
          true,
          0,
          4,
          -1,
          nullptr,
          14,
          { 1, 3, 5 },
          { 62, 65, 69 },
          ShapeSource::Recorded,
          0,
          14,
          "Original recorded tones" },
        { "bass A", 2, minor, 0, 9, false, 0, 4, -1, nullptr, 6, { 0, 1, 3 }, { 57, 62, 65 } },
        { "bass F, first", 2, minor, 0, 5, false, 0, 4, -1, nullptr, 1, { 3, 5, 8 }, { 65, 69, 74 } },
        { "bass F, any voicing", 2, minor, 7, 5, false, 0, 4, -1, nullptr, 1, { 3, 5, 8 }, { 65, 69, 74 } },
        { "bass G, nothing",
          2,
          minor,
          0,
          7,
          false,
          0,
          4,
          -1,
          nullptr,
          0,
          {},
          {},
          ShapeSource::Recorded,
          0,
          {},
          "Unavailable in instrument tuning" },
        { "bass equal to 12 + F", 2, minor, 0, 17, false, 0, 4, -1, nullptr, 1, { 3, 5, 8 }, { 65, 69, 74 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The octave is passed as written although most of these cases leave it neutral; voicing
        // numbers outside the list are clamped to its ends, so 2047 gives the ninth D minor shape
        // and -3 the first.
        const auto s = library().shape (request (c.root, c.quality, c.voicing, c.bass, c.chromatic,
                                                 c.transpose, c.octave, c.key, c.tuning));
        if (c.expectedCount >= 0)
        {
            // Count and shape are separate calls over the same list, so they must agree on what
            // the bass filter leaves.
            EXPECT_EQ (library().count (countRequest (c.root, c.quality, c.bass, c.chromatic, c.tuning)),
                       c.expectedCount);
        }
        EXPECT_EQ (padsOf (s), c.pads);
        EXPECT_EQ (notesOf (s), c.notes);
        EXPECT_EQ (s.quality, c.quality);
        // The expected root includes the transpose. The second modulo is needed because C++ keeps
        // the sign of a remainder: -1 % 12 is -1, and adding 12 before reducing again gives 11.
        EXPECT_EQ (s.root, ((c.root + c.transpose) % 12 + 12) % 12);
        // Source and transpose describe how tones are reached, so they are compared only when the
        // shape has tones.
        if (s.count > 0)
        {
            EXPECT_EQ (s.source, c.source);
            EXPECT_EQ (s.transpose, c.shapeTranspose);
        }
        // Slots past `count` must be zero, not leftovers, so that two shapes with equal tones also
        // match in their unused slots.
        for (int i = s.count; i < padCount; ++i)
        {
            EXPECT_EQ (s.tones[(size_t) i].pad, 0);
            EXPECT_EQ (s.tones[(size_t) i].note, 0);
        }
        if (c.cost)
        {
            // The cost is taken from the returned shape, so a move of the whole instrument shows
            // in it. The close F major shape spans 7 semitones and would cost 14, and the move of
            // -3 brings it to 29.
            EXPECT_EQ (ChordLibrary::shapeCost (s), *c.cost);
        }
        if (c.description != nullptr)
        {
            EXPECT_EQ (library().description (s), juce::String (c.description));
        }
    }
}

TEST (ChordLibraryShapes, PrecomputedListsAreRankedAndConsistent)
{
    const auto& dMinor = library().qualities()[(size_t) minor];
    // The nine recorded D minor voicings are the same nine that the count above gives; the
    // extended list adds five more that need resampling.
    EXPECT_EQ (dMinor.recordedShapes[dMinorRoot].size(), 9u);
    EXPECT_EQ (dMinor.extendedShapes[dMinorRoot].size(), 14u);

    for (const auto& quality : library().qualities())
    {
        for (int root = 0; root < 12; ++root)
        {
            for (const auto* list :
                 { &quality.recordedShapes[(size_t) root], &quality.extendedShapes[(size_t) root] })
            {
                // The start value lies below any cost, so the first shape passes. Equal costs are
                // allowed, because ties are settled by other criteria.
                int previousCost = -1;
                std::set<std::vector<int>> seen;
                for (const auto& s : *list)
                {
                    ASSERT_GT (s.count, 0);
                    EXPECT_EQ (s.root, root);
                    const int cost = ChordLibrary::shapeCost (s);
                    EXPECT_GE (cost, previousCost) << quality.name << " root " << root;
                    previousCost = cost;

                    const auto notes = notesOf (s);
                    EXPECT_TRUE (std::is_sorted (notes.begin(), notes.end()));
                    // Different sources can lead to the same notes. G4 Bb4 D5 moved down five
                    // semitones is D4 F4 A4, which the recorded pads already play, so the list
                    // must hold those notes only once.
                    EXPECT_TRUE (seen.insert (notes).second) << "duplicate voicing in " << quality.name;
                    EXPECT_EQ (__builtin_popcount ((unsigned) maskOf (s)), s.count) << "pad used twice";
                }
            }

            // Every quality can be played with chromatic resampling, at every root.
            EXPECT_FALSE (quality.extendedShapes[(size_t) root].empty()) << quality.name;
        }
    }

    // Transposed recorded shapes stay within C3 ... C7 and sit on their pads' recordings moved as a
    // whole.
    for (const auto& s : dMinor.extendedShapes[dMinorRoot])
    {
        // An extended shape gives its pads separate shifts, so there is no single transpose to
        // compare with and it is left out here.
        if (s.source == ShapeSource::Extended)
            continue;
        // Tones are sorted by note, so the first and the last are enough to bound the whole shape.
        EXPECT_GE (s.tones[0].note, 48);
        EXPECT_LE (s.tones[(size_t) s.count - 1].note, 96);
        for (int i = 0; i < s.count; ++i)
            EXPECT_EQ (s.tones[(size_t) i].note - originalNotes[(size_t) s.tones[(size_t) i].pad],
                       s.transpose);
    }
}

//==============================================================================
TEST (ChordLibraryShapes, OctaveRegisterAndResamplingRange)
{
    // The chromatic figures fit a shift of 12 x (octave - 4) with the octave clamped to 2 to 6. A
    // key replaces the octave by its own, key / 12 - 1: key 47 gives 2 and a shift of -24, while
    // key 48 gives 3 and -12. With instrument notes the octave is ignored and a key only selects
    // another voicing, so the shift stays at the plain transpose.
    struct Case
    {
        const char* what;
        bool chromatic;
        int transpose, octave, key;
        std::vector<int> notes;
        int shapeTranspose;
    };
    // D minor, first voicing unless the key picks another register.
    const Case cases[] {
        { "octave 4 is no shift", true, 0, 4, -1, { 62, 65, 69 }, 0 },
        { "octave 2", true, 0, 2, -1, { 38, 41, 45 }, -24 },
        { "octave 6", true, 0, 6, -1, { 86, 89, 93 }, 24 },
        { "octave clamped above", true, 0, 11, -1, { 86, 89, 93 }, 24 },
        { "octave clamped below", true, 0, -3, -1, { 38, 41, 45 }, -24 },
        { "key 30 is two octaves down", true, 0, 4, 30, { 38, 41, 45 }, -24 },
        { "key 47", true, 0, 4, 47, { 38, 41, 45 }, -24 },
        { "key 48", true, 0, 4, 48, { 50, 53, 57 }, -12 },
        { "key 62 ignores the octave", true, 0, 2, 62, { 62, 65, 69 }, 0 },
        { "key 84", true, 0, 4, 84, { 86, 89, 93 }, 24 },
        { "key 127", true, 0, 4, 127, { 86, 89, 93 }, 24 },
        { "transpose adds to the octave", true, 5, 5, -1, { 79, 82, 86 }, 17 },
        { "too low is raised back within three octaves", true, -30, 2, -1, { 32, 35, 39 }, -30 },
        { "too high is lowered back within three octaves", true, 30, 6, -1, { 92, 95, 99 }, 30 },
        { "instrument notes: key near D5", false, 0, 4, 74, { 57, 62, 65, 74 }, 0 },
        { "instrument notes: key on D4", false, 0, 4, 62, { 62, 65, 69 }, 0 },
        { "instrument notes: key far below", false, 0, 4, 20, { 62, 65, 69 }, 0 },
        { "instrument notes: transpose only", false, -2, 2, -1, { 60, 63, 67 }, -2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto s = library().shape (
            request (dMinorRoot, minor, 0, -1, c.chromatic, c.transpose, c.octave, c.key, nullptr));
        EXPECT_EQ (notesOf (s), c.notes);
        // A shift beyond the range is folded back by whole octaves, which keeps the pitch class.
        // Transpose -30 with octave 2 asks for -54, and two octaves up bring it to -30; +54 comes
        // down to +30 in the same way.
        EXPECT_EQ (s.transpose, c.shapeTranspose);
        EXPECT_EQ (s.root, ((dMinorRoot + c.transpose) % 12 + 12) % 12);
        // The distance is measured from each tone's own pad and not from the request, because it
        // is the recording on that pad that gets resampled.
        for (int i = 0; i < s.count; ++i)
            EXPECT_LE (std::abs (s.tones[(size_t) i].note - originalNotes[(size_t) s.tones[(size_t) i].pad]),
                       36);
    }

    // Every chromatic shape, at every extreme the parameters allow, stays within the resampling range.
    for (int quality = 0; quality < library().qualityCount(); ++quality)
        for (int root = 0; root < 12; ++root)
            for (const int transpose : { -24, 24 })
                for (const int octave : { 2, 6 })
                    for (int voicing = 0;
                         voicing < library().count (countRequest (root, quality, -1, true, nullptr));
                         ++voicing)
                    {
                        // The loops go through every voicing that the chromatic count reports, at
                        // both ends of transpose and octave, so a pad choice that is fine at rest
                        // but too far away when shifted is caught here.
                        const auto s = library().shape (
                            request (root, quality, voicing, -1, true, transpose, octave, -1, nullptr));
                        for (int i = 0; i < s.count; ++i)
                            ASSERT_LE (std::abs (s.tones[(size_t) i].note -
                                                 originalNotes[(size_t) s.tones[(size_t) i].pad]),
                                       36)
                                << "quality " << quality << " root " << root << " voicing " << voicing;
                    }
}

TEST (ChordLibraryShapes, OutOfRangeQualityGivesNothing)
{
    ChordLibrary::InstrumentShapes out;
    // These are one below the first row, one past the last of 48 rows, and far outside.
    for (const int quality : { -1, 48, 1000 })
    {
        EXPECT_EQ (library().count (countRequest (2, quality, -1, false, nullptr)), 0);
        EXPECT_EQ (library().count (countRequest (2, quality, -1, true, &cMajorField)), 0);
        const auto s = library().shape (request (2, quality, 0, -1, true, 3, 4, -1, nullptr));
        EXPECT_EQ (s.count, 0);
        // The root is still worked out without a shape, 2 + 3 = 5, and the quality is handed back
        // as given rather than clamped, so a caller can still see what was asked.
        EXPECT_EQ (s.root, 5);
        EXPECT_EQ (s.quality, quality);
        EXPECT_EQ (library().instrumentShapes (0, quality, cMajorField, out), 0);
        EXPECT_EQ (library().symbol (0, quality, -1), juce::String());
    }
}

//==============================================================================
TEST (ChordLibraryInstrument, RetunedInstrumentShapesAreRankedByCostSizeAndNotes)
{
    // The caller provides the storage. Only the first entries, as many as the call returns, belong
    // to the result, and each call writes over the previous one.
    ChordLibrary::InstrumentShapes out;
    // Root 12 must wrap to C, which the check on `s.root` confirms. C and E have two pads each and
    // G has one, so 3 x 3 x 1 = 9 voicings exist.
    const int n = library().instrumentShapes (12, major, cMajorField, out);
    ASSERT_EQ (n, 9);

    // Cost 14; then two at cost 32 (three tones before four); two at 40 ordered by their second
    // note; then the rest.
    const std::vector<std::vector<int>> expectedNotes {
        { 60, 64, 67 },         { 60, 67, 76 }, { 60, 64, 67, 72 }, { 60, 64, 67, 76 }, { 60, 67, 72, 76 },
        { 60, 64, 67, 72, 76 }, { 64, 67, 72 }, { 67, 72, 76 },     { 64, 67, 72, 76 },
    };
    // For these triads the figures fit twice the span, plus 8 times the square of the tones beyond
    // three, plus 1000 when the lowest note is not the root. Thus 60 64 67 72 costs 24 + 8 = 32,
    // all five tones cost 32 + 32 = 64, and 64 67 72 costs 16 + 1000 = 1016. The large step puts
    // all root-position voicings first.
    const std::vector<int> expectedCosts { 14, 32, 32, 40, 40, 64, 1016, 1018, 1032 };
    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = out[(size_t) i];
        EXPECT_EQ (notesOf (s), expectedNotes[(size_t) i]);
        EXPECT_EQ (ChordLibrary::shapeCost (s), expectedCosts[(size_t) i]);
        EXPECT_EQ (s.source, ShapeSource::Tuned);
        EXPECT_EQ (s.root, 0);
        EXPECT_EQ (s.transpose, 0);
    }

    // Tones are sorted by note even when the pads are not, equal notes by pad.
    const ChordLibrary::Tuning scrambled { 67, 64, 60, 60, 50, 51, 53, 54, 56 };
    ASSERT_GT (library().instrumentShapes (0, major, scrambled, out), 0);
    // Pads 2 and 3 both hold C4, so two pad choices give the same close chord, and the lower pad
    // has to win.
    EXPECT_EQ (padsOf (out[0]), (std::vector<int> { 2, 1, 0 }));
    // The pad order of the doubled C is checked only if a four-tone shape turns up, so the flag
    // makes sure that the loop really met one.
    bool sawDoubledC = false;
    for (int i = 0; i < library().instrumentShapes (0, major, scrambled, out); ++i)
        if (out[(size_t) i].count == 4)
        {
            EXPECT_EQ (padsOf (out[(size_t) i]), (std::vector<int> { 2, 3, 1, 0 }));
            sawDoubledC = true;
        }
    EXPECT_TRUE (sawDoubledC);
}

TEST (ChordLibraryInstrument, RecordedTuningGivesTheRecordedSubsetsTaggedTuned)
{
    // These are the recorded pitches in a separate array. They must be recognised by value, since
    // this address means nothing to the library.
    const ChordLibrary::Tuning recorded { 57, 62, 64, 65, 67, 69, 70, 72, 74 };
    ChordLibrary::InstrumentShapes out;
    for (int quality = 0; quality < library().qualityCount(); ++quality)
    {
        for (int root = 0; root < 12; ++root)
        {
            const auto& list = library().qualities()[(size_t) quality].recordedShapes[(size_t) root];
            const int n = library().instrumentShapes (root, quality, recorded, out);
            ASSERT_EQ (n, (int) list.size());

            // Shapes from the two routes carry different source tags, so they cannot be compared
            // whole. Their pad sets are compared instead, and the equal sizes asserted above rule
            // out extra entries hidden by the sets.
            std::set<int> fromList, fromInstrument;
            for (const auto& s : list)
                fromList.insert (maskOf (s));
            for (int i = 0; i < n; ++i)
            {
                fromInstrument.insert (maskOf (out[(size_t) i]));
                EXPECT_EQ (out[(size_t) i].source, ShapeSource::Tuned);
                // Equal costs may stand next to each other, so only a falling cost is an error.
                if (i > 0)
                {
                    EXPECT_LE (ChordLibrary::shapeCost (out[(size_t) i - 1]),
                               ChordLibrary::shapeCost (out[(size_t) i]));
                }
            }
            EXPECT_EQ (fromList, fromInstrument);
        }
    }

    // The recorded tuning passed explicitly is not "retuned": shapes and counts are the recorded ones.
    EXPECT_EQ (library().count (countRequest (2, minor, -1, false, &recorded)), 9);
    // Passing the recorded pitches must give the same shape as passing no tuning, including its
    // source, and not one tagged as tuned.
    EXPECT_EQ (library().shape (request (2, minor, 1, -1, false, 0, 4, -1, &recorded)),
               library().shape (request (2, minor, 1, -1, false, 0, 4, -1, nullptr)));
}

TEST (ChordLibraryInstrument, RetunedShapesAndDescriptions)
{
    struct Case
    {
        const char* what;
        int root, quality, voicing, bass;
        bool chromatic;
        int transpose;
        const ChordLibrary::Tuning* tuning;
        int expectedCount;
        std::vector<int> notes;
        ShapeSource source;
        int shapeTranspose;
        const char* description;
    };
    // The expected source shows how pads reach the notes. When all tones lie the same distance
    // from their pads, the shape counts as tuned with that shift: 50 53 57 on pads at 62 65 69 is
    // -12. When the distances differ, it counts as extended. The chromatic count stays 14 for both
    // retuned fields, so it does not depend on the tuning, while the instrument-note count does.
    const Case cases[] {
        { "instrument notes",
          0,
          major,
          0,
          -1,
          false,
          0,
          &cMajorField,
          9,
          { 60, 64, 67 },
          ShapeSource::Tuned,
          0,
          "Selected instrument tones" },
        { "instrument notes, transposed",
          0,
          major,
          0,
          -1,
          false,
          2,
          &cMajorField,
          9,
          { 62, 66, 69 },
          ShapeSource::Tuned,
          2,
          "Instrument transpose 2 st" },
        { "instrument notes, bass E",
          0,
          major,
          0,
          4,
          false,
          0,
          &cMajorField,
          2,
          { 64, 67, 72 },
          ShapeSource::Tuned,
          0,
          "Selected instrument tones" },
        { "instrument notes, bass G voicing past the end",
          0,
          major,
          9,
          7,
          false,
          0,
          &cMajorField,
          1,
          { 67, 72, 76 },
          ShapeSource::Tuned,
          0,
          "Selected instrument tones" },
        { "instrument notes, no such chord",
          2,
          major,
          0,
          -1,
          false,
          0,
          &cMajorField,
          0,
          {},
          ShapeSource::Recorded,
          0,
          "Unavailable in instrument tuning" },
        { "chromatic, shape sits on the retuned pads",
          2,
          minor,
          0,
          -1,
          true,
          0,
          &raisedTopPad,
          14,
          { 62, 65, 69 },
          ShapeSource::Tuned,
          0,
          "Selected instrument tones" },
        { "chromatic, retuned pads moved as a whole",
          2,
          minor,
          0,
          -1,
          true,
          -12,
          &raisedTopPad,
          14,
          { 50, 53, 57 },
          ShapeSource::Tuned,
          -12,
          "Instrument transpose -12 st" },
        { "chromatic, every pad its own shift",
          2,
          minor,
          0,
          -1,
          true,
          0,
          &allUpTwo,
          14,
          { 62, 65, 69 },
          ShapeSource::Extended,
          0,
          "Extended tuning: individual pitch shifts" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The count request carries neither voicing nor transpose, because neither changes how
        // many shapes there are.
        EXPECT_EQ (library().count (countRequest (c.root, c.quality, c.bass, c.chromatic, c.tuning)),
                   c.expectedCount);
        const auto s = library().shape (
            request (c.root, c.quality, c.voicing, c.bass, c.chromatic, c.transpose, 4, -1, c.tuning));
        EXPECT_EQ (notesOf (s), c.notes);
        EXPECT_EQ (library().description (s), juce::String (c.description));
        // The unavailable case lists a source only to fill the field; it is not compared when
        // there are no tones.
        if (s.count > 0)
        {
            EXPECT_EQ (s.source, c.source);
            EXPECT_EQ (s.transpose, c.shapeTranspose);
            EXPECT_EQ (__builtin_popcount ((unsigned) maskOf (s)), s.count);
        }
    }

    // Pads move to the nearest retuned pitches: with every pad two semitones up, D4 F4 A4 lands on
    // the pads now tuned E4, F#4 and A4.
    const auto s = library().shape (request (2, minor, 0, -1, true, 0, 4, -1, &allUpTwo));
    // The shifts are 62 - 64 = -2, 65 - 66 = -1 and 69 - 69 = 0, a squared total of 5. They differ
    // from pad to pad, which is why this shape is an extended one.
    EXPECT_EQ (padsOf (s), (std::vector<int> { 1, 2, 4 }));
}

//==============================================================================
TEST (ChordLibraryPads, AssignmentIsOptimalAndUsesEachPadOnce)
{
    // The fixed seed repeats the same 200 trials on each run, so a reported trial number can be
    // reproduced.
    juce::Random random (1234);
    for (int trial = 0; trial < 200; ++trial)
    {
        ChordLibrary::Tuning pads;
        for (auto& note : pads)
            note = 40 + random.nextInt (50);
        ChordShape shape;
        // Four tones at most keep the exhaustive search small: 9 x 8 x 7 x 6 = 3024 ways to place
        // them.
        shape.count = 1 + random.nextInt (4);
        for (int i = 0; i < shape.count; ++i)
            shape.tones[(size_t) i].note = 40 + random.nextInt (50);
        const auto notesBefore = notesOf (shape);

        ChordLibrary::assignPads (shape, pads);
        // Assignment may write only the pads. The notes here are neither sorted nor distinct, so
        // any reordering would show.
        EXPECT_EQ (notesOf (shape), notesBefore);
        ASSERT_EQ (__builtin_popcount ((unsigned) maskOf (shape)), shape.count);

        // The measure is the sum of squared distances, which prefers two shifts of 2 (8 in all) to
        // one of 4 with one of 0 (16).
        int achieved = 0;
        for (int i = 0; i < shape.count; ++i)
        {
            const int d = shape.tones[(size_t) i].note - pads[(size_t) shape.tones[(size_t) i].pad];
            achieved += d * d;
        }

        // Exhaustive search over every injective pad choice.
        int best = 1 << 30;
        std::vector<int> chosen;
        // Tries each free pad for the current tone and recurses with that pad's bit set in `used`,
        // so no pad is taken twice. The lambda is held in a std::function because it has to call
        // itself by name. Notes and pads lie within 49 semitones of each other, so no sum exceeds
        // 4 x 2401 = 9604 and the first complete choice replaces the starting value of `best`.
        std::function<void (int, int, int)> search = [&] (int tone, int used, int sum)
        {
            if (tone == shape.count)
            {
                best = std::min (best, sum);
                return;
            }
            for (int p = 0; p < padCount; ++p)
                if ((used & (1 << p)) == 0)
                {
                    const int d = shape.tones[(size_t) tone].note - pads[(size_t) p];
                    search (tone + 1, used | (1 << p), sum + d * d);
                }
        };
        search (0, 0, 0);
        // The totals are compared instead of the pads, since several choices can share the
        // smallest sum.
        EXPECT_EQ (achieved, best) << "trial " << trial;
    }

    // Ties go to the lowest-numbered pad subset; an empty shape is left alone.
    ChordShape tie;
    tie.count = 1;
    tie.tones[0].note = 63;
    // Pads 0 to 3 all lie one semitone from 63, two below and two above, so only the tie rule
    // decides.
    ChordLibrary::assignPads (tie, ChordLibrary::Tuning { 62, 64, 62, 64, 0, 0, 0, 0, 0 });
    EXPECT_EQ (tie.tones[0].pad, 0);

    ChordShape empty;
    // Pad 7 is a marker: with a count of zero the assignment must not touch it.
    empty.tones[0].pad = 7;
    ChordLibrary::assignPads (empty, allUpTwo);
    EXPECT_EQ (empty.tones[0].pad, 7);
}

//==============================================================================
TEST (ChordLibraryNames, PitchNamesNoteNamesAndSymbols)
{
    EXPECT_EQ (ChordLibrary::pitchName (0), "C");
    EXPECT_EQ (ChordLibrary::pitchName (3), "Eb");
    EXPECT_EQ (ChordLibrary::pitchName (6), "F#");
    // Pitch names accept any whole number and wrap it into one octave, so -1 reads as 11 and 22 as
    // 10. Note names do not wrap: the octave is note / 12 - 1, which makes 60 C4 and 0 C-1.
    EXPECT_EQ (ChordLibrary::pitchName (-1), "B");
    EXPECT_EQ (ChordLibrary::pitchName (22), "Bb");
    EXPECT_EQ (ChordLibrary::noteName (57), "A3");
    EXPECT_EQ (ChordLibrary::noteName (60), "C4");
    EXPECT_EQ (ChordLibrary::noteName (70), "Bb4");
    EXPECT_EQ (ChordLibrary::noteName (0), "C-1");

    struct Case
    {
        int root, quality, bass;
        const char* text;
    };
    // A bass that is the root itself is left out, also after wrapping: 14 is D, so "Dm" has no
    // slash. The root wraps in the same way.
    const Case cases[] {
        { 2, 1, 5, "Dm/F" },  { 2, 1, 2, "Dm" },        { 2, 1, 14, "Dm" },     { 0, 0, -1, "C" },
        { 6, 9, -1, "F#m7" }, { 10, 23, 2, "Bb6/9/D" }, { 14, 8, -1, "Dmaj7" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (library().symbol (c.root, c.quality, c.bass), juce::String (c.text));
}

TEST (ChordLibraryNames, SearchReadsChordSymbols)
{
    struct Case
    {
        const char* text;
        bool found;
        int root = 0, quality = 0, bass = -1;
    };
    // A slash may belong to the suffix or introduce a bass. "C6/9" must match the suffix "6/9" and
    // report no bass, and only the second slash in "C6/9/E" names one. An accidental directly
    // after the letter belongs to the root and wraps round the octave, so "Cb" is 11 and "B#" is
    // 0.
    const Case cases[] {
        { "F#m7", true, 6, 9, -1 },
        { "dm / f", true, 2, 1, 5 },
        { "  Dm/F  ", true, 2, 1, 5 },
        { "C6/9", true, 0, 23, -1 },
        { "C6/9/E", true, 0, 23, 4 },
        { "CM7", true, 0, 8, -1 },
        { "CM", true, 0, 0, -1 },
        { "Cmaj", true, 0, 0, -1 },
        { "C", true, 0, 0, -1 },
        { "Cmin", true, 0, 1, -1 },
        { "C-", true, 0, 1, -1 },
        { "Cb", true, 11, 0, -1 },
        { "B#", true, 0, 0, -1 },
        { "Ebm7b5", true, 3, 11, -1 },
        { "Cm7", true, 0, 9, -1 },
        { "CMAJ7", false }, // a leading "M" always becomes "maj": "majAJ7" names nothing
        { "C7#9#5", true, 0, 44, -1 },
        { "H", false },
        { "", false },
        { "    ", false },
        { "C/F#x", false },
        { "Cxyz", false },
        { "C/H", false },
        { "CB", false }, // only the first letter is case-insensitive
        { "C/", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The start values are no valid answers, so a successful search that left one of them
        // unset would fail. After a failed search the outputs are not looked at.
        int root = -99, quality = -99, bass = -99;
        ASSERT_EQ (library().search (c.text, root, quality, bass), c.found);
        if (c.found)
        {
            EXPECT_EQ (root, c.root);
            EXPECT_EQ (quality, c.quality);
            EXPECT_EQ (bass, c.bass);
        }
    }

    // Arbitrary text never reads as an out-of-range chord.
    juce::Random random (99);
    // The alphabet holds mostly characters that occur in chord symbols, so random texts can get
    // past the root letter. H and the white space add near misses.
    const juce::String alphabet ("ABCDEFGHabcdefgm#/- 0123456789Mmajinsuodd+()\t\n");
    for (int trial = 0; trial < 5000; ++trial)
    {
        juce::String text;
        // The counter is lowered before it is tested, so the text gets between 0 and 9 characters
        // and the empty text is covered too.
        for (int i = random.nextInt (10); --i >= 0;)
            text += alphabet.substring (random.nextInt (alphabet.length())).substring (0, 1);
        int root = -99, quality = -99, bass = -99;
        if (library().search (text, root, quality, bass))
        {
            EXPECT_TRUE (root >= 0 && root < 12) << text;
            EXPECT_TRUE (quality >= 0 && quality < library().qualityCount()) << text;
            EXPECT_TRUE (bass >= -1 && bass < 12) << text;
        }
    }

    // Every symbol the library writes reads back as the same chord.
    for (int quality = 0; quality < library().qualityCount(); ++quality)
        for (int root = 0; root < 12; ++root)
            for (const int bass : { -1, (root + 4) % 12 })
            {
                // The bass starts at -2, so a result of -1 proves that the search wrote "no bass"
                // itself. The bass tried is four semitones above the root and thus never equal to
                // it; an equal one would vanish from the symbol and could not be read back.
                int r = -1, q = -1, b = -2;
                const auto text = library().symbol (root, quality, bass);
                ASSERT_TRUE (library().search (text, r, q, b)) << text;
                EXPECT_EQ (r, root) << text;
                EXPECT_EQ (q, quality) << text;
                EXPECT_EQ (b, bass) << text;
            }
}

//==============================================================================
TEST (ChordLibraryRealtime, ShapeAndCountAllocateNothing)
{
    // Fetched before the check starts, because building the library on first use allocates and
    // would be counted against the calls below.
    const auto& lib = library();
    int total = 0;
    test::RealtimeCheck check;
    for (int quality = 0; quality < lib.qualityCount(); quality += 5)
    {
        // The cast gives the null pointer the same type as the two addresses; a braced list of
        // mixed types could not be deduced for the loop.
        for (const auto* tuning :
             { static_cast<const ChordLibrary::Tuning*> (nullptr), &cMajorField, &allUpTwo })
        {
            for (const bool chromatic : { false, true })
            {
                // The calls cover both the plain and the bass-filtered path, each with recorded,
                // retuned and chromatic requests. Results are only summed here, which keeps test
                // assertions out of the measured stretch.
                total += lib.count (countRequest (2, quality, -1, chromatic, tuning));
                total += lib.count (countRequest (2, quality, 9, chromatic, tuning));
                total += lib.shape (request (2, quality, 3, -1, chromatic, 5, 4, 50, tuning)).count;
                total += lib.shape (request (2, quality, 0, 9, chromatic, 0, 6, -1, tuning)).count;
            }
        }
    }
    EXPECT_EQ (check.allocations(), 0);
    // Lock counting may not be available where the test runs, and a zero would then prove nothing,
    // so it is checked only when it works.
    if (test::lockCountingAvailable())
    {
        EXPECT_EQ (check.locks(), 0);
    }
    // Shows that the calls found shapes, so the zero allocations do not come from requests that
    // all returned early.
    EXPECT_GT (total, 0);
}
} // namespace handpan
