#pragma once

/** Loads the VST3 module named by the one argument, reads its factory and creates its instrument components,
    reporting on standard output and standard error. Returns the exit code: 0 pass, 1 failure, 2 usage error.
*/
int program_main (int argc, char* argv[]);
