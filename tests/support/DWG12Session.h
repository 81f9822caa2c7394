// Reading a DWG file of R12 and older into a new document the way the DWG picture runs its reader: the document starts
// with its standard sections, the read runs in the loading state, the reader for the version builds the drawing.
// Used by the tests, the corpus test, the fuzz target and the benchmark; header only, so that each can use it without
// a library of test helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "document/DXFConvDocument.h"
#include "dwg-read/DWG12.h"
#include "entities/DXFConvComplexEntities.h"
#include "foundation/kvConsts.h"
#include "platform/Streams.h"

namespace qtest {

// The version of the first six bytes when it is one of R12 and older.
inline bool DWG12VersionOfBytes(std::string_view ABytes, TkvDWGVersion& AVersion)
{
  if (ABytes.size() < 6 || DWGVersionFromMagic(ABytes.substr(0, 6), AVersion) != 0) return false;
  return AVersion <= acR12;
}

struct DWG12ReadSession {
  DWG12ReadSession(std::string_view ABytes, TkvDWGVersion AVersion) :
      Document((RegisterComplexEntityClasses(), TkvDXFConverter::CreateEx())),
      Stream(std::vector<uint8_t>(ABytes.begin(), ABytes.end()))
  {
    Document->InitializeSectionsBegin();
    if (AVersion == acR12)
      Reader = std::make_unique<Tdwg12Reader>(Document.get(), &Stream);
    else
      Reader = std::make_unique<Tdwg11Reader>(Document.get(), &Stream);
    Reader->FVersion = AVersion;
  }

  // The read: header, build, and the end of the loading state.
  void Read()
  {
    Document->SetLoadingState(true);
    Reader->ReadFileSections();
    Reader->BuildDrawing();
    Document->SetLoadingState(false);
  }

  TObjectPtr<TkvDXFConverter> Document;
  plat::TMemoryStream Stream;
  std::unique_ptr<Tdwg11Reader> Reader;  // freed first: it frees what it did not attach to the document
};

}  // namespace qtest
