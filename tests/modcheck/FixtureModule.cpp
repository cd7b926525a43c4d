// A VST3 module for the checker's tests. One source builds every variant: the compile definitions choose which
// part of the module misbehaves. Every call that matters for the module's lifetime is appended as one line to
// the file named by MODCHECK_FIXTURE_LOG.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
// Appends call as one line to the file named by MODCHECK_FIXTURE_LOG and does nothing when that
// variable is unset. The file is closed after every line, so each line is flushed as soon as it is
// written.
void logCall (const std::string& call)
{
    const char* path = std::getenv ("MODCHECK_FIXTURE_LOG");

    if (path == nullptr)
        return;

    if (std::FILE* file = std::fopen (path, "a"))
    {
        std::fprintf (file, "%s\n", call.c_str ());
        std::fclose (file);
    }
}

// A null name or category fills its field to the last byte, without a terminator.
struct ClassEntry
{
    const char* name;
    const char* category;
    // When false, getClassInfo refuses this entry with kResultFalse before writing anything.
    bool infoReadable = true;
    // When false, createInstance still logs the call for this class but answers kNoInterface and
    // makes no component.
    bool creatable = true;
};

#if defined(FIXTURE_TWO_AUDIO_CLASSES)
const ClassEntry classEntries[] = {{"Fixture Effect", kVstAudioEffectClass},
                                   {"Fixture Instrument", kVstAudioEffectClass}};
#elif defined(FIXTURE_CLASS_INFO_FAILS)
// The first entry's information is refused, so only the second class can be listed and created.
const ClassEntry classEntries[] = {{"Fixture Hidden", kVstAudioEffectClass, false},
                                   {"Fixture Instrument", kVstAudioEffectClass}};
#elif defined(FIXTURE_NOT_CREATABLE)
const ClassEntry classEntries[] = {{"Fixture Instrument", kVstAudioEffectClass, true, false},
                                   {"Fixture Controller", kVstComponentControllerClass}};
#elif defined(FIXTURE_UNTERMINATED_NAMES)
// The instrument has a null name and the controller a null category, so fillName fills those
// fields with 'N' and 'C' to the last byte.
const ClassEntry classEntries[] = {{nullptr, kVstAudioEffectClass}, {"Fixture Controller", nullptr}};
#elif defined(FIXTURE_ZERO_CLASSES)
// With classCount 0, getClassInfo and createInstance return before they would index this null
// pointer.
const ClassEntry* const classEntries = nullptr;
#else
const ClassEntry classEntries[] = {{"Fixture Instrument", kVstAudioEffectClass},
                                   {"Fixture Controller", kVstComponentControllerClass}};
#endif

#if defined(FIXTURE_ZERO_CLASSES)
constexpr int32 classCount = 0;
#else
constexpr int32 classCount = static_cast<int32> (sizeof (classEntries) / sizeof (classEntries[0]));
#endif

// Builds a 16-byte class ID: the bytes of "fixture", zeros, and the entry's index in the last
// byte, so entries 0 and 1 differ only there. createInstance rebuilds each entry's ID to find the
// one asked for.
void makeClassId (int32 index, TUID cid)
{
    std::memset (cid, 0, sizeof (TUID));
    std::memcpy (cid, "fixture", 7);
    cid[15] = static_cast<char8> (index);
}

// snprintf writes at most size - 1 characters and terminates them; a null text instead sets all
// size bytes to filler, leaving the field unterminated.
template <std::size_t size> void fillName (char8 (&field)[size], const char* text, char filler)
{
    if (text == nullptr)
        std::memset (field, filler, size);
    else
        std::snprintf (field, size, "%s", text);
}

class FixtureComponent : public Vst::IComponent
{
public:
    virtual ~FixtureComponent () = default;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef () override { return ++references; }
    // Logs the count left after the release; a component starts with one reference, so a single
    // release logs "release component 0" and deletes it.
    uint32 PLUGIN_API release () override
    {
        const auto remaining = --references;
        logCall ("release component " + std::to_string (remaining));

        if (remaining == 0)
            delete this;

        return remaining;
    }

    tresult PLUGIN_API initialize (FUnknown*) override
    {
        logCall ("initialize");
        return kResultOk;
    }
    tresult PLUGIN_API terminate () override { return kResultOk; }

