#pragma once

#include <string>

namespace modcheck
{
/** The file to hand to the dynamic loader for a module path given on the command line.

    A relative path is made absolute against the working directory, so the loader opens that file and never
    searches its library paths for a bare name. A folder is taken as a VST3 bundle and resolves to the library
    inside it: X.vst3/Contents/<machine>-linux/X.so. Returns an empty string when the working directory cannot
    be read.
*/
std::string libraryPathFor (const std::string& modulePath);
} // namespace modcheck
