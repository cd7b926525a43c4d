// The instrument's component: a stereo sine voice, one event input and one event output bus. While the host plays
// it starts a note on every beat and sends it out, as the control synthesiser does; notes from its input play too
// and are passed on.
#pragma once

#include "Interfaces.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

namespace Steinberg::Vst
{
struct Event;
} // namespace Steinberg::Vst

namespace plain
{
class PlainProcessor final : public Object<Steinberg::Vst::IComponent, Steinberg::Vst::IAudioProcessor>
{
public:
    using tresult = Steinberg::tresult;
    using int32 = Steinberg::int32;
    using uint32 = Steinberg::uint32;
    using TBool = Steinberg::TBool;

    // IPluginBase
    tresult PLUGIN_API initialize (FUnknown*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API terminate() override { return Steinberg::kResultOk; }

    // IComponent
    tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
    tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode) override { return Steinberg::kNotImplemented; }
    int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction) override;
    tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction, int32 index,
                                   Steinberg::Vst::BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo&, Steinberg::Vst::RoutingInfo&) override
    {
        return Steinberg::kNotImplemented;
    }
    tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction, int32 index,
                                    TBool state) override;
    tresult PLUGIN_API setActive (TBool) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API getState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, int32 inputCount,
                                           Steinberg::Vst::SpeakerArrangement* outputs, int32 outputCount) override;
    tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection direction, int32 index,
                                          Steinberg::Vst::SpeakerArrangement& arrangement) override;
    tresult PLUGIN_API canProcessSampleSize (int32 size) override;
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing (TBool) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override { return 0; }

private:
    bool lookUp (const Steinberg::TUID iid, void** object) override;

    // The sample of the block on which the next beat starts, or -1 when none does (or the host is stopped).
    int32 beatInBlock (const Steinberg::Vst::ProcessData& data) const;
    void play (const Steinberg::Vst::Event& event);
    void render (Steinberg::Vst::ProcessData& data, int32 from, int32 to);

    double sampleRate = 44100.0;
    double phase = 0.0, step = 0.0, level = 0.0;
    Steinberg::int16 note = -1;
    bool eventInputActive = false, eventOutputActive = false;
};
} // namespace plain
