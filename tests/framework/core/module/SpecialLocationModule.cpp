// A shared module that links the framework as a plug-in does, so a test can ask for special
// locations from inside a library loaded into a host process (the test executable).

#include "framework/core/File.h"

#include <string>

extern "C" __attribute__ ((visibility ("default"))) const char* vantorModuleSpecialLocation (int code)
{
    static std::string path;
    path = Vantor::File::getSpecialLocation (code).getFullPathName().toByteString();
    return path.c_str();
}
