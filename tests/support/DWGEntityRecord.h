// One entity record of any release written with the bit writer: the common entity data, the kind's fields, the
// common handles and the kind's handles. Header only and free of the test framework, for the unit tests, the fuzz
// targets' seeds and the benchmarks alike.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "support/DWGBitWriter.h"
#include "support/DWGDrawingWriter.h"

namespace qtest {

// The common data of an entity record.
struct EntityCommon {
  int Mode = 2;             // 0 an owner handle follows, 1 paper space, 2 model space
  int ColorFlags = 256;     // the BS of the colour, index and flags
  int32_t ColorValue = 0;   // the BL that follows 0x8000 (without 0x4000)
  int32_t Transparency = 0; // the BL that follows 0x2000
  double LineTypeScale = 1;
  int LineTypeFlags = 0;    // R2000 on
  int LineWeightIndex = 29; // R2000 on
  int Invisible = 0;
  bool NoLinks = true;
  std::vector<uint64_t> Links;  // the link handles when NoLinks is false
  uint64_t Owner = 0;
  uint64_t Layer = 0x10;
  uint64_t LineType = 0;  // R2000 on with flags 3; R13, R14 when not 0
  uint64_t ColorBook = 0;
  std::vector<uint8_t> Graphics;  // proxy graphics, when not empty
  uint64_t PlotStyle = 0;         // R2000 on: a plot style of the entity's own (flags 3) when not 0
  uint64_t Material = 0;          // R2007 on: a material of the entity's own (flags 3) when not 0
  DWGExtendedData EED;            // blocks of extended data
};

using EntityWrite = std::function<void(DWGRecordWriter&)>;

// One entity record: the common data, AData, the common handles, AHandles.
inline std::vector<uint8_t> EntityRecord(TkvDWGVersion V, int32_t AType, uint64_t AHandle, const EntityCommon& C,
                                         const EntityWrite& AData, const EntityWrite& AHandles = {})
{
  DWGRecordWriter w(V, AType, AHandle, C.EED);
  DWGBitWriter& d = w.D();
  d.B(!C.Graphics.empty());
  if (!C.Graphics.empty()) {
    if (V >= acR2010) d.BLL(C.Graphics.size());
    else d.RL(static_cast<int32_t>(C.Graphics.size()));
    for (const uint8_t b : C.Graphics) d.RC(b);
  }
  if (V <= acR14) d.RL(0);
  d.BB(C.Mode);
  d.BL(0);  // reactors
  if (V <= acR14) d.B(C.LineType == 0);
  d.B(C.NoLinks);
  if (V >= acR2013) d.B(false);
  d.BS(C.ColorFlags);
  if ((C.ColorFlags & 0x8000) && !(C.ColorFlags & 0x4000)) d.BL(C.ColorValue);
  if (C.ColorFlags & 0x2000) d.BL(C.Transparency);
  d.BD(C.LineTypeScale);
  if (V >= acR2000) d.BB(C.LineTypeFlags);
  if (V >= acR2007) d.BB(C.Material != 0 ? 3 : 0), d.RC(0);
  if (V >= acR2000) d.BB(C.PlotStyle != 0 ? 3 : 0);
  if (V >= acR2010) d.B(false), d.B(false), d.B(false);
  d.BS(C.Invisible);
  if (V >= acR2000) d.RC(static_cast<uint8_t>(C.LineWeightIndex));
  if (AData) AData(w);
  w.BeginHandles();
  if (C.Mode == 0) w.H(4, C.Owner);
  if (V < acR2004) w.H(3, 0);  // the X-dictionary ends the reactors before R2004
  if (V <= acR14) {
    w.H(5, C.Layer);
    if (C.LineType != 0) w.H(5, C.LineType);
  }
  if (!C.NoLinks)
    for (const uint64_t link : C.Links) w.H(4, link);
  if (C.ColorFlags & 0x4000) w.H(5, C.ColorBook);
  if (V >= acR2000) {
    w.H(5, C.Layer);
    if (C.LineTypeFlags == 3) w.H(5, C.LineType);
  }
  if (V >= acR2000 && C.PlotStyle != 0) w.H(5, C.PlotStyle);
  if (V >= acR2007 && C.Material != 0) w.H(5, C.Material);
  if (AHandles) AHandles(w);
  return w.Record();
}

}  // namespace qtest
