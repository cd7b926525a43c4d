/*
 * Turns the page's "lanes" array into the native block of numLanes Lane records, or only checks
 * it. Both paths go through laneEntries and checkLane, so refusals come in the same order.
 * lanesFromWeb resets the whole block and then fills lane i from entry i, so lanes past the
 * array's end keep their defaults. A fault throws through refuse and leaves the lanes read so far
 * written. Lane ids must be unique within one call, which the seenIds set carried through
 * checkLane enforces.
 */
#include "LanesFromWeb.h"

#include "WebDocumentKeys.h"
#include "WebDocumentReading.h"

#include <cmath>
#include <string_view>
#include <unordered_set>

namespace tembrel
{
// Every lane is set to Lane{}.
void resetLanes (Lane* block) noexcept { std::fill (block, block + numLanes, Lane{}); }

void makeLanesMidiOnly (Lane* block) noexcept
{
    for (int i = 0; i < numLanes; ++i)
    {
        // Disabled lanes keep their routes.
        if (block[i].enabled)
        {
            block[i].routeInternal = false;
            block[i].routeMidi = true;
        }
    }
}

namespace
{
    // The instrument must be a valid index into instrumentTable, such as a result of
    // findInstrumentId.
    bool isDrumKitPiece (int instrument) noexcept
    {
        const std::string_view id (instrumentTable[instrument].id);
        return id == "snare" || id == "kick" || id == "tom" || id == "hihat";
    }

    /** A lane id: a JSON number (not a switch, not a text), integral, 1 to 2147483647; else 0. */
    int64_t readLaneId (const juce::var* member) noexcept
    {
        // Switches are refused here because only the numeric kinds pass this test.
        if (member == nullptr || !(member->isInt() || member->isInt64() || member->isDouble()))
            return 0;
        const auto value = static_cast<double> (*member);
        // For example 3.0 gives 3, while 2.5, 0, -1, NaN and anything above the int32 limit give
        // 0, which keeps the cast at 726 in range.
        if (!std::isfinite (value) || value != std::floor (value) || value < 1.0 || value > 2147483647.0)
            return 0;
        return (int64_t) value;
    }

    int findInstrumentId (const juce::String& text) noexcept
    {
        for (int i = 0; i < numInstruments; ++i)
            if (text == instrumentTable[i].id)
                return i;
        return -1;
    }

    void readEq (const Members& eq, Lane& lane)
    {
        const auto& k = webKeys();
        // A disabled section leaves these fields as the reset left them.
        if (!getSwitch (eq, k.enabled, true))
            return;
        lane.low = narrowToFloat (getNumber (eq, k.low, 0.0));
        lane.mid = narrowToFloat (getNumber (eq, k.mid, 0.0));
        lane.midHz = narrowToFloat (getNumber (eq, k.midFreq, 800.0));
        lane.high = narrowToFloat (getNumber (eq, k.high, 0.0));
    }

    void readCompressor (const Members& comp, Lane& lane)
    {
        const auto& k = webKeys();
        if (!getSwitch (comp, k.enabled, true))
            return;
        lane.threshold = narrowToFloat (getNumber (comp, k.threshold, -20.0));
        lane.ratio = narrowToFloat (getNumber (comp, k.ratio, 3.0));
        lane.attack = narrowToFloat (getNumber (comp, k.attack, 10.0));
        lane.release = narrowToFloat (getNumber (comp, k.release, 120.0));
        lane.makeup = narrowToFloat (getNumber (comp, k.makeup, 0.0));
    }

    void readSteps (const juce::Array<juce::var>& events, Lane& lane)
    {
        const auto& k = webKeys();
        // checkLane has already made the count equal to stepCount.
        for (int s = 0; s < events.size(); ++s)
        {
            const auto& value = events.getReference (s);
            // Steps before this one are already written when the refusal is thrown.
            if (!value.isObject())
                refuse (u8"Golpe inválido");

            const Members event (value);
            auto& step = lane.steps[s];
            step.on = getSwitch (event, k.on, false);
            step.velocity = getInt (event, k.vel, 90);
            step.offset = narrowToFloat (getNumber (event, k.offset, 0.0));
            step.art = getInt (event, k.art, 0);
        }
    }

    // events refers to the array inside the checked value, so a CheckedLane is only used while
    // that value lives.
    struct CheckedLane
    {
        const Members entry;
        int32_t id;
        int instrument;
        const juce::Array<juce::var>& events;
        juce::String route;
    };

