#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
/** Member names of the page's documents and of command data, made once: building an Identifier
    looks its text up in JUCE's global string pool. */
struct WebKeys
{
    // Web project document
    juce::Identifier app{"app"}, version{"version"}, language{"language"}, theme{"theme"}, bpm{"bpm"},
        stepCount{"stepCount"}, lanes{"lanes"}, scenes{"scenes"}, currentSceneId{"currentSceneId"},
        songName{"songName"}, editor{"editor"}, magnetMode{"magnetMode"}, mastering{"mastering"}, trim{"trim"},
        mode{"mode"}, midiOnly{"midiOnly"}, liteMode{"liteMode"}, native{"native"}, hostSync{"hostSync"}, dry{"dry"},
        reverb{"reverb"}, delay{"delay"}, depth{"depth"};

    // Lane, step, EQ, compressor
    juce::Identifier id{"id"}, inst{"inst"}, genre{"genre"}, nativeLength{"nativeLength"}, volume{"volume"}, pan{"pan"},
        mute{"mute"}, solo{"solo"}, route{"route"}, midiChannel{"midiChannel"}, midiNote{"midiNote"},
        artNoteMap{"artNoteMap"}, gate{"gate"}, audioBus{"audioBus"}, sendRev{"sendRev"}, sendDelay{"sendDelay"},
        events{"events"}, sampleBankId{"sampleBankId"}, sampleName{"sampleName"}, on{"on"}, vel{"vel"},
        offset{"offset"}, art{"art"}, eq{"eq"}, comp{"comp"}, enabled{"enabled"}, low{"low"}, mid{"mid"},
        midFreq{"midFreq"}, high{"high"}, threshold{"threshold"}, ratio{"ratio"}, attack{"attack"}, release{"release"},
        makeup{"makeup"};

    // Scene and stamp
    juce::Identifier name{"name"}, stamp{"stamp"};

    // Sample records and bank replies
    juce::Identifier assetId{"assetId"}, base64{"base64"}, targetInst{"targetInst"}, listed{"listed"}, size{"size"},
        created{"created"}, duration{"duration"};
    /** A record's audio file as bytes (a tembrel::SharedBytes object) rather than base64 text; never in JSON, only from
       the request-body channel. */
    juce::Identifier file{"file"};

    // Command data and replies
    juce::Identifier project{"project"}, standalone{"standalone"}, protocol{"protocol"}, epoch{"epoch"}, stale{"stale"},
        playing{"playing"}, awaitingHost{"awaitingHost"}, laneId{"laneId"}, velocity{"velocity"}, sceneId{"sceneId"},
        quant{"quant"}, queued{"queued"}, atPpq{"atPpq"}, outputs{"outputs"}, physicalPorts{"physicalPorts"},
        step{"step"}, ppq{"ppq"}, peak{"peak"}, queueApplied{"queueApplied"}, known{"known"}, blocks{"blocks"},
        notice{"notice"}, serial{"serial"}, text{"text"}, host{"host"};
};

const WebKeys& webKeys();

} // namespace tembrel
