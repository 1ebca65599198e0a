// Builds the factory banks the plug-in installs from the committed program table and writes them
// as one C++ source file of byte arrays (and, on request, as the .bank files themselves).
//
//   vantor_factory_bank_generator <programs table> <output .cpp> [<folder for the .bank texts>]
//
// Each bank is assembled as a Variant in the bank file's member order and written with the
// framework's JSON writer, so the texts are exactly what the plug-in's own writer would give for
// those trees: one line, six-decimal numbers, zero as 0. The output depends on the table alone:
// two runs give the same bytes.

#include "framework/core/JSON.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"
#include "plugin/processor/HostParameterTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using Vantor::NamedVariant;
using Vantor::String;
using Vantor::Variant;

namespace
{
    struct ProgramEntry
    {
        std::string name;
        std::vector<double> values;                // numFactoryBankParameters of them
        std::vector<bool> given;
        std::string irPathA, irPathB;
        int lockA = -1, lockB = -1;                // -1 until the table says
        int line = 0;
    };

    struct BankEntry
    {
        std::string name;
        std::vector<ProgramEntry> programs;
        int line = 0;
    };

    struct Table
    {
        std::string applicationName, applicationVendor, applicationVersion;
        std::vector<BankEntry> banks;
    };

    [[noreturn]] void fail (const std::string& where, const std::string& message)
    {
        std::cerr << where << ": error: " << message << std::endl;
        std::exit (1);
    }

    std::string trim (const std::string& text)
    {
        const auto first = text.find_first_not_of (" \t\r");

        if (first == std::string::npos)
            return {};

        const auto last = text.find_last_not_of (" \t\r");
        return text.substr (first, last - first + 1);
    }

    std::vector<std::string> splitAssignments (const std::string& text)
    {
        std::vector<std::string> parts;
        std::stringstream stream (text);

        for (std::string part; std::getline (stream, part, ';');)
            if (! trim (part).empty())
                parts.push_back (trim (part));

        return parts;
    }

    double parseValue (const std::string& text, const std::string& where)
    {
        // The table is written with '.' decimals; strtod follows the "C" locale of this tool.
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod (text.c_str(), &end);

        if (text.empty() || end != text.c_str() + text.size() || errno != 0)
            fail (where, "not a number: '" + text + "'");

        if (! (value >= 0.0 && value <= 1.0))
            fail (where, "a normalised value lies in 0 to 1: '" + text + "'");

        return value;
    }

    int parseBool (const std::string& text, const std::string& where)
    {
        if (text == "true")  return 1;
        if (text == "false") return 0;
        fail (where, "expected true or false: '" + text + "'");
    }

    void assign (ProgramEntry& program, const std::string& key, const std::string& value, const std::string& where)
    {
        if (key == "@IRPathA")              { program.irPathA = value; return; }
        if (key == "@IRPathB")              { program.irPathB = value; return; }
        if (key == "@AmpCabinetALocked")    { program.lockA = parseBool (value, where); return; }
        if (key == "@AmpCabinetBLocked")    { program.lockB = parseBool (value, where); return; }

        if (! key.empty() && key[0] == '@')
            fail (where, "unknown metadata entry '" + key.substr (1) + "'");

        const int index = Vantor::indexOfHostParameter (key);

        if (index < 0)
            fail (where, "no host parameter is named '" + key + "'");

        if (index >= Vantor::numFactoryBankParameters)
            fail (where, "'" + key + "' is not stored by the factory banks");

        if (program.given[(size_t) index])
            fail (where, "'" + key + "' given twice");

        program.values[(size_t) index] = parseValue (value, where);
        program.given[(size_t) index] = true;
    }

    bool equalIgnoringCase (const std::string& a, const std::string& b)
    {
        return String (a.c_str()).equalsIgnoreCase (String (b.c_str()));
    }

