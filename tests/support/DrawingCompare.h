// The C++ side of the one test-side comparison of drawings (tests/tools/drawing_compare.py, run with Debian's
// python3-ezdxf as an independent DXF reader).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qtest {

// The output of drawing_compare.py with the arguments; throws std::runtime_error when it cannot run or fails.
std::string RunDrawingCompare(const std::vector<std::string>& AArguments);

// Handle and kind of every entity of every block and layout of a DXF file (block begin and end, entities, polyline
// vertices, attributes and their SEQEND), as python3-ezdxf reads them.
std::vector<std::pair<uint64_t, std::string>> DXFEntityHandles(const std::filesystem::path& AFile);

// The table entries and header values of a DXF file as python3-ezdxf reads them: one line per entry, its fields
// (kind, name, ...) as the "tables" subcommand of drawing_compare.py writes them.
std::vector<std::vector<std::string>> DXFTableLines(const std::filesystem::path& AFile);

}  // namespace qtest
