// The module's entry points and its factory, which lists and creates the processor and the controller.
#include "ClassIds.h"
#include "Interfaces.h"
#include "PlainController.h"
#include "PlainProcessor.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <cstring>

namespace plain
{
namespace
{
    using namespace Steinberg;

    // Copies at most size - 1 characters and always writes the terminator, so a longer text is
    // cut: into char8[64], a 100-character text gives 63 characters and a 0 at index 63.
    template <std::size_t size> void copyText (char8 (&target)[size], const char* text)
    {
        const auto length = strnlen (text, size - 1);
        std::memcpy (target, text, length);
        target[length] = 0;
    }

    struct ClassEntry
    {
        // Refers to the identifiers in ClassIds.h, so each class entry shares those identifiers
        // rather than holding its own.
        const TUID& id;
        const char* category;
        const char* subCategories;
    };

    // The index used by getClassInfo and getClassInfo2 is the position here: 0 is the processor
    // and 1 the controller, whose subcategory text is empty.
    const ClassEntry classes[] = {
        {processorId, kVstAudioEffectClass, Vst::PlugType::kInstrument},
        {controllerId, kVstComponentControllerClass, ""},
    };
    constexpr int32 classCount = static_cast<int32> (sizeof (classes) / sizeof (classes[0]));

    class PlainFactory;
    // The one live factory. GetPluginFactory creates it when this is null, and the destructor
    // nulls it so the next call after the last release creates a new one.
    PlainFactory* factory = nullptr;

    class PlainFactory final : public Object<IPluginFactory2>
    {
    public:
        ~PlainFactory() override { factory = nullptr; }

        tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
        {
            if (info == nullptr)
                return kInvalidArgument;
            *info = {};
            copyText (info->vendor, vendor);
            info->flags = PFactoryInfo::kNoFlags;
            return kResultOk;
        }

        int32 PLUGIN_API countClasses() override { return classCount; }

        tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
        {
            // A null info or an index outside 0 to classCount - 1 returns before info is written.
            if (info == nullptr || index < 0 || index >= classCount)
                return kInvalidArgument;
            *info = {};
            std::memcpy (info->cid, classes[index].id, sizeof (TUID));
            info->cardinality = PClassInfo::kManyInstances;
            copyText (info->category, classes[index].category);
            copyText (info->name, name);
            return kResultOk;
        }

        tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
        {
            PClassInfo plain{};
            // Reuses getClassInfo, so the index check and the shared fields come from one place,
            // and any failure there is answered with kInvalidArgument.
            if (info == nullptr || getClassInfo (index, &plain) != kResultOk)
                return kInvalidArgument;
            *info = {};
            std::memcpy (info->cid, plain.cid, sizeof (TUID));
            info->cardinality = plain.cardinality;
            copyText (info->category, plain.category);
            copyText (info->name, plain.name);
            copyText (info->subCategories, classes[index].subCategories);
            copyText (info->vendor, vendor);
            copyText (info->version, version);
            copyText (info->sdkVersion, kVstVersionString);
            return kResultOk;
        }

        // Answers kNoInterface for an unknown class identifier and kInvalidArgument for a null
        // object. In both cases nothing is created.
        tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** object) override
        {
            if (object == nullptr)
                return kInvalidArgument;
            *object = nullptr;
            FUnknown* created = nullptr;
            if (FUnknownPrivate::iidEqual (cid, processorId))
                created = static_cast<Vst::IComponent*> (new PlainProcessor());
            else if (FUnknownPrivate::iidEqual (cid, controllerId))
                created = new PlainController();
            else
                return kNoInterface;
            // The creator's reference goes; what the host asked for holds the one it keeps.
            const auto found = created->queryInterface (iid, object);
            // After a successful query the count goes from 2 to 1, and the host owns that
            // reference. When the query fails, this release takes the count to zero, deleting the
            // new object, and object stays null.
            created->release();
            return found;
        }

    private:
        // One IPluginFactory2 pointer serves all three identifiers, since IPluginFactory2 derives
        // from IPluginFactory, which derives from FUnknown.
        bool lookUp (const TUID iid, void** object) override
        {
            auto* self = static_cast<IPluginFactory2*> (this);
            return offer (iid, FUnknown_iid, self, object) || offer (iid, IPluginFactory_iid, self, object) ||
                   offer (iid, IPluginFactory2_iid, self, object);
        }
    };
} // namespace
} // namespace plain

extern "C"
{
    // Nothing to set up or tear down, so both report success.
    SMTG_EXPORT_SYMBOL bool ModuleEntry (void*) { return true; }
    SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }

    SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
    {
        // Every call after the first adds a reference, so the host must release once for each call
        // before the factory deletes itself.
        if (plain::factory == nullptr)
            plain::factory = new plain::PlainFactory();
        else
            plain::factory->addRef();
        return plain::factory;
    }
}