    Table readTable (const std::string& path, const std::string& displayName)
    {
        std::ifstream in (path, std::ios::binary);

        if (! in)
            fail (displayName, "cannot open the table");

        Table table;
        int lineNumber = 0;

        for (std::string raw; std::getline (in, raw);)
        {
            ++lineNumber;
            const std::string where = displayName + ":" + std::to_string (lineNumber);
            const std::string line = trim (raw);

            if (line.empty() || line[0] == '#')
                continue;

            const auto space = line.find (' ');
            const std::string word = line.substr (0, space);
            const std::string rest = space == std::string::npos ? std::string() : trim (line.substr (space + 1));

            if (word == "application")
            {
                const auto equals = rest.find ('=');

                if (equals == std::string::npos)
                    fail (where, "expected application <member> = <text>");

                const std::string member = trim (rest.substr (0, equals));
                const std::string value = trim (rest.substr (equals + 1));

                if (member == "name")          table.applicationName = value;
                else if (member == "vendor")   table.applicationVendor = value;
                else if (member == "version")  table.applicationVersion = value;
                else fail (where, "unknown application member '" + member + "'");
            }
            else if (word == "bank")
            {
                if (rest.empty() || rest.find_first_of ("/\\") != std::string::npos || rest == "." || rest == "..")
                    fail (where, "a bank name is a plain file name");

                for (const BankEntry& bank : table.banks)
                    if (equalIgnoringCase (bank.name, rest))
                        fail (where, "bank '" + rest + "' given twice");

                table.banks.push_back ({ rest, {}, lineNumber });
            }
            else if (word == "program")
            {
                if (table.banks.empty())
                    fail (where, "a program before the first bank");

                if (rest.empty())
                    fail (where, "a program needs a name");

                BankEntry& bank = table.banks.back();

                for (const ProgramEntry& program : bank.programs)
                    if (equalIgnoringCase (program.name, rest))
                        fail (where, "program '" + rest + "' given twice in bank '" + bank.name + "'");

                ProgramEntry program;
                program.name = rest;
                program.line = lineNumber;
                program.values.resize ((size_t) Vantor::numFactoryBankParameters);
                program.given.assign ((size_t) Vantor::numFactoryBankParameters, false);

                for (int i = 0; i < Vantor::numFactoryBankParameters; ++i)
                    program.values[(size_t) i] = Vantor::hostParameters[(size_t) i].defaultValue;

                bank.programs.push_back (std::move (program));
            }
            else
            {
                if (table.banks.empty() || table.banks.back().programs.empty())
                    fail (where, "values before the first program");

                for (const std::string& assignment : splitAssignments (line))
                {
                    const auto equals = assignment.find ('=');

                    if (equals == std::string::npos)
                        fail (where, "expected <name> = <value>: '" + assignment + "'");

                    assign (table.banks.back().programs.back(), trim (assignment.substr (0, equals)),
                            trim (assignment.substr (equals + 1)), where);
                }
            }
        }

        if (table.applicationName.empty() || table.applicationVendor.empty() || table.applicationVersion.empty())
            fail (displayName, "the application name, vendor and version are required");

        if (table.banks.empty())
            fail (displayName, "no bank");

        for (const BankEntry& bank : table.banks)
        {
            if (bank.programs.empty())
                fail (displayName + ":" + std::to_string (bank.line), "bank '" + bank.name + "' has no program");

            for (const ProgramEntry& program : bank.programs)
                if (program.lockA < 0 || program.lockB < 0)
                    fail (displayName + ":" + std::to_string (program.line),
                          "program '" + program.name + "' needs @AmpCabinetALocked and @AmpCabinetBLocked");
        }

        return table;
    }

    Variant object()
    {
        return Variant (Variant::Type::Object);
    }

    void set (Variant& target, const char* name, const Variant& value)
    {
        target.getObjectReference().setValue (name, value);
    }

    Variant text (const std::string& s)
    {
        return Variant (String (s.c_str(), 0, (Vantor::int64) s.size()));
    }

