// Parse time of JSON text by shape: the same count of numbers flat in one array, spread over a
// nest of arrays, and spread over a nest of objects (each level a member list of its own numbers
// and the next level). The plug-in parses every bank file it finds when it starts, so parse time
// must follow the size of the text, whatever its depth.

#include "framework/core/JSON.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Vantor;

namespace
{
    enum Shape { flat, nestedArrays, nestedObjects };

    std::string makeText (Shape shape, int numbers, int depth)
    {
        std::string text;
        const int perLevel = numbers / depth;
        int written = 0;

        auto putNumbers = [&] (int count)
        {
            for (int i = 0; i < count; ++i, ++written)
            {
                if (i > 0)
                    text += ',';

                text += std::to_string (written % 1000);
                text += ".25";
            }
        };

        switch (shape)
        {
            case flat:
                text += "[";
                putNumbers (numbers);
                text += "]";
                break;

            case nestedArrays:
                for (int level = 0; level < depth; ++level)
                {
                    text += "[";
                    putNumbers (perLevel);
                    text += level + 1 < depth ? "," : "";
                }

                text += std::string (size_t (depth), ']');
                break;

            case nestedObjects:
                for (int level = 0; level < depth; ++level)
                {
                    text += "{\"values\":[";
                    putNumbers (perLevel);
                    text += level + 1 < depth ? "],\"next\":" : "]";
                }

                text += std::string (size_t (depth), '}');
                break;
        }

        return text;
    }

    void BM_JSONParse (benchmark::State& state)
    {
        const auto shape = Shape (state.range (0));
        const int numbers = int (state.range (1));
        const String text (makeText (shape, numbers, shape == flat ? 1 : 500).c_str());

        for (auto _ : state)
        {
            Variant value;
            const Result result = JSON::parse (text, value);
            benchmark::DoNotOptimize (result.ok);
        }

        state.SetBytesProcessed (int64_t (state.iterations()) * int64_t (text.getNumBytes()));
        state.SetLabel (shape == flat ? "flat" : shape == nestedArrays ? "500 nested arrays" : "500 nested objects");
    }
}

BENCHMARK (BM_JSONParse)
    ->ArgsProduct ({ { flat, nestedArrays, nestedObjects }, { 200000, 2000000 } })
    ->Unit (benchmark::kMillisecond);
