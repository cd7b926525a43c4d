#include "ModuleCheck.h"
#include "ModulePath.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace
{
using Steinberg::IPluginFactory;

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*) ();
using GetPluginFactoryFunction = IPluginFactory*(PLUGIN_API*) ();

// Each line leaves at once, so what was reported survives a module that crashes afterwards.
__attribute__ ((format (printf, 1, 2))) void printLine (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    std::vprintf (format, args);
    va_end (args);
    std::fflush (stdout);
}

// Name fields are fixed-size arrays a module need not terminate.
template <std::size_t size> int boundedLength (const Steinberg::char8 (&field)[size])
{
    return static_cast<int> (strnlen (field, size));
}

template <std::size_t size> bool fieldEquals (const Steinberg::char8 (&field)[size], const char* text)
{
    const auto length = std::strlen (text);
    return strnlen (field, size) == length && std::memcmp (field, text, length) == 0;
}

// Lists one class; for an audio module class, creates its component and reports its audio outputs.
// Returns true when a component was created.
bool checkClass (IPluginFactory& factory, Steinberg::int32 index)
{
    Steinberg::PClassInfo info{};

    if (factory.getClassInfo (index, &info) != Steinberg::kResultOk)
        return false;

    printLine ("Class: %.*s / %.*s\n", boundedLength (info.name), info.name, boundedLength (info.category),
               info.category);

    if (!fieldEquals (info.category, kVstAudioEffectClass))
        return false;

    void* object = nullptr;

    if (factory.createInstance (info.cid, Steinberg::Vst::IComponent_iid, &object) != Steinberg::kResultOk ||
        object == nullptr)
        return false;

    // The bus count is asked of the component as created, before any initialisation.
    auto* component = static_cast<Steinberg::Vst::IComponent*> (object);
    printLine ("Component created, audio output buses: %d\n",
               component->getBusCount (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput));
    component->release ();
    return true;
}

// Reads the factory and visits every class, then releases the factory.
// Returns true when at least one component was created.
bool checkFactory (IPluginFactory* factory)
{
    if (factory == nullptr)
        return false;

    const auto classCount = factory->countClasses ();
    Steinberg::PFactoryInfo factoryInfo{};

    if (factory->getFactoryInfo (&factoryInfo) != Steinberg::kResultOk || classCount < 1)
    {
        factory->release ();
        return false;
    }

    printLine ("Factory: %.*s, classes: %d\n", boundedLength (factoryInfo.vendor), factoryInfo.vendor, classCount);

    bool componentCreated = false;

    for (Steinberg::int32 index = 0; index < classCount; ++index)
        componentCreated = checkClass (*factory, index) || componentCreated;

    factory->release ();
    return componentCreated;
}
} // namespace

int program_main (int argc, char* argv[])
{
    if (argc != 2 || argv[1][0] == '\0')
    {
        std::fputs ("Usage: modcheck path-to-module.vst3\n", stderr);
        return 2;
    }

    const auto libraryPath = modcheck::libraryPathFor (argv[1]);

    if (libraryPath.empty ())
    {
        std::fputs ("FAIL: dlopen, the working directory cannot be read\n", stderr);
        return 1;
    }

    void* library = dlopen (libraryPath.c_str (), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        const char* reason = dlerror ();
        std::fprintf (stderr, "FAIL: dlopen, %s\n", reason != nullptr ? reason : "unknown error");
        return 1;
    }

    auto* moduleEntry = reinterpret_cast<ModuleEntryFunction> (dlsym (library, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<ModuleExitFunction> (dlsym (library, "ModuleExit"));
    auto* getPluginFactory = reinterpret_cast<GetPluginFactoryFunction> (dlsym (library, "GetPluginFactory"));

    // The entry runs only when its exit can be called too.
    if (moduleEntry == nullptr || moduleExit == nullptr || getPluginFactory == nullptr || !moduleEntry (library))
    {
        std::fputs ("FAIL: VST3 exports or ModuleEntry\n", stderr);
        dlclose (library);
        return 1;
    }

    const bool componentCreated = checkFactory (getPluginFactory ());
    moduleExit ();
    dlclose (library);

    if (!componentCreated)
    {
        std::fputs ("FAIL: VST3 factory/component\n", stderr);
        return 1;
    }

    printLine ("PASS: Linux shared library load, factory and instrument component. This does not validate WebView2, "
               "audio hardware or FL Studio.\n");
    return 0;
}
