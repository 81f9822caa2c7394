// The C++ side of the one test-side comparison of drawings (tests/tools/drawing_compare.py, run with Debian's
// python3-ezdxf as an independent DXF reader).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qtest {

// The argument quoted for the shell.
std::string ShellQuote(const std::string& AText);
// The output (stdout and stderr together) of a shell command run as a separate process, and its exit status (-1 when
// it did not exit normally).
std::string RunProcess(const std::string& ACommand, int& AStatus);

// Whether GDAL's ogrinfo (its CAD driver) opens a DWG file without an error; AOutput gets what it printed.
bool OgrInfoOpens(const std::filesystem::path& AFile, std::string& AOutput);
// The layers GDAL's ogrinfo lists of a file, each with its feature count (its summary, -so); AOutput gets what it
// printed.
std::map<std::string, int> OgrLayerFeatures(const std::filesystem::path& AFile, std::string& AOutput);
// One JSON line per file from libredwg-web (tests/tools/dwg-readers, installed by npm ci) run in one Node process:
// {"file", "code" (libredwg's error bits), "tables", "layers", "entities", "layouts"} or {"file", "error"}. Throws
// std::runtime_error when Node or the package is missing.
std::vector<std::string> LibreDwgWebCheck(const std::vector<std::filesystem::path>& AFiles);
// Of one such JSON line: the number after "AKey": (-1 when absent), the text after "AKey": ("" when absent), the
// number of texts of the array after "AKey": (-1 when absent), those texts sorted (texts without quotes or escapes
// inside), and the entities per type ("types").
long LibreDwgWebNumber(const std::string& ALine, const std::string& AKey);
std::string LibreDwgWebField(const std::string& ALine, const std::string& AKey);
long LibreDwgWebCount(const std::string& ALine, const std::string& AKey);
std::vector<std::string> LibreDwgWebTexts(const std::string& ALine, const std::string& AKey);
std::map<std::string, long> LibreDwgWebTypes(const std::string& ALine);

// The output of drawing_compare.py with the arguments; throws std::runtime_error when it cannot run or fails. The
// views of one sample drawing (summary, counts, tables, handles) come from one load of it per process.
std::string RunDrawingCompare(const std::vector<std::string>& AArguments);

// What python3-ezdxf's strict read and audit find wrong with DXF files we wrote (drawing_compare.py audit, the one form
// of that check), the files shared out to AWorkers processes side by side: a line per finding, the file first; AStatus
// 0 when every file passes (and none was given), else 1.
std::string StrictAuditFiles(const std::vector<std::filesystem::path>& AFiles, unsigned AWorkers, int& AStatus);

// Handle and kind of every entity of every block and layout of a DXF file (block begin and end, entities, polyline
// vertices, attributes and their SEQEND), as python3-ezdxf reads them.
std::vector<std::pair<uint64_t, std::string>> DXFEntityHandles(const std::filesystem::path& AFile);

// The table entries and header values of a DXF file as python3-ezdxf reads them: one line per entry, its fields
// (kind, name, ...) as the "tables" subcommand of drawing_compare.py writes them.
std::vector<std::vector<std::string>> DXFTableLines(const std::filesystem::path& AFile);

}  // namespace qtest
