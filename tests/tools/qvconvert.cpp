// qvconvert IN OUT [--version AC10xx ...]: a test tool (never installed). Loads a file of any format the library
// reads (found through the picture registry by its extension: DWG, DXF, HP-GL/2 and PCL plot files, CGM, SVG and
// SVGZ, DWF, W2D, STL) and writes the drawing as DXF of the version asked (AC1015 by default); an OUT ending in ".dwg" is
// written as an R2000 DWG file (the version options are then ignored). With several --version
// options the drawing is loaded once and written once per version, to OUT with "_AC10xx" put before its extension;
// a failed version is reported and the others are still written. The exit status is 0 only after every write was
// complete; otherwise the reasons go to standard error and the status is 1 (2 for a wrong command line, 3 when the
// reader refused the input). A file that loaded with warnings (the reader left out what it could not read) and was
// written whole, or whose target could not hold all of it (the writer says what it left out), has the status 4, its
// warnings ("warning: ...", a writer's with the version first) as its reasons.
//
// qvconvert --list LIST [--version AC10xx ...] converts every pair "IN<tab>OUT" of the file LIST in one process (a
// sanitized process costs more to start and end than most conversions take). Standard output gets "begin<tab>IN"
// before each file and "end<tab>STATUS<tab>IN<tab>REASONS" after it, STATUS as above and REASONS on one line; a file
// with a begin and no end stopped the process. The exit status is 0 once every file was tried.
//
// An OUT of "-" only reads the file: the status is 0, or 4 with the reader's warnings as the reasons (3 when it
// refused the file). The corpus tests read back what the converter wrote so. An OUT ending in ".handles" only reads
// the file too, and writes there the handles the file gave the loaded drawing's records (hexadecimal, one a line): the
// damage checks tell by them the records a reader or writer made (what an entity is drawn as) from the file's own.
//
// An input that is not a regular file (a FIFO, a device) is refused at once (status 3, "It is not a regular file").
// A converter stopped by a signal while writing removes the temporary file of its target before it ends.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolDrawing.h"
#include "document/DXFConv.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/CADtoDXF.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "platform/TempFile.h"
#include "text/DXFConvText.h"

namespace {

int Usage()
{
  std::fprintf(stderr, "usage: qvconvert IN OUT|--list LIST [--version AC1004..AC1027 ...]\n");
  return 2;
}

bool VersionByName(const std::string& AName, TkvDWGVersion& AVersion)
{
  for (int v = acR09; v <= acR2013; ++v)
    if (UnicodeToUtf8(DWGVersionString(static_cast<TkvDWGVersion>(v))) == AName) {
      AVersion = static_cast<TkvDWGVersion>(v);
      return true;
    }
  return false;
}

using TVersions = std::vector<std::pair<TkvDWGVersion, std::string>>;

// Loads AIn and writes it to AOut (see above); answers the exit status, the reasons added to AReasons, one a line.
int Convert(const std::filesystem::path& in, const std::filesystem::path& out, const TVersions& versions,
            std::string& AReasons)
{
  const auto reason = [&](const std::string& AText) { AReasons += in.string() + ": " + AText + "\n"; };
  try {
    std::string missing;
    TObjectPtr<TkvCADImage> picture = qvtool::DrawingPictureFor(in, missing);
    if (!picture) {
      reason(missing);
      return 1;
    }
    try {
      picture->LoadFromFile(Utf8ToUnicode(in.string()));
    } catch (const std::exception& e) {
      reason(e.what());
      return 3;
    }
    const auto warn = [&](const std::vector<UnicodeString>& AWarnings, const std::string& APrefix) {
      for (const UnicodeString& warning : AWarnings) reason("warning: " + APrefix + UnicodeToUtf8(warning));
      return AWarnings.empty() ? 0 : 4;
    };
    const int whole = warn(picture->LoadWarnings(), "");
    if (out == "-") return whole;
    if (out.extension() == ".handles") {
      std::FILE* list = std::fopen(out.string().c_str(), "w");
      if (!list) {
        reason("cannot be written: " + out.string());
        return 1;
      }
      TkvMapEntities* map = picture->GetConverter() ? picture->GetConverter()->MapEntities() : nullptr;
      if (map)
        for (const uint64_t handle : map->FileHandles())
          std::fprintf(list, "%llX\n", static_cast<unsigned long long>(handle));
      std::fclose(list);
      return whole;
    }
    if (out.extension() == ".dwg" || out.extension() == ".DWG") {
      try {
        TkvCADtoDWG writer(picture.get());
        writer.SaveToFile(out);
        return std::max(whole, warn(writer.Warnings(), "AC1015: "));
      } catch (const std::exception& e) {
        reason(std::string("AC1015: ") + e.what());
        return 1;
      }
    }
    int status = whole;
    for (const auto& [version, name] : versions) {
      std::filesystem::path target = out;
      if (versions.size() > 1)
        target = out.parent_path() / (out.stem().string() + "_" + name + out.extension().string());
      try {
        TkvCADtoDXF writer(picture.get());
        writer.SetVersion(version);
        writer.SaveToFile(target);
        if (status != 1) status = std::max(status, warn(writer.Warnings(), name + ": "));
      } catch (const std::exception& e) {
        reason(name + ": " + e.what());
        status = 1;
      }
    }
    return status;
  } catch (const std::exception& e) {
    reason(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3 || argc % 2 == 0) return Usage();
  TVersions versions;
  for (int i = 3; i < argc; i += 2) {
    TkvDWGVersion version = acR2000;
    if (std::strcmp(argv[i], "--version") != 0 || !VersionByName(argv[i + 1], version)) return Usage();
    versions.emplace_back(version, argv[i + 1]);
  }
  if (versions.empty()) versions.emplace_back(acR2000, "AC1015");
  // A converter stopped by SIGTERM, SIGINT or SIGHUP while it writes leaves no temporary file beside its target.
  plat::RemoveTempFilesOnSignal();
  qvtool::StartLibrary();
  if (std::strcmp(argv[1], "--list") != 0) {
    std::string reasons;
    const int status = Convert(argv[1], argv[2], versions, reasons);
    std::fputs(reasons.c_str(), stderr);
    return status;
  }
  return qvtool::RunList(argv[2], [&versions](const std::string& AIn, const std::string& AOut, std::string& AReasons) {
    return Convert(AIn, AOut, versions, AReasons);
  });
}
