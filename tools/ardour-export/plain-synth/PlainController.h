// The instrument's edit controller: no parameters and no editor.
#pragma once

#include "Interfaces.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace plain
{
// Built on Object, so it starts with its creator's single reference and deletes itself when
// release takes the count to zero.
class PlainController final : public Object<Steinberg::Vst::IEditController>
{
public:
    using tresult = Steinberg::tresult;
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    // IPluginBase
    tresult PLUGIN_API initialize (FUnknown*) override { return Steinberg::kResultOk; }
    // Releases the component handler, as the destructor also does.
    tresult PLUGIN_API terminate() override;

    // IEditController
    tresult PLUGIN_API setComponentState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API getState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    // With no parameters, getParameterInfo and the string conversions below refuse every request
    // with kInvalidArgument.
    Steinberg::int32 PLUGIN_API getParameterCount() override { return 0; }
    tresult PLUGIN_API getParameterInfo (Steinberg::int32, Steinberg::Vst::ParameterInfo&) override
    {
        return Steinberg::kInvalidArgument;
    }
    tresult PLUGIN_API getParamStringByValue (ParamID, ParamValue, Steinberg::Vst::String128) override
    {
        return Steinberg::kInvalidArgument;
    }
    tresult PLUGIN_API getParamValueByString (ParamID, Steinberg::Vst::TChar*, ParamValue&) override
    {
        return Steinberg::kInvalidArgument;
    }
    // Both conversions return the value unchanged, since there is no parameter whose range could
    // differ.
    ParamValue PLUGIN_API normalizedParamToPlain (ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API plainParamToNormalized (ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API getParamNormalized (ParamID) override { return 0.0; }
    // Refused like the lookups above, so getParamNormalized keeps answering 0.0.
    tresult PLUGIN_API setParamNormalized (ParamID, ParamValue) override { return Steinberg::kInvalidArgument; }
    tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString) override { return nullptr; }

private:
    // Private, so nothing outside deletes a controller; release ends it.
    ~PlainController() override;
    bool lookUp (const Steinberg::TUID iid, void** object) override;

    // Holds one reference on the host's handler while it is set, and is nullptr when none is.
    Steinberg::Vst::IComponentHandler* handler = nullptr;
};
} // namespace plain
