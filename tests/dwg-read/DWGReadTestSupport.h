// What the DWG reading tests share: bit streams over the test writer's bytes, and a reader over bytes in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConv.h"
#include "dwg-read/DWGBits.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/DWGImage.h"
#include "dwg-read/DWGReader.h"
#include "support/DWGBitWriter.h"
#include "support/DWGContainerWriter.h"
#include "support/DWGDrawingWriter.h"
#include "support/DWGProbe.h"
#include "text/DXFConvText.h"

namespace dwgtest {

// A stream over what a writer wrote, limited to its last bit.
inline TdwgBitStream BitsOf(const qtest::DWGBitWriter& AWriter)
{
  return TdwgBitStream(AWriter.Bytes().data(), AWriter.BitPos(), 0, AWriter.Version());
}

// A reader whose in-memory data is the given bytes (no file header read): sections and objects are read from them
// directly.
struct MemoryReader : qtest::DWGReadSession {
  MemoryReader(std::vector<uint8_t> ABytes, TkvDWGVersion AVersion) : qtest::DWGReadSession(std::move(ABytes), AVersion)
  {
    Document->SetSourceStream(Stream);
    Reader.UseSourceData();
  }
};

// A file of R2004 or later holding the sections of a drawing the builder made: in the R2007 container, or in the paged
// container of the version.
inline std::vector<uint8_t> ContainerFileOf(TkvDWGVersion AVersion, const qtest::DWGDrawingSections& ASections)
{
  if (AVersion == acR2007)
    return qtest::WriteDWGR2007Container({{{"AcDb:Header", ASections.Header},
                                           {"AcDb:Classes", ASections.Classes},
                                           {"AcDb:Handles", ASections.Handles},
                                           {"AcDb:AcDbObjects", ASections.Objects}}});
  return qtest::WriteDWGPagedContainer({qtest::DWGVersionId(AVersion),
                                        {{"AcDb:Header", ASections.Header},
                                         {"AcDb:Classes", ASections.Classes},
                                         {"AcDb:Handles", ASections.Handles},
                                         {"AcDb:AcDbObjects", ASections.Objects}}});
}

// The load warnings of a picture.
inline std::vector<std::string> WarningsOf(const TkvCADImage& APicture)
{
  std::vector<std::string> warnings;
  for (const UnicodeString& w : APicture.LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
  return warnings;
}

// AWarnings without the one every file of R12 and older gives: the header variables whose places in the file are not
// known ("N header variables were not read: ..."). For the tests of other warnings.
inline std::vector<std::string> BesidesUnknownHeaderPlaces(std::vector<std::string> AWarnings)
{
  std::erase_if(AWarnings, [](const std::string& A) { return A.find(" header variables were not read: ") != A.npos; });
  return AWarnings;
}

// A DWG picture loaded from bytes in memory, as the converter loads a file (raises what the load raises).
inline TObjectPtr<TkvDWGImage> LoadDwgPicture(const std::vector<uint8_t>& ABytes)
{
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterDwgContainers();
  TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
  plat::TMemoryStream stream(ABytes);
  picture->loadFromStream(stream);
  return picture;
}

// A reader run over a whole file into a DWG document (ReadFile, then the deferred error), kept for a look at its
// state afterwards.
struct DrawingRead {
  explicit DrawingRead(std::vector<uint8_t> ABytes) :
      Document(TkvDXFConverter::CreateEx<TkvDWGConverter>()), Stream(std::move(ABytes)), Reader(Document.get(), &Stream)
  {
    RegisterDocumentClasses();
    RegisterTextClasses();
    TkvDWGVersion version = acR2000;
    DWGVersionFromMagic(std::string_view(reinterpret_cast<const char*>(Stream.Memory()), 6), version);
    Reader.FVersion = version;
  }
  // The read as the picture runs it. The object map goes with the document's source at the end of the read; a test
  // that looks at the map afterwards keeps the source (KeepSource).
  void Run()
  {
    const bool keep = LibrarySettings().KeepSourceCopy;
    LibrarySettings().KeepSourceCopy = keep || KeepSource;
    Document->SetLoadingState(true);
    try {
      Reader.ReadFile();
    } catch (...) {
      LibrarySettings().KeepSourceCopy = keep;
      throw;
    }
    LibrarySettings().KeepSourceCopy = keep;
    // As for the picture's files of R13 on: the reader has dropped the paper layouts it made and left empty.
    Document->SetLoadingState(false, nullptr, false);
    Reader.RaiseDeferredObjectError();
  }
  bool KeepSource = false;
  TObjectPtr<TkvDWGConverter> Document;
  plat::TMemoryStream Stream;
  TdwgReader Reader;
};

// The names of a container's children, in order.
inline std::vector<std::u16string> ChildNames(const TkvDXFEntity* AContainer)
{
  std::vector<std::u16string> out;
  if (AContainer)
    for (int i = 0; i < AContainer->GetCount(); ++i) out.push_back(AContainer->GetEntity(i)->GetName());
  return out;
}

// The message of an exception a call raises ("" when it raises none).
template <class E, class F>
std::string MessageOf(F AFunction)
{
  try {
    AFunction();
  } catch (const E& error) {
    return error.what();
  }
  return {};
}

}  // namespace dwgtest