    tresult PLUGIN_API getControllerClassId (TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode (Vst::IoMode) override { return kNotImplemented; }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection direction) override
    {
        // Two audio output buses; 9 for any other media type or direction.
        return type == Vst::kAudio && direction == Vst::kOutput ? 2 : 9;
    }
    tresult PLUGIN_API getBusInfo (Vst::MediaType, Vst::BusDirection, int32, Vst::BusInfo&) override
    {
        return kNotImplemented;
    }
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus (Vst::MediaType, Vst::BusDirection, int32, TBool) override
    {
        return kNotImplemented;
    }
    tresult PLUGIN_API setActive (TBool) override { return kNotImplemented; }
    tresult PLUGIN_API setState (IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState (IBStream*) override { return kNotImplemented; }

private:
    uint32 references = 1;
};

// One factory instance is shared through the global factory: GetPluginFactory makes it once and
// adds a reference on each later call, and release clears the global when the count reaches zero.
class FixtureFactory : public IPluginFactory
{
public:
    virtual ~FixtureFactory () = default;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef () override { return ++references; }
    uint32 PLUGIN_API release () override;

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
#if defined(FIXTURE_FACTORY_INFO_FAILS)
        (void) info;
        return kResultFalse;
#elif defined(FIXTURE_UNTERMINATED_NAMES)
        // Every field filled to the brim, so a reader that runs past the vendor shows it.
        std::memset (static_cast<void*> (info), 'V', sizeof (PFactoryInfo));
        return kResultOk;
#else
        std::snprintf (info->vendor, sizeof (info->vendor), "%s", "Fixture Vendor");
        return kResultOk;
#endif
    }

    int32 PLUGIN_API countClasses () override { return classCount; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        // Rejects out-of-range indices and unreadable entries; for a readable one only the ID,
        // cardinality, category and name are written.
        if (index < 0 || index >= classCount || !classEntries[index].infoReadable)
            return kResultFalse;

        makeClassId (index, info->cid);
        info->cardinality = PClassInfo::kManyInstances;
        fillName (info->category, classEntries[index].category, 'C');
        fillName (info->name, classEntries[index].name, 'N');
        return kResultOk;
    }

    // Finds the class by rebuilding each entry's ID and comparing all 16 bytes; an ID that matches
    // no entry gets kInvalidArgument without a log line.
    tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
    {
        *obj = nullptr;

        for (int32 index = 0; index < classCount; ++index)
        {
            TUID classId;
            makeClassId (index, classId);

            if (std::memcmp (cid, classId, sizeof (TUID)) != 0)
                continue;

            // Logged before the interface and creatable checks, so a refused class still shows as
            // "createInstance N".
            logCall ("createInstance " + std::to_string (index));

            if (std::memcmp (interfaceId, Vst::IComponent_iid, sizeof (TUID)) != 0 || !classEntries[index].creatable)
                return kNoInterface;

#if !defined(FIXTURE_NULL_COMPONENT)
            *obj = static_cast<Vst::IComponent*> (new FixtureComponent ());
#endif
            // Built with FIXTURE_NULL_COMPONENT this returns kResultOk while *obj stays null.
            return kResultOk;
        }

        return kInvalidArgument;
    }

private:
    uint32 references = 1;
};

FixtureFactory* factory = nullptr;

// Clearing the global at zero makes the next GetPluginFactory build a new factory instead of
// handing out the deleted one.
uint32 PLUGIN_API FixtureFactory::release ()
{
    const auto remaining = --references;
    logCall ("release factory " + std::to_string (remaining));

    if (remaining == 0)
    {
        factory = nullptr;
        delete this;
    }

    return remaining;
}
} // namespace

#if !defined(FIXTURE_NO_EXPORTS)
extern "C" SMTG_EXPORT_SYMBOL bool ModuleEntry (void* libraryHandle)
{
    // Logs whether the loader passed a library handle; FIXTURE_ENTRY_FAILS then returns false.
    logCall (libraryHandle != nullptr ? "ModuleEntry" : "ModuleEntry without handle");
#if defined(FIXTURE_ENTRY_FAILS)
    return false;
#else
    return true;
#endif
}

#if !defined(FIXTURE_NO_EXIT_EXPORT)
extern "C" SMTG_EXPORT_SYMBOL bool ModuleExit ()
{
    logCall ("ModuleExit");
    return true;
}
#endif

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory ()
{
    logCall ("GetPluginFactory");
#if defined(FIXTURE_NULL_FACTORY)
    return nullptr;
#else
    // The first call makes the factory with its one reference; each later call adds one, so every
    // call is owed one release.
    if (factory == nullptr)
        factory = new FixtureFactory ();
    else
        factory->addRef ();

    return factory;
#endif
}
#endif
