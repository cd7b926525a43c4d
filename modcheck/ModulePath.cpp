#include "ModulePath.h"

#include <filesystem>
#include <sys/utsname.h>

namespace modcheck
{
namespace
{
    std::string machineName ()
    {
        utsname names{};

        if (uname (&names) != 0)
            return {};

        return names.machine;
    }

    std::filesystem::path bundleLibrary (const std::filesystem::path& bundle)
    {
        // The library carries the bundle's name; read it from the path as written, so "X.vst3/" and
        // "X.vst3/Contents/.." name the same bundle.
        auto normal = bundle.lexically_normal ();

        if (!normal.has_filename ())
            normal = normal.parent_path ();

        return bundle / "Contents" / (machineName () + "-linux") / (normal.stem ().string () + ".so");
    }
} // namespace

std::string libraryPathFor (const std::string& modulePath)
{
    std::filesystem::path path (modulePath);

    if (path.is_relative ())
    {
        std::error_code error;
        auto workingDirectory = std::filesystem::current_path (error);

        if (error)
            return {};

        path = workingDirectory / path;
    }

    std::error_code error;

    if (std::filesystem::is_directory (path, error))
        return bundleLibrary (path).string ();

    return path.string ();
}
} // namespace modcheck
