/*
 * Turns a JSON table of chord qualities into playable voicings for a nine-pad instrument and
 * answers queries about them. Construction parses the rows, then for each row and root collects
 * the pad subsets that sound exactly the chord, and from those derives a wider list of moved and
 * freely built voicings. Lookups read these stored lists, except that a non-chromatic query on a
 * changed tuning enumerates the pad subsets afresh. Lists are ordered by one cost function, so a
 * voicing number is a rank among the shapes that pass the bass filter. The remaining methods turn
 * roots, qualities and shapes into text and parse typed chord symbols back into indices.
 */
#include "harmony/ChordLibrary.h"

#include "HarmonyData.h"

#include <algorithm>
#include <cstdlib>

namespace handpan
{
namespace
{
constexpr int subsetCount = 1 << padCount; // 512, including the empty subset
constexpr int noteRangeLow = 48;           // transposed recorded shapes must stay within C3 ... C7
constexpr int noteRangeHigh = 96;
constexpr int maxResampleShift = 36; // three octaves either way from a recording's pitch

constexpr const char* pitchNames[12] { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

// The C++ remainder keeps the sign of the dividend, so -1 % 12 is -1 and needs the extra 12 to
// become 11. Transposed roots can be negative, and the result is used as an array index and a
// shift count.
int pitchClass (int note) noexcept
{
    const int pc = note % 12;
    return pc < 0 ? pc + 12 : pc;
}

// Each pass clears the lowest set bit, so the loop runs once per set bit and a mask of 0 gives 0.
int popCount (int mask) noexcept
{
    int n = 0;
    for (; mask != 0; mask &= mask - 1)
        ++n;
    return n;
}

// Packs the chord into twelve bits, one per pitch class, so two chords compare with a single
// integer test. Intervals above an octave fold down and duplicates merge. With intervals 0, 4, 7
// and root 9, bits 9, 1 and 4 are set, giving 530.
int chordSet (const std::vector<int>& intervals, int root) noexcept
{
    int set = 0;
    for (int interval : intervals)
        set |= 1 << pitchClass (root + pitchClass (interval));
    return set;
}

// A null tuning, or one equal to the original notes, counts as not retuned, which lets callers use
// the lists built at construction.
bool isRetuned (const ChordLibrary::Tuning* tuning) noexcept
{
    return tuning != nullptr && !std::equal (tuning->begin(), tuning->end(), originalNotes.begin());
}

/** Bass -1 (or any negative value) accepts every lowest tone. */
bool hasBass (const ChordShape& shape, int bass) noexcept
{
    // Reads the first tone as the lowest, so shapes must hold their tones in ascending order. An
    // empty shape passes only when no bass is asked for.
    return bass < 0 || (shape.count > 0 && pitchClass (shape.tones[0].note) == pitchClass (bass));
}

// Compares position by position and ignores pads, so the same notes played on different pads count
// as one voicing. Both shapes need the same tone order for this to work.
bool sameNotes (const ChordShape& a, const ChordShape& b) noexcept
{
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (a.tones[(size_t) i].note != b.tones[(size_t) i].note)
            return false;
    return true;
}

// Stability matters: shapes of equal cost keep their insertion order, so a given voicing number
// keeps meaning the same shape from one run to the next.
void sortByCost (std::vector<ChordShape>& shapes)
{
    std::stable_sort (shapes.begin(), shapes.end(),
                      [] (const ChordShape& a, const ChordShape& b)
                      { return ChordLibrary::shapeCost (a) < ChordLibrary::shapeCost (b); });
}

/** Keeps one entry per distinct note sequence, the cheapest; the earlier one wins a tie. */
void insertUnique (std::vector<ChordShape>& shapes, const ChordShape& candidate)
{
    for (auto& existing : shapes)
    {
        if (sameNotes (existing, candidate))
        {
            // The replacement takes over the old slot instead of moving to the end, so its place
            // among equal costs in the later stable sort is that of the first shape with these
            // notes.
            if (ChordLibrary::shapeCost (candidate) < ChordLibrary::shapeCost (existing))
                existing = candidate;
            return;
        }
    }
    shapes.push_back (candidate);
}

/** Tone-by-tone order (note, then pad) for instrument shapes of equal cost and size. */
bool tonesBefore (const ChordShape& a, const ChordShape& b) noexcept
{
    // Both shapes must have the same count, since only the count of the first bounds the loop.
    // Identical shapes return false, as a strict ordering for std::sort requires.
    for (int i = 0; i < a.count; ++i)
    {
        const auto& ta = a.tones[(size_t) i];
        const auto& tb = b.tones[(size_t) i];
        if (ta.note != tb.note)
            return ta.note < tb.note;
        if (ta.pad != tb.pad)
            return ta.pad < tb.pad;
    }
    return false;
}

using SubsetSets = std::array<std::uint16_t, subsetCount>;

/** The pitch-class set of every pad subset, each built from the subset without its lowest pad. */
void fillSubsetSets (const ChordLibrary::Tuning& notes, SubsetSets& sets) noexcept
{
    sets[0] = 0;
    // Starting at 1 keeps zero away from __builtin_ctz, which is undefined there. Clearing the
    // lowest bit gives a smaller number, so the entry it refers to is already filled: mask 6 (pads
    // 1 and 2) takes the set of mask 4 and adds pad 1.
    for (int mask = 1; mask < subsetCount; ++mask)
    {
        const int lowestPad = __builtin_ctz ((unsigned) mask);
        sets[(size_t) mask] = static_cast<std::uint16_t> (sets[(size_t) (mask & (mask - 1))] |
                                                          (1 << pitchClass (notes[(size_t) lowestPad])));
    }
}

/** Stable insertion sort of the used tones, ascending by note. */
void sortTonesByNote (ChordShape& shape) noexcept
{
    for (int i = 1; i < shape.count; ++i)
    {
        const auto tone = shape.tones[(size_t) i];
        int j = i;
        // The strict comparison stops at an equal note, which is what keeps equal notes in their
        // earlier order.
        for (; j > 0 && shape.tones[(size_t) j - 1].note > tone.note; --j)
            shape.tones[(size_t) j] = shape.tones[(size_t) j - 1];
        shape.tones[(size_t) j] = tone;
    }
}

/** Whole octaves needed to cover a positive number of semitones. */
int octavesToCover (int semitones) noexcept
{
    // Rounds up: 1 and 12 semitones both need one octave, 13 needs two.
    return (semitones + 11) / 12;
}

// Both inputs map to a shift between -2 and 2 octaves. Key 60 gives 60 / 12 - 5 = 0 and key 72
// gives 1; keys below 36 stay at -2 and keys from 84 up stay at 2. A negative key means none was
// given, and then octave 4 is the neutral setting.
int octaveShiftFromKey (int key, int octave) noexcept
{
    if (key >= 0)
        return key < 36 ? -2 : std::min (key / 12, 7) - 5;
    return std::clamp (octave, 2, 6) - 4;
}
} // namespace

//==============================================================================
ChordLibrary::ChordLibrary()
    : ChordLibrary (juce::String::fromUTF8 (HarmonyData::harmony_json, HarmonyData::harmony_jsonSize))
{
}

ChordLibrary::ChordLibrary (const juce::String& tableJson)
{
    parse (tableJson);
    // The order of the two calls matters, because the extended shapes of a row are derived from
    // its recorded shapes.
    for (int q = 0; q < qualityCount(); ++q)
    {
        buildRecordedShapes (q);
        buildExtendedShapes (q);
    }
}

// Leaves the table without rows when "qualities" is missing or is not an array. An entry with
// missing fields still gets a row with empty values, so a quality index is the same as the entry's
// position in the JSON list.
void ChordLibrary::parse (const juce::String& tableJson)
{
    const auto table = juce::JSON::parse (tableJson);
    const auto* list = table.getProperty ("qualities", {}).getArray();
    if (list == nullptr)
        return;

    rows.reserve ((size_t) list->size());
    for (const auto& entry : *list)
    {
        ChordQuality row;
        row.name = entry.getProperty ("name", {}).toString();
        row.suffix = entry.getProperty ("suffix", {}).toString();
        row.group = entry.getProperty ("group", {}).toString();
        if (const auto* intervals = entry.getProperty ("intervals", {}).getArray())
            for (const auto& interval : *intervals)
                row.intervals.push_back (static_cast<int> (interval));
        rows.push_back (std::move (row));
    }
}

// Tries every nonempty pad subset for each root and keeps those whose pitch-class set equals the
// chord's. Equality rather than inclusion means no chord tone may be missing and no foreign tone
// may sound, while doubled tones at other octaves are accepted.
void ChordLibrary::buildRecordedShapes (int quality)
{
    auto& row = rows[(size_t) quality];
    if (row.intervals.empty())
        return;

    SubsetSets recordedSets;
    fillSubsetSets (originalNotes, recordedSets);
    for (int root = 0; root < 12; ++root)
    {
        const int wanted = chordSet (row.intervals, root);
        auto& shapes = row.recordedShapes[(size_t) root];
        for (int mask = 1; mask < subsetCount; ++mask)
        {
            if (recordedSets[(size_t) mask] != wanted)
                continue;

            ChordShape shape;
            // Tones are added in pad order with no sort by note afterwards, so the code that reads
            // the first and last tones as extremes relies on the original notes rising with the
            // pad number.
            for (int pad = 0; pad < padCount; ++pad)
                if ((mask & (1 << pad)) != 0)
                    shape.tones[(size_t) shape.count++] = { pad, originalNotes[(size_t) pad] };
            shape.root = root;
            shape.quality = quality;
            shape.source = ShapeSource::Recorded;
            shapes.push_back (shape);
        }
        sortByCost (shapes);
    }
}

// Fills one list per target root from two sources: recorded shapes moved as a block, and voicings
// stacked from the intervals with pads chosen per tone. Both go through insertUnique, so a note
// sequence appears once per list.
void ChordLibrary::buildExtendedShapes (int quality)
{
    auto& row = rows[(size_t) quality];
    const auto& intervals = row.intervals;
    const int toneCount = static_cast<int> (intervals.size());

    for (int target = 0; target < 12; ++target)
    {
        // Anchors run from 60 to 71, one per pitch class.
        const int anchor = 60 + target;
        auto& shapes = row.extendedShapes[(size_t) target];

        // Recorded shapes of every root, moved as a whole so that one of their root tones lands on
        // the anchor.
        for (int sourceRoot = 0; sourceRoot < 12; ++sourceRoot)
        {
            for (const auto& recorded : row.recordedShapes[(size_t) sourceRoot])
            {
                // Each root tone of a shape yields its own candidate. A shape with roots at 57 and
                // 69 and target 2 (anchor 62) is tried at +5 and at -7, placing the same chord in
                // two registers.
                for (int t = 0; t < recorded.count; ++t)
                {
                    const int note = recorded.tones[(size_t) t].note;
                    if (pitchClass (note) != sourceRoot)
                        continue;

                    const int shift = anchor - note;
                    ChordShape candidate = recorded;
                    for (int i = 0; i < candidate.count; ++i)
                        candidate.tones[(size_t) i].note += shift;
                    candidate.root = target;
                    candidate.source = shift == 0 ? ShapeSource::Recorded : ShapeSource::RecordedTransposed;
                    candidate.transpose = shift;

                    // Moving a shape by one amount preserves the tone order, so checking the two
                    // end tones covers those in between.
                    if (candidate.tones[0].note >= noteRangeLow &&
                        candidate.tones[(size_t) candidate.count - 1].note <= noteRangeHigh)
                        insertUnique (shapes, candidate);
                }
            }
        }

        // Close and open voicings in every inversion, each pad resampled on its own. A row with more
        // tones than pads cannot be voiced.
        if (toneCount >= 1 && toneCount <= padCount)
        {
            for (const bool open : { false, true })
            {
                for (int inversion = 0; inversion < toneCount; ++inversion)
                {
                    // The first `inversion` tones go up an octave, and an open voicing also lifts
                    // every second tone. For 0, 4, 7 on anchor 60, inversion 1 gives 72, 64, 67
                    // when close and 72, 76, 67 when open. A tone that meets both conditions rises
                    // by 24.
                    ChordShape built;
                    built.count = toneCount;
                    for (int j = 0; j < toneCount; ++j)
                        built.tones[(size_t) j].note = anchor + intervals[(size_t) j] +
                                                       (j < inversion ? 12 : 0) +
                                                       (open && (j % 2) == 1 ? 12 : 0);
                    // Must happen before insertUnique, because sameNotes compares by position and
                    // shapeCost takes the end tones as the span.
                    sortTonesByNote (built);
                    assignPads (built, originalNotes);
                    built.root = target;
                    built.quality = quality;
                    built.source = ShapeSource::Extended;
                    built.transpose = 0;
                    // If a moved recording already has these notes, size, span and bass terms are
                    // equal, so the 10000 surcharge for extended shapes normally leaves the
                    // recording in place.
                    insertUnique (shapes, built);
                }
            }
        }

        sortByCost (shapes);
    }
}

//==============================================================================
juce::StringArray ChordLibrary::qualityNames() const
{
    juce::StringArray names;
    for (const auto& row : rows)
        names.add (row.name);
    return names;
}

// Lower is better. The terms favour three tones, a small span, the root as lowest tone and little
// transposition, in units chosen so that a non-root bass (1000) and individual pitch shifts
// (10000) weigh far more. Recorded notes 60, 64, 67 with root 0 cost 2 * 7 = 14; 64, 67, 72 cost
// 16 + 1000 = 1016. Tones must be ascending.
int ChordLibrary::shapeCost (const ChordShape& shape) noexcept
{
    const int n = shape.count;
    const int lowest = shape.tones[0].note;
    // The clamp keeps the index valid for a shape with no tones.
    const int highest = shape.tones[(size_t) std::clamp (n - 1, 0, padCount - 1)].note;
    return 8 * (n - 3) * (n - 3) + 2 * (highest - lowest) +
           (shape.source == ShapeSource::Extended ? 10000 : 0) +
           (pitchClass (lowest) == pitchClass (shape.root) ? 0 : 1000) + 5 * std::abs (shape.transpose);
}

// Gives each tone its own pad so that the sum of squared semitone distances is as small as
// possible. Squaring spreads the strain: two shifts of 2 cost 8, while shifts of 1 and 3 cost 10.
// Notes are left alone and only the pad fields are written.
void ChordLibrary::assignPads (ChordShape& shape, const Tuning& padNotes) noexcept
{
    const int toneCount = std::clamp (static_cast<int> (shape.count), 0, padCount);
    if (toneCount == 0)
        return;

    // Shortest path over pad subsets: the subset's size is the number of tones already placed.
    // 64-bit costs so that extreme tuning values cannot overflow.
    constexpr std::int64_t unreached = 1000000;
    std::array<std::int64_t, subsetCount> cost;
    std::array<std::int8_t, subsetCount> lastPad {};
    std::array<std::int16_t, subsetCount> previous {};
    cost.fill (unreached);
    cost[0] = 0;

    // Adding a pad always gives a larger subset number, so by the time a subset is visited its
    // cost is final and one ascending pass is enough.
    for (int subset = 0; subset < subsetCount; ++subset)
    {
        const int placed = popCount (subset);
        if (placed >= toneCount || cost[(size_t) subset] >= unreached)
            continue;

        // A subset with `placed` pads has served tones 0 to placed - 1, so the next tone to place
        // is the one at that index.
        const std::int64_t note = shape.tones[(size_t) placed].note;
        for (int pad = 0; pad < padCount; ++pad)
        {
            const int bit = 1 << pad;
            if ((subset & bit) != 0)
                continue;

            const std::int64_t distance = note - padNotes[(size_t) pad];
            const std::int64_t c = cost[(size_t) subset] + distance * distance;
            const auto next = (size_t) (subset | bit);
            // The strict comparison keeps the first route found on a tie. It also means that a
            // total of 1000000 or more is never stored, so such a subset stays unreached.
            if (c < cost[next])
            {
                cost[next] = c;
                lastPad[next] = static_cast<std::int8_t> (pad);
                previous[next] = static_cast<std::int16_t> (subset);
            }
        }
    }

    int best = -1;
    for (int subset = 0; subset < subsetCount; ++subset)
        if (popCount (subset) == toneCount && cost[(size_t) subset] < unreached &&
            (best < 0 || cost[(size_t) subset] < cost[(size_t) best]))
            best = subset;

    // Only reachable with notes hundreds of semitones from every pad: keep the pads as they are
    // rather than hand out a pad twice.
    if (best < 0)
        return;

    // Walks back from the best full subset. The pad added last served the last tone, so tones are
    // filled from the end while `previous` removes one pad per step.
    for (int t = toneCount - 1, subset = best; t >= 0; --t)
    {
        shape.tones[(size_t) t].pad = lastPad[(size_t) subset];
        subset = previous[(size_t) subset];
    }
}

// Writes the matching shapes for an arbitrary tuning to the front of `out`, cheapest first, and
// returns how many there are; entries beyond that are not meaningful. An unknown quality returns 0
// without touching `out`. It works in fixed-size arrays rather than growing lists.
int ChordLibrary::instrumentShapes (int root, int quality, const Tuning& tuning,
                                    InstrumentShapes& out) const noexcept
{
    if (quality < 0 || quality >= qualityCount())
        return 0;

    const int wanted = chordSet (rows[(size_t) quality].intervals, root);
    SubsetSets sets;
    fillSubsetSets (tuning, sets);

    int written = 0;
    std::array<int, maxInstrumentShapes> costs;
    for (int mask = 1; mask < subsetCount; ++mask)
    {
        // A quality without intervals wants the empty set 0, which no nonempty subset has, so it
        // yields no shapes. At the other extreme, pads that all share one pitch class make all 511
        // subsets match a root-only chord.
        if (sets[(size_t) mask] != wanted)
            continue;

        auto& shape = out[(size_t) written];
        // The caller's array may hold older data, and the loop below counts up from shape.count,
        // so the slot is reset first.
        shape = ChordShape {};
        for (int pad = 0; pad < padCount; ++pad)
            if ((mask & (1 << pad)) != 0)
                shape.tones[(size_t) shape.count++] = { pad, tuning[(size_t) pad] };
        sortTonesByNote (shape); // stable: equal notes stay in pad order
        shape.root = pitchClass (root);
        shape.quality = quality;
        shape.source = ShapeSource::Tuned;
        // Costed after sorting by note, since a tuning may put a higher note on a lower pad and
        // shapeCost reads the ends as lowest and highest.
        costs[(size_t) written++] = shapeCost (shape);
    }

    // Rank through an index so that the comparisons read precomputed costs and the 92-byte shapes
    // move only once, when the order is applied.
    std::array<std::int16_t, maxInstrumentShapes> order;
    for (int i = 0; i < written; ++i)
        order[(size_t) i] = static_cast<std::int16_t> (i);
    // std::sort is not stable, but the order is still fully determined: two different subsets of
    // equal cost and size differ in a note or a pad, so tonesBefore separates them.
    std::sort (order.begin(), order.begin() + written,
               [&] (std::int16_t a, std::int16_t b)
               {
                   const auto& sa = out[(size_t) a];
                   const auto& sb = out[(size_t) b];
                   if (costs[(size_t) a] != costs[(size_t) b])
                       return costs[(size_t) a] < costs[(size_t) b];
                   if (sa.count != sb.count)
                       return sa.count < sb.count;
                   return tonesBefore (sa, sb);
               });

    // Apply the permutation in place, one cycle at a time: position k receives out[order[k]].
    std::array<bool, maxInstrumentShapes> placed {};
    for (int start = 0; start < written; ++start)
    {
        if (placed[(size_t) start])
            continue;
        // The first write of a cycle overwrites this slot, so its shape is saved and put back
        // where the cycle closes. With order 2, 0, 1, slot 0 receives shape 2, slot 2 receives
        // shape 1 and slot 1 receives the saved shape 0.
        const ChordShape first = out[(size_t) start];
        int k = start;
        for (;;)
        {
            placed[(size_t) k] = true;
            const int from = order[(size_t) k];
            if (from == start)
            {
                out[(size_t) k] = first;
                break;
            }
            out[(size_t) k] = out[(size_t) from];
            k = from;
        }
    }
    return written;
}

// Gives the number of distinct voicing indices that shape() can pick for the same root, quality,
// bass, mode and tuning, so its filter must stay in step with the one there. In chromatic mode the
// tuning has no influence, because the candidates come from the stored lists either way.
int ChordLibrary::count (int root, int quality, int bass, bool chromatic, const Tuning* tuning) const noexcept
{
    if (quality < 0 || quality >= qualityCount())
        return 0;

    if (!chromatic && isRetuned (tuning))
    {
        // Counting needs neither the shapes nor their order, only each matching subset's lowest
        // tone (lowest note, the lower pad on equal notes).
        const int wanted = chordSet (rows[(size_t) quality].intervals, root);
        SubsetSets sets;
        fillSubsetSets (*tuning, sets);
        int matches = 0;
        for (int mask = 1; mask < subsetCount; ++mask)
        {
            if (sets[(size_t) mask] != wanted)
                continue;

            int lowest = 0;
            // A flag marks the first pad, since no note value can serve as a marker when tunings
            // may hold arbitrary numbers.
            bool found = false;
            for (int pad = 0; pad < padCount; ++pad)
                if ((mask & (1 << pad)) != 0 && (!found || (*tuning)[(size_t) pad] < lowest))
                {
                    lowest = (*tuning)[(size_t) pad];
                    found = true;
                }
            if (bass < 0 || pitchClass (lowest) == pitchClass (bass))
                ++matches;
        }
        return matches;
    }

    const auto& row = rows[(size_t) quality];
    const auto& list = (chromatic ? row.extendedShapes : row.recordedShapes)[(size_t) pitchClass (root)];
    return static_cast<int> (
        std::count_if (list.begin(), list.end(), [bass] (const ChordShape& s) { return hasBass (s, bass); }));
}

// Picks one voicing and returns it with final notes, pads and total transposition. Candidates are
// looked up by the untransposed root, while the returned root is the sounding one: root 0 with
// transpose 2 searches the shapes of 0, raises their notes by 2 and reports root 2. An unknown
// quality or a bass that no candidate has returns a shape without tones.
ChordShape ChordLibrary::shape (int root, int quality, int voicing, int bass, bool chromatic, int transpose,
                                int octave, int key, const Tuning* tuning) const noexcept
{
    ChordShape result;
    result.root = pitchClass (root + transpose);
    result.quality = quality;
    if (quality < 0 || quality >= qualityCount())
        return result;

    const int rootClass = pitchClass (root);
    const bool retuned = isRetuned (tuning);

    const ChordShape* candidates = nullptr;
    int candidateCount = 0;

    // Shared by both candidate sources. It copies the winner into `result`, so nothing refers to
    // the candidate array once the call is over.
    auto choose = [&]() noexcept
    {
        int eligible = 0;
        for (int i = 0; i < candidateCount; ++i)
            eligible += hasBass (candidates[i], bass) ? 1 : 0;
        // This exit must come before the clamp below, whose upper bound would otherwise be -1 and
        // lie under its lower bound.
        if (eligible == 0)
            return;

        const auto keepRoot = [&result] (const ChordShape& chosen) noexcept
        {
            const int soundingRoot = result.root;
            result = chosen;
            result.root = soundingRoot;
        };

        const int wantedIndex = std::clamp (voicing, 0, eligible - 1);
        // The index advances only on shapes with the requested bass, so voicing 1 means the second
        // eligible shape, not the second in the list. Out-of-range voicings have been clamped to
        // the first or last one.
        for (int i = 0, index = 0; i < candidateCount; ++i)
        {
            if (!hasBass (candidates[i], bass))
                continue;
            if (index++ == wantedIndex)
            {
                keepRoot (candidates[i]);
                break;
            }
        }

        int shift = transpose;
        if (chromatic)
        {
            // Chromatic shapes are stored around middle C, so the register is added here in whole
            // octaves. Key 72 with transpose 2 gives 2 + 12 = 14.
            shift = transpose + 12 * octaveShiftFromKey (key, octave);

            if (retuned)
            {
                // The stored pads were matched to the original notes, so they are chosen again for
                // the current tuning. If the distance from pad to tone is then the same
                // throughout, the result is a plain move of the instrument: tones 62, 65, 69 on
                // pads tuned to 60, 63, 67 give offset 2.
                assignPads (result, *tuning);
                result.source = ShapeSource::Extended;
                const int offset = result.tones[0].note - (*tuning)[(size_t) result.tones[0].pad];
                bool uniform = true;
                for (int i = 0; i < result.count; ++i)
                    uniform = uniform && result.tones[(size_t) i].note -
                                                 (*tuning)[(size_t) result.tones[(size_t) i].pad] ==
                                             offset;
                if (uniform)
                {
                    result.source = offset == 0 ? ShapeSource::Tuned : ShapeSource::TunedTransposed;
                    result.transpose = offset;
                }
            }

            // Keep every recording within three octaves of its own pitch; lowering wins.
            int lowest = 0, highest = 0;
            for (int i = 0; i < result.count; ++i)
            {
                const auto& tone = result.tones[(size_t) i];
                // Measured against the original notes even on a retuned instrument, because the
                // limit concerns how far the recording itself is stretched.
                const int resample = shift + tone.note - originalNotes[(size_t) tone.pad];
                lowest = i == 0 ? resample : std::min (lowest, resample);
                highest = i == 0 ? resample : std::max (highest, resample);
            }
            if (lowest < -maxResampleShift)
            {
                // Whole octaves leave the chord's pitch classes intact. A lowest resample of -40
                // is 4 below the limit, so everything rises by 12 to -28, and `highest` is updated
                // before its own check.
                const int raise = 12 * octavesToCover (-maxResampleShift - lowest);
                shift += raise;
                highest += raise;
            }
            if (highest > maxResampleShift)
                shift -= 12 * octavesToCover (highest - maxResampleShift);
        }
        else if (key >= 0)
        {
            // Register follows the key: the candidate with a root tone nearest the key wins, and
            // among equals the one whose size is closest to the best found so far.
            int best = 1000000;
            for (int i = 0; i < candidateCount; ++i)
            {
                const auto& candidate = candidates[i];
                if (!hasBass (candidate, bass))
                    continue;

                int value = 1000000;
                if (candidate.count > 0)
                {
                    int nearest = 10000;
                    for (int t = 0; t < candidate.count; ++t)
                    {
                        const int note = candidate.tones[(size_t) t].note;
                        // Tones are compared with the key before the transposition is added.
                        // Without any root tone `nearest` stays at 10000, the value reaches
                        // 1000000 and the candidate cannot win, so the shape picked by voicing
                        // number may remain.
                        if (pitchClass (note) == rootClass)
                            nearest = std::min (nearest, std::abs (note - key));
                    }
                    value = 100 * nearest;
                }
                // Sizes differ by at most 8 while one semitone of distance weighs 100, so size
                // decides only between equal distances. Root tones at 60 and 72 with key 64 give
                // 100 * 4 = 400 plus the size difference.
                value += std::abs (result.count - candidate.count);
                if (value < best)
                {
                    keepRoot (candidate);
                    best = value;
                }
            }
        }

        for (int i = 0; i < result.count; ++i)
            result.tones[(size_t) i].note += shift;
        // Added to, not assigned, because a stored shape may already carry the transposition that
        // brought it to its root.
        result.transpose += shift;
    };

    if (!chromatic && retuned)
    {
        // The working array lives on this call's stack (about 47 KB), only on the branch that
        // needs it.
        InstrumentShapes instrument;
        candidateCount = instrumentShapes (root, quality, *tuning, instrument);
        candidates = instrument.data();
        choose();
        return result;
    }

    const auto& row = rows[(size_t) quality];
    const auto& list = (chromatic ? row.extendedShapes : row.recordedShapes)[(size_t) rootClass];
    candidates = list.data();
    candidateCount = static_cast<int> (list.size());
    choose();
    return result;
}

//==============================================================================
juce::String ChordLibrary::pitchName (int pitch)
{
    return pitchNames[pitchClass (pitch)];
}

// Uses the numbering in which note 60 is C4.
juce::String ChordLibrary::noteName (int note)
{
    return pitchName (note) + juce::String (note / 12 - 1);
}

// The bass is appended only when it differs from the root in pitch class, so root 0 with bass 12
// shows no slash. An unknown quality gives an empty string.
juce::String ChordLibrary::symbol (int root, int quality, int bass) const
{
    if (quality < 0 || quality >= qualityCount())
        return {};

    auto text = pitchName (root) + rows[(size_t) quality].suffix;
    if (bass >= 0 && pitchClass (bass) != pitchClass (root))
        text << "/" << pitchName (bass);
    return text;
}

juce::String ChordLibrary::description (const ChordShape& shape) const
{
    if (shape.count == 0)
        return "Unavailable in instrument tuning";

    const juce::String amount (shape.transpose);
    // shape() can shift a shape without changing its source, so the texts for selected and
    // original tones also depend on the transposition being 0.
    switch (shape.source)
    {
        case ShapeSource::Extended:
            return "Extended tuning: individual pitch shifts";
        case ShapeSource::Tuned:
            return shape.transpose == 0 ? juce::String ("Selected instrument tones")
                                        : "Instrument transpose " + amount + " st";
        case ShapeSource::TunedTransposed:
            return "Instrument transpose " + amount + " st";
        case ShapeSource::Recorded:
        case ShapeSource::RecordedTransposed:
            break;
    }
    return shape.transpose == 0 ? juce::String ("Original recorded tones")
                                : "Whole-instrument transpose " + amount + " st";
}

namespace
{
/** Reads a note letter with an optional "#" or "b"; returns the characters consumed, 0 on failure. */
int readNote (const juce::String& text, int& pitch)
{
    if (text.isEmpty())
        return 0;

    static constexpr int letterPitches[] { 9, 11, 0, 2, 4, 5, 7 }; // A ... G
    const auto letter = juce::CharacterFunctions::toUpperCase (text[0]);
    if (letter < 'A' || letter > 'G')
        return 0;

    // An accidental may cross the octave edge, and pitchClass wraps it: "Cb" is 0 - 1 and becomes
    // 11. The letter may be in either case, but a flat must be a lowercase "b", so "bb" reads as B
    // flat.
    pitch = letterPitches[letter - 'A'];
    if (text.length() > 1 && (text[1] == '#' || text[1] == 'b'))
    {
        pitch = pitchClass (pitch + (text[1] == '#' ? 1 : -1));
        return 2;
    }
    return 1;
}
} // namespace

// Parses a typed symbol into root, quality and bass. The three outputs are written together on
// success and left untouched on failure; a bass of -1 means that none was typed.
bool ChordLibrary::search (juce::String text, int& root, int& quality, int& bass) const
{
    text = text.removeCharacters (" ").trim();
    if (text.isEmpty())
        return false;

    int foundRoot = 0;
    const int rootLength = readNote (text, foundRoot);
    if (rootLength == 0)
        return false;

    auto suffix = text.substring (rootLength);
    int foundBass = -1;

    // Only a last slash followed by a letter starts a bass note, so the slash in "C6/9" stays in
    // the suffix, while "C6/9/E" splits into "6/9" and bass E. The bass text must be consumed
    // completely, or the search fails.
    const int slash = suffix.lastIndexOfChar ('/');
    if (slash >= 0 && slash < suffix.length() - 1 && juce::CharacterFunctions::isLetter (suffix[slash + 1]))
    {
        const auto bassText = suffix.substring (slash + 1);
        if (readNote (bassText, foundBass) != bassText.length())
            return false;
        suffix = suffix.substring (0, slash);
    }

    // The table comparison below ignores case, so a capital M has to be turned into "maj" first;
    // otherwise "CM7" would match a suffix "m7". A lone "M" and "maj" both become the empty
    // suffix.
    if (suffix == "M")
        suffix = {};
    else if (suffix.startsWith ("M"))
        suffix = "maj" + suffix.substring (1);
    if (suffix == "min" || suffix == "-")
        suffix = "m";
    if (suffix == "maj")
        suffix = {};

    for (int q = 0; q < qualityCount(); ++q)
    {
        // The first row with a matching suffix wins, so table order decides if two rows share one.
        if (rows[(size_t) q].suffix.equalsIgnoreCase (suffix))
        {
            root = foundRoot;
            quality = q;
            bass = foundBass;
            return true;
        }
    }
    return false;
}
} // namespace handpan
