#pragma once

#include "framework/core/String.h"

#include <fstream>
#include <sstream>
#include <string>

namespace Vantor::Testing
{
    /** A String's bytes for comparisons and messages; the null String reads "(null)". */
    inline std::string text (const String& s)
    {
        return s.isNull() ? std::string ("(null)") : s.toByteString();
    }

    /** A String holding exactly these bytes, zeros and malformed UTF-8 included. */
    inline String bytes (const std::string& s)
    {
        return String (s.c_str(), 0, static_cast<int64> (s.size()));
    }

    inline void writeBytes (const std::string& path, const std::string& content)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out << content;
    }

    inline std::string readBytes (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
}
