// qvconvert IN OUT [--version AC10xx ...]: a test tool (never installed). Loads any drawing whose extension the
// picture registry knows and writes it as DXF of the version asked (AC1015 by default); an OUT ending in ".dwg" is
// written as an R2000 DWG file (the version options are then ignored). With several --version
// options the drawing is loaded once and written once per version, to OUT with "_AC10xx" put before its extension;
// a failed version is reported and the others are still written. The exit status is 0 only after every write was
// complete; otherwise the reasons go to standard error and the status is 1 (2 for a wrong command line, 3 when the
// reader refused the input).
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvHatch.h"
#include "formats/FormatReaders.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "picture/PictureModule.h"
#include "text/DXFConvText.h"

namespace {

int Usage()
{
  std::fprintf(stderr, "usage: qvconvert IN OUT [--version AC1004..AC1027 ...]\n");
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

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3 || argc % 2 == 0) return Usage();
  std::vector<std::pair<TkvDWGVersion, std::string>> versions;
  for (int i = 3; i < argc; i += 2) {
    TkvDWGVersion version = acR2000;
    if (std::strcmp(argv[i], "--version") != 0 || !VersionByName(argv[i + 1], version)) return Usage();
    versions.emplace_back(version, argv[i + 1]);
  }
  if (versions.empty()) versions.emplace_back(acR2000, "AC1015");
  const std::filesystem::path in = argv[1];
  const std::filesystem::path out = argv[2];
  try {
    // The whole model, the DXF reader and the picture module.
    RegisterDocumentClasses();
    RegisterTextClasses();
    RegisterComplexEntityClasses();
    RegisterHatchClasses();
    RegisterDXFReader();
    RegisterDWGReader();
    RegisterFormatReaders();
    InitializePictureModule();
    const TClass pictureClass = FindCADFileClass(Utf8ToUnicode(in.extension().string()));
    if (!pictureClass) {
      std::fprintf(stderr, "%s: no reader for the extension \"%s\"\n", in.c_str(), in.extension().c_str());
      return 1;
    }
    TObjectPtr<TkvCADImage> picture = CreateCADImage(pictureClass);
    if (!picture) {
      std::fprintf(stderr, "%s: the reader's picture could not be made\n", in.c_str());
      return 1;
    }
    try {
      picture->LoadFromFile(Utf8ToUnicode(in.string()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", in.c_str(), e.what());
      return 3;
    }
    if (out.extension() == ".dwg" || out.extension() == ".DWG") {
      try {
        TkvCADtoDWG writer(picture.get());
        writer.SaveToFile(out);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: AC1015: %s\n", in.c_str(), e.what());
        return 1;
      }
      return 0;
    }
    int status = 0;
    for (const auto& [version, name] : versions) {
      std::filesystem::path target = out;
      if (versions.size() > 1)
        target = out.parent_path() / (out.stem().string() + "_" + name + out.extension().string());
      try {
        TkvCADtoDXF writer(picture.get());
        writer.SetVersion(version);
        writer.SaveToFile(target);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s: %s\n", in.c_str(), name.c_str(), e.what());
        status = 1;
      }
    }
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), e.what());
    return 1;
  }
  return 0;
}