    /** Every check of a lane but its steps', in the order the page hears of the first fault. */
    CheckedLane checkLane (const juce::var& value, int stepCount, std::unordered_set<int64_t>& seenIds)
    {
        const auto& k = webKeys();

        if (!value.isObject())
            refuse (u8"Rueda inválida");

        const Members entry (value);

        const auto* genre = entry.find (k.genre);
        // The style name must be text with no angle brackets.
        if (genre == nullptr || !genre->isString() || genre->toString().containsAnyOf ("<>"))
            refuse (u8"Nombre de estilo inválido");

        const auto id = readLaneId (entry.find (k.id));
        if (id == 0)
            refuse (u8"Identificador de rueda inválido");
        // A false second from insert means the id was already seen earlier in the array.
        if (!seenIds.insert (id).second)
            refuse (u8"Identificador de rueda inválido o duplicado");

        const auto instText = getText (entry, k.inst);
        const auto instrument = findInstrumentId (instText);
        if (instrument < 0)
            refuse (juce::String::fromUTF8 (u8"Instrumento no reconocido: ") + instText);

        const auto* events = entry.find (k.events);
        // The count must equal stepCount exactly, whatever the message says.
        if (events == nullptr || !events->isArray() || events->getArray()->size() != stepCount)
            refuse (u8"Cada rueda debe contener 16 o 32 pasos válidos");

        // Nothing between the step count and the route can fail.
        auto route = getText (entry, k.route, "internal");
        // A lane without a route counts as "internal".
        if (route != "internal" && route != "midi" && route != "both")
            refuse (u8"Ruta de salida no reconocida");

        return {entry, (int32_t) id, instrument, *events->getArray(), std::move (route)};
    }

    void readLane (const juce::var& value, int stepCount, std::unordered_set<int64_t>& seenIds, Lane& lane,
                   const SampleLookup& lookup)
    {
        const auto& k = webKeys();
        const auto checked = checkLane (value, stepCount, seenIds);
        const auto& entry = checked.entry;

        // The default bus follows the instrument, and any text other than "master" or "drums" maps
        // to 2.
        const auto bus = getText (entry, k.audioBus, isDrumKitPiece (checked.instrument) ? "drums" : "perc");
        lane.audioBus = bus == "master" ? 0 : (bus == "drums" ? 1 : 2);

        lane.uid = checked.id;
        lane.enabled = true;
        lane.instrument = checked.instrument;
        lane.length = getInt (entry, k.nativeLength, stepCount);
        // The page's percentages become fractions: volume 80 becomes gain 0.8, and pan -50 becomes
        // -0.5.
        lane.gain = narrowToFloat (getNumber (entry, k.volume, 80.0) / 100.0);
        lane.pan = narrowToFloat (getNumber (entry, k.pan, 0.0) / 100.0);
        lane.mute = getSwitch (entry, k.mute, false);
        lane.solo = getSwitch (entry, k.solo, false);

        // "internal" routes the lane inside only, "midi" routes it to MIDI only, and "both" sets
        // both routes.
        lane.routeInternal = checked.route != "midi";
        lane.routeMidi = checked.route != "internal";

        lane.channel = getInt (entry, k.midiChannel, 10);
        lane.midiNote = getInt (entry, k.midiNote, instrumentTable[checked.instrument].defaultNote);
        lane.artNoteMap = getSwitch (entry, k.artNoteMap, false);
        lane.gate = narrowToFloat (getNumber (entry, k.gate, 95.0));

        readEq (Members (entry[k.eq]), lane);
        readCompressor (Members (entry[k.comp]), lane);

        lane.reverb = narrowToFloat (getNumber (entry, k.sendRev, 55.0) / 100.0);
        lane.delay = narrowToFloat (getNumber (entry, k.sendDelay, 35.0) / 100.0);

        // Without a lookup the lane has no sample; an id the bank lacks also gives null.
        lane.laneSample = lookup != nullptr ? lookup (getText (entry, k.sampleBankId)) : nullptr;

        readSteps (checked.events, lane);
    }

    const juce::Array<juce::var>& laneEntries (const juce::var& lanes)
    {
        const auto* entries = lanes.getArray();
        if (entries == nullptr)
            refuse (u8"El proyecto no contiene una lista de ruedas");
        // Both array refusals come before resetLanes, so a missing or oversized array leaves the
        // block unchanged.
        if (entries->size() > numLanes)
            refuse (u8"El rack admite hasta 80 ruedas");
        return *entries;
    }
} // namespace

void lanesFromWeb (const juce::var& lanes, int stepCount, Lane* block, const SampleLookup& lookup)
{
    const auto& entries = laneEntries (lanes);
    resetLanes (block);
    std::unordered_set<int64_t> seenIds;

    for (int i = 0; i < entries.size(); ++i)
        readLane (entries.getReference (i), stepCount, seenIds, block[i], lookup);
}

void checkWebLanes (const juce::var& lanes, int stepCount)
{
    const auto& entries = laneEntries (lanes);
    std::unordered_set<int64_t> seenIds;

    for (const auto& value : entries)
    {
        const auto checked = checkLane (value, stepCount, seenIds);
        // Only the step refusal of readSteps is repeated here, and no step values are read.
        for (const auto& event : checked.events)
            if (!event.isObject())
                refuse (u8"Golpe inválido");
    }
}

} // namespace tembrel