    /** The bank form, member by member in the order of a factory file. The programs carry no
        "Copyable" and no "Version" (version 0: every one is brought up to date when loaded), the
        bank no "Version" and no "Metadata". */
    Variant makeBank (const Table& table, const BankEntry& bank)
    {
        Variant root = object();
        set (root, "Name", text (bank.name));

        Variant application = object();
        set (application, "Name", text (table.applicationName));
        set (application, "Vendor", text (table.applicationVendor));
        set (application, "Version", text (table.applicationVersion));
        set (root, "Application", application);

        Variant bankAttributes = object();
        set (bankAttributes, "Read Only", Variant (true));
        set (root, "Attributes", bankAttributes);

        Variant programs (Variant::Type::Array);

        for (const ProgramEntry& entry : bank.programs)
        {
            Variant program = object();
            set (program, "Model", Variant());
            set (program, "Name", text (entry.name));

            Variant attributes = object();
            set (attributes, "Read Only", Variant (true));
            set (attributes, "Bank", text (bank.name));
            set (program, "Attributes", attributes);

            Variant parameters (Variant::Type::Array);

            for (int i = 0; i < Vantor::numFactoryBankParameters; ++i)
            {
                Variant element = object();
                set (element, Vantor::hostParameters[(size_t) i].name, Variant (entry.values[(size_t) i]));
                parameters.getArrayReference().add (element);
            }

            set (program, "Parameters", parameters);

            Variant metadata = object();
            set (metadata, "IRPathA", text (entry.irPathA));
            set (metadata, "IRPathB", text (entry.irPathB));
            set (metadata, "AmpCabinetALocked", Variant (entry.lockA == 1));
            set (metadata, "AmpCabinetBLocked", Variant (entry.lockB == 1));
            set (program, "Metadata", metadata);

            programs.getArrayReference().add (program);
        }

        set (root, "Programs", programs);
        set (root, "Default Program", Variant (0));
        return root;
    }

    std::string cppStringLiteral (const std::string& s)
    {
        std::string out = "\"";

        for (const unsigned char c : s)
        {
            if (c == '"' || c == '\\')
            {
                out += '\\';
                out += (char) c;
            }
            else if (c < 0x20 || c >= 0x7f)
            {
                char escaped[8];
                std::snprintf (escaped, sizeof escaped, "\\%03o", c);
                out += escaped;
            }
            else
            {
                out += (char) c;
            }
        }

        return out + "\"";
    }

    std::string baseName (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    void writeFile (const std::string& path, const std::string& content)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (content.data(), (std::streamsize) content.size());
        out.close();

        if (! out)
            fail (path, "cannot write");
    }
}

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: " << argv[0] << " <programs table> <output .cpp> [<folder for the .bank texts>]" << std::endl;
        return 2;
    }

    const std::string tablePath = argv[1];
    const std::string tableName = "tools/factory-banks/" + baseName (tablePath);
    const Table table = readTable (tablePath, tableName);

    std::ostringstream source;
    source << "// Generated by vantor_factory_bank_generator (tools/factory-banks/FactoryBankGenerator.cpp)\n"
              "// from " << tableName << ". Do not edit: change the table and rebuild, which\n"
              "// runs the generator again, or run it by hand:\n"
              "//   vantor_factory_bank_generator " << tableName << " FactoryBankTexts.cpp\n\n"
              "#include \"plugin/processor/FactoryBanks.h\"\n\n"
              "namespace Vantor::FactoryBankData\n{\n";

    std::vector<std::string> texts;

    for (size_t b = 0; b < table.banks.size(); ++b)
    {
        const std::string bankText = Vantor::JSON::toString (makeBank (table, table.banks[b])).toByteString();
        texts.push_back (bankText);

        source << "    static const unsigned char bank" << b << "[] =\n    {";

        for (size_t i = 0; i < bankText.size(); ++i)
        {
            if (i % 20 == 0)
                source << "\n        ";

            source << (int) (unsigned char) bankText[i] << (i + 1 < bankText.size() ? "," : "");
        }

        source << "\n    };\n\n";
    }

    source << "    extern const FactoryBank banks[] =\n    {\n";

    for (size_t b = 0; b < table.banks.size(); ++b)
    {
        const std::string& name = table.banks[b].name;
        source << "        { " << cppStringLiteral (name + ".bank") << ", " << cppStringLiteral (name)
               << ", bank" << b << ", (int64) sizeof (bank" << b << ") },\n";
    }

    source << "    };\n\n    extern const int numBanks = " << table.banks.size() << ";\n}\n";

    writeFile (argv[2], source.str());

    if (argc == 4)
        for (size_t b = 0; b < table.banks.size(); ++b)
            writeFile (std::string (argv[3]) + "/" + table.banks[b].name + ".bank", texts[b]);

    return 0;
}
