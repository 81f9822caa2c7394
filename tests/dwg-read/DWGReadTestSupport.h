// What the DWG reading tests share: bit streams over the test writer's bytes, and a reader over bytes in memory.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvDocument.h"
#include "dwg-read/DWGBits.h"
#include "dwg-read/DWGReader.h"
#include "support/DWGBitWriter.h"
#include "support/DWGProbe.h"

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
