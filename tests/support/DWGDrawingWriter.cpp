/*
 * Encodes the objects and header variables of a test drawing for one chosen format version and
 * gathers them into a file or into separate sections. Each record function writes its common
 * fields and values in file order, calls BeginHandles, adds its handles and returns the bytes. The
 * fields carry no tags, so the order of calls and the version conditions are the layout itself:
 * one field too many shifts everything after it. DWGDrawingBuilder keeps the tables as lists;
 * Records() turns them into a map by handle, and both Build() and BuildSections() use it to find
 * the highest handle before they encode the header.
 */
#include "support/DWGDrawingWriter.h"

#include <algorithm>
#include <cstring>

#include "foundation/kvFunctionDWG.h"

namespace qtest {

namespace {

constexpr uint8_t VariablesSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                           0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
// Each byte is the bitwise complement of the byte at the same place in VariablesSentinel, such as
// 0xCF and 0x30, so a change to one array needs the matching change to the other.
constexpr uint8_t VariablesEndSentinel[16] = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                              0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};

// Puts the lowest byte first and drops whatever lies above ABytes: 0x1234 in two bytes gives 0x34,
// 0x12.
void AppendLE(std::vector<uint8_t>& AOut, uint64_t AValue, unsigned ABytes)
{
  for (unsigned i = 0; i < ABytes; ++i) AOut.push_back(static_cast<uint8_t>(AValue >> (8 * i)));
}

// Keeps only the low 8 bits of each UTF-16 unit and does no code page conversion: u"A" stays 0x41,
// but U+0141 would become 0x41 as well. Texts for versions before R2007 should therefore stay
// within ASCII.
std::string Narrow(std::u16string_view AText)
{
  std::string out;
  for (const char16_t c : AText) out.push_back(static_cast<char>(c));
  return out;
}

// A TV of the version: in the code page into AData before R2007, UTF-16 into AStrings from R2007.
void WriteText(TkvDWGVersion AVersion, DWGBitWriter& AData, DWGBitWriter& AStrings, std::u16string_view AText)
{
  // From R2007 a text no longer lies between its neighbouring values, so the reader can tell texts
  // apart by their order alone. Calls must come in the order of the format's text fields, and an
  // empty text still has to be written to hold its place.
  if (AVersion >= acR2007)
    AStrings.TVWide(AText);
  else
    AData.TVAnsi(Narrow(AText));
}

void Write3BD(DWGBitWriter& W, const TFPoint& P) { W.Point3BD(P); }

// Index 0 takes two more fields from R2004 on, any other index takes none. A colour that changes
// from 7 to 0 thus lengthens the data at R2004 and later but keeps the same fields at R2000.
void WriteCMC(DWGBitWriter& W, int AIndex)
{
  W.BS(AIndex);
  if (W.Version() >= acR2004 && AIndex == 0) {
    W.BL(0);
    W.RC(0);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Header variables.

std::vector<uint8_t> BuildHeaderVariables(TkvDWGVersion V, const DWGHeaderVars& A, int AReleaseVersion)
{
  // The version flags below choose among fields that differ in place and width as well as in
  // presence. Values that a test cannot set through A are written as zero or false, because the
  // reader still has to step over them.
  const bool r13r14 = V <= acR14, r2000 = V >= acR2000, r2004 = V >= acR2004, r2007 = V >= acR2007;
  DWGBitWriter d(V), strings(V), handles(V);
  // Before R2007 handles are mixed in with the values, so h is the data stream itself; from R2007
  // they collect in a stream of their own that is appended at the end. Either way their order is
  // the order of the calls below.
  DWGBitWriter& h = r2007 ? handles : d;
  size_t text = 0;
  // Takes the next entry of A.Texts by position and counts on even when the list has run out, in
  // which case the fallback is written. With a single entry in A.Texts, the first of the four
  // texts near the start gets it and the other three are empty.
  auto TV = [&](std::u16string_view AFallback = {}) {
    const std::u16string value = text < A.Texts.size() ? A.Texts[text] : std::u16string(AFallback);
    ++text;
    WriteText(V, d, strings, value);
  };
  // Leaves the position in A.Texts alone, so texts written this way can't be replaced through that
  // list and don't shift the ones that can.
  auto TVValue = [&](std::u16string_view AValue) { WriteText(V, d, strings, AValue); };
  auto H = [&](uint64_t AValue) { h.H(5, AValue); };
  auto Bs = [&](int ACount, int32_t AValue = 0) {
    for (int i = 0; i < ACount; ++i) d.BS(AValue);
  };
  auto Bds = [&](int ACount) {
    for (int i = 0; i < ACount; ++i) d.BD(0);
  };
  auto Bits = [&](int ACount) {
    for (int i = 0; i < ACount; ++i) d.B(false);
  };

  if (V >= acR2013) d.BLL(0);
  Bds(4);
  for (int i = 0; i < 4; ++i) TV();
  d.BL(0), d.BL(0);
  if (r13r14) d.BS(0);
  if (V < acR2004) H(0);
  Bits(15);
  if (r13r14) Bits(5);
  if (r2004) Bits(1);
  d.B(A.TileMode);
  Bits(4);
  if (r13r14) Bits(1);
  d.BS(0);
  if (r13r14) d.BS(0);
  Bs(5);
  if (r13r14) d.BS(0);
  d.BS(A.AttMode);
  if (r13r14) d.BS(0);
  d.BS(A.PdMode);
  if (r13r14) d.BS(0);
  if (r2004) d.BL(0), d.BL(0), d.BL(0);
  Bs(16);
  d.BS(A.IsoLines);
  Bs(2);
  d.BD(A.LtScale);
  d.BD(A.TextSize);
  Bds(2);
  d.BD(A.FilletRadius);
  Bds(2);
  d.BD(A.PdSize);
  Bds(12);
  d.BD(A.CelTScale);
  TV();  // MENUNAME
  for (int i = 0; i < 8; ++i) d.BL(0);
  if (r2004) d.BL(0), d.BL(0), d.BL(0);
  WriteCMC(d, A.CEColor);
  // Goes straight to d and not through the H lambda: the seed stays among the values even from
  // R2007 on, and the test picks its code and byte count.
  d.H(A.HandSeedCode, A.HandSeed, A.HandSeedBytes);
  H(A.CLayer);
  H(A.TextStyle);
  H(A.CELType);
  if (r2007) H(0);
  H(A.DimStyle);
  H(A.CMLStyle);
  if (r2000) d.BD(0);
  // The first pass writes paper space and the second model space. Only the extents differ; the
  // insertion base and the UCS come from the same members in both passes.
  for (int space = 0; space < 2; ++space) {
    Write3BD(d, A.InsBase);
    Write3BD(d, space == 0 ? A.PaperExtMin : A.ExtMin);
    Write3BD(d, space == 0 ? A.PaperExtMax : A.ExtMax);
    d.Point2RD(0, 0), d.Point2RD(0, 0), d.BD(0);
    Write3BD(d, A.UcsOrg);
    Write3BD(d, A.UcsXDir);
    Write3BD(d, A.UcsYDir);
    H(0);
    if (r2000) {
      H(0);
      d.BS(0);
      H(0);
      for (int i = 0; i < 6; ++i) Write3BD(d, ZeroPoint);
    }
  }
  // These two take positions 5 and 6 of A.Texts, after the four opening texts and MENUNAME, and
  // fall back to the dimension members. Up to R14 the same members are written further down
  // through TVValue and use no position.
  if (r2000) TV(A.DimPost), TV(A.DimAPost);
  // Up to R14 the dimension switches stand here together, some of them as single bytes. From R2000
  // DimAlt, DimSah, DimTix, DimTad, DimDec and DimTxtSty are written at later places instead, so a
  // change to how one of them is encoded has to be made in both branches.
  if (r13r14) {
    Bits(2);
    Bits(4);  // DIMTIH, DIMTOH, DIMSE1, DIMSE2
    d.B(A.DimAlt);
    Bits(1);
    d.B(A.DimSah);
    d.B(A.DimTix);
    d.B(false), d.RC(0), d.RC(0);
    Bits(2);
    d.RC(0), d.RC(0), d.RC(0), d.B(false), d.RC(0), d.RC(0), d.RC(0);
    d.RC(static_cast<uint8_t>(A.DimTad));
    Bs(2);
    d.BS(A.DimDec);
    Bs(3);
    H(A.DimTxtSty);
  }
  d.BD(A.DimScale), d.BD(A.DimAsz), d.BD(A.DimExo);
  Bds(1);
  d.BD(A.DimExe);
  Bds(4);
  if (r2007) {
    Bds(2);
    d.BS(0);
    WriteCMC(d, 0);
  }
  if (r2000) {
    Bits(6);
    d.BS(A.DimTad);
    Bs(2);
  }
  if (r2007) d.BS(0);
  d.BD(A.DimTxt), d.BD(A.DimCen);
  Bds(1);
  d.BD(A.DimAltF), d.BD(A.DimLFac);
  Bds(2);
  d.BD(A.DimGap);
  if (r13r14) {
    TVValue(A.DimPost), TVValue(A.DimAPost);
    TVValue(A.DimBlk), TVValue(A.DimBlk1), TVValue(A.DimBlk2);
  }
  if (r2000) {
    Bds(1);
    d.B(A.DimAlt);
    d.BS(0);
    Bits(1);
    d.B(A.DimSah), d.B(A.DimTix);
    Bits(1);
  }
  WriteCMC(d, 0), WriteCMC(d, 0), WriteCMC(d, 0);
  if (r2000) {
    d.BS(0);
    d.BS(A.DimDec);
    Bs(9);
    Bits(2);
    Bs(4);
    d.B(false), d.BS(0);
  }
  if (r2007) Bits(1);
  if (V >= acR2010) d.B(false), d.BD(0), TVValue(u""), d.BD(0), TVValue(u"");  // DIMTXTDIRECTION .. DIMMZS
  // From R2000 the arrow blocks are given as handles; up to R14 they went out by name, as DimBlk,
  // DimBlk1 and DimBlk2. A test that sets only one of the two forms affects only the versions
  // using it.
  if (r2000) H(A.DimTxtSty), H(A.DimLdrBlk), H(A.DimBlkH), H(A.DimBlk1H), H(A.DimBlk2H);
  if (r2007) H(0), H(0), H(0);
  if (r2000) d.BS(A.DimLwd), d.BS(A.DimLwe);
  H(A.BlockControl);
  H(A.LayerControl), H(A.StyleControl);
  H(A.LTypeControl);
  H(0), H(0), H(A.VPortControl);
  H(A.AppIDControl), H(A.DimStyleControl);
  if (V <= acR2000) H(0);
  H(0);
  H(A.MLineStyles);
  H(A.NamedObjects);
  if (r2000) {
    Bs(2);
    TV(), TV();
    H(A.Layouts);
    H(0), H(0);
  }
  if (r2004) H(A.Materials), H(A.Colors);
  if (r2007) H(0);
  if (V >= acR2013) H(0);
  if (r2000) {
    // The mask keeps the low five bits, so an index from 0 to 31 passes unchanged and the other
    // bits of the field stay zero.
    d.BL(A.CelWeightIndex & 0x1F);
    d.BS(A.InsUnits);
    d.BS(0);
    TV(), TV();
  }
  if (r2004) {
    for (int i = 0; i < 6; ++i) d.RC(0);
    Bs(2);
    d.RC(0), d.RC(0);
    TV();
  }
  H(A.PaperRecord);
  H(A.ModelRecord);
  H(A.LtByLayer), H(A.LtByBlock), H(A.LtContinuous);

  // The bit data: before R2007 all of it in one stream; from R2007 an RL with the bits up to the handle stream, the
  // values, the string stream, its size and presence bit, then the handles.
  DWGBitWriter body(V);
  if (r2007) {
    DWGBitWriter rest(V);
    rest.Append(d);
    rest.Append(strings);
    // The size and the presence bit follow the strings, since the reader works back from the end
    // of this part to find where they begin. The size counts bits, not bytes, and is taken before
    // anything else is appended.
    rest.RS(static_cast<int16_t>(strings.BitPos()));
    rest.B(true);
    // The length counts its own 32 bits too, which makes it the position in body where the handles
    // start: with 1000 bits in rest it is 1032.
    body.RL(static_cast<int32_t>(32 + rest.BitPos()));
    body.Append(rest);
    body.Append(handles);
  } else {
    body.Append(d);
  }
  // Pads the last byte, so that the size and the CRC below cover whole bytes.
  body.AlignByte();
  std::vector<uint8_t> out(std::begin(VariablesSentinel), std::end(VariablesSentinel));
  // The start of the CRC range, just behind the sentinel: the sum covers the size, the four extra
  // bytes if present and the body, but neither sentinel.
  const size_t from = out.size();
  AppendLE(out, body.Bytes().size(), 4);
  // These four bytes are not counted in the size written before them, though the CRC includes
  // them. Both conditions must hold: an R2010 file with release version 3 does without them.
  if (V >= acR2010 && AReleaseVersion > 3) AppendLE(out, 0, 4);
  out.insert(out.end(), body.Bytes().begin(), body.Bytes().end());
  AppendLE(out, CRC16Update(out.data() + from, 0xC0C1, out.size() - from), 2);
  out.insert(out.end(), std::begin(VariablesEndSentinel), std::end(VariablesEndSentinel));
  return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Records.

DWGRecordWriter::DWGRecordWriter(TkvDWGVersion AVersion, int32_t AType, uint64_t AHandle,
                                 const DWGExtendedData& AEED) :
    FVersion(AVersion), FHandle(AHandle), FObject(AVersion, AType, AHandle)
{
  // Each application gives the byte count, its handle and then the bytes. A count of zero ends the
  // list in the format, so an entry with no bytes would cut off those after it. NoEED follows the
  // loop in every case, also when AEED is empty.
  DWGBitWriter& d = FObject.Data();
  for (const auto& [app, items] : AEED) {
    d.BS(static_cast<int32_t>(items.size()));
    d.H(5, app);
    for (const uint8_t b : items) d.RC(b);
  }
  FObject.NoEED();
}

void DWGRecordWriter::TV(std::u16string_view AText) { WriteText(FVersion, FObject.Data(), FObject.Strings(), AText); }

// The reactor count and the dictionary flag announce handles that OwnerHandles writes later. Both
// calls must agree: AReactors equals the size of the list given there, and AXDictMissing is the
// opposite of AXDictPresent.
void DWGRecordWriter::ObjectCommon(int AReactors, bool AXDictMissing)
{
  DWGBitWriter& d = D();
  if (FVersion <= acR14) d.RL(0);
  d.BL(AReactors);
  if (FVersion >= acR2004) d.B(AXDictMissing);
  if (FVersion >= acR2013) d.B(false);
}

// Before R2007 only the flags 64 and 16 survive, each as a bit with a zero value between them;
// from R2007 the whole number is written. AFlags of 80 sets both bits in the old form, while a
// flag of 1 is seen only in the new one.
void DWGRecordWriter::TableEntryCommon(std::u16string_view AName, int AFlags)
{
  ObjectCommon();
  TV(AName);
  if (FVersion < acR2007) {
    D().B((AFlags & 64) != 0);
    D().BS(0);
    D().B((AFlags & 16) != 0);
  } else {
    D().BS(AFlags);
  }
}

// Before R2004 ObjectCommon writes no flag for a missing dictionary, so the handle is always
// there, zero if there is none. From R2004 it appears only when AXDictPresent is set. The order is
// owner, reactors, dictionary.
void DWGRecordWriter::OwnerHandles(uint64_t AOwner, const std::vector<uint64_t>& AReactors, uint64_t AXDict,
                                   bool AXDictPresent)
{
  H(4, AOwner);
  for (const uint64_t r : AReactors) H(4, r);
  if (FVersion < acR2004 || AXDictPresent) H(3, AXDict);
}

// The count covers AEntries only; the handles of AExtra follow uncounted, and the reader has to
// know that they are there. For the line types ByBlock, ByLayer and Continuous the count is 1,
// with the first two passed as extras.
std::vector<uint8_t> ControlRecord(TkvDWGVersion V, int32_t AType, uint64_t AHandle, const std::vector<uint64_t>& AEntries,
                                   const std::vector<uint64_t>& AExtra)
{
  DWGRecordWriter w(V, AType, AHandle);
  w.ObjectCommon();
  w.D().BL(static_cast<int32_t>(AEntries.size()));
  w.BeginHandles();
  w.OwnerHandles(0);
  for (const uint64_t e : AEntries) w.H(2, e);
  for (const uint64_t e : AExtra) w.H(3, e);
  return w.Record();
}

// AHardOwners has an effect only before R2007. At R2000 and R2004 its size is written in a single
// byte, so it must not exceed 255; up to R14 the handles follow with no count, and from R2007 they
// are left out.
std::vector<uint8_t> DimStyleControlRecord(TkvDWGVersion V, uint64_t AHandle, const std::vector<uint64_t>& AEntries,
                                           const std::vector<uint64_t>& AHardOwners)
{
  if (V >= acR2007) return ControlRecord(V, 68, AHandle, AEntries);
  DWGRecordWriter w(V, 68, AHandle);
  w.ObjectCommon();
  w.D().BL(static_cast<int32_t>(AEntries.size()));
  if (V >= acR2000) w.D().RC(static_cast<uint8_t>(AHardOwners.size()));
  w.BeginHandles();
  w.OwnerHandles(0);
  for (const uint64_t e : AEntries) w.H(2, e);
  for (const uint64_t e : AHardOwners) w.H(5, e);
  return w.Record();
}

std::vector<uint8_t> LayerRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner, const DWGLayerRecord& L)
{
  DWGRecordWriter w(V, 51, AHandle);
  w.TableEntryCommon(L.Name);
  // Up to R14 the four low flags are separate bits: Flags of 5 gives true, false, true, false.
  // Higher flags reach the record only from R2000 on.
  if (V <= acR14) {
    w.D().B(L.Flags & 0x1);
    w.D().B(L.Flags & 0x2);
    w.D().B(L.Flags & 0x4);
    w.D().B(L.Flags & 0x8);
  } else {
    w.D().BS(L.Flags);
  }
  WriteCMC(w.D(), L.Color);
  w.BeginHandles();
  w.EntryHandles(AOwner);
  // Null handles hold the places before the line type, which is the first handle after
  // EntryHandles up to R14, the second from R2000 and the third from R2007.
  if (V >= acR2000) w.H(5, 0);
  if (V >= acR2007) w.H(5, 0);
  w.H(5, L.LineType);
  return w.Record();
}

std::vector<uint8_t> LTypeRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner, std::u16string_view AName,
                                 const std::vector<DWGDash>& ADashes, const std::string& AStrings)
{
  DWGRecordWriter w(V, 57, AHandle);
  DWGBitWriter& d = w.D();
  w.TableEntryCommon(AName);
  w.TV(u"");
  d.BD(0);
  d.RC('A');
  d.RC(static_cast<uint8_t>(ADashes.size()));
  bool text = false;
  for (const DWGDash& dash : ADashes) {
    d.BD(dash.Length);
    d.BS(dash.ShapeNumber);
    d.RD(dash.XOffset);
    d.RD(dash.YOffset);
    d.BD(dash.Scale);
    d.BD(dash.Rotation);
    d.BS(dash.Flags);
    text = text || (dash.Flags & 2);
  }
  // The string area has a fixed size: 256 bytes before R2007 even without any text, and from R2007
  // 512 bytes if some dash has flag 2, otherwise nothing. The resize pads with zeros or cuts to
  // that size, so 300 bytes of AStrings lose 44 before R2007.
  const size_t area = V < acR2007 ? 256 : text ? 512 : 0;
  std::string strings = AStrings;
  strings.resize(area, '\0');
  d.Raw(strings);
  w.BeginHandles();
  w.EntryHandles(AOwner);
  // One handle for every dash, also for those without a style, because the reader takes as many as
  // the dash count says.
  for (const DWGDash& dash : ADashes) w.H(5, dash.Style);
  return w.Record();
}

std::vector<uint8_t> StyleRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner, const DWGStyleRecord& S)
{
  DWGRecordWriter w(V, 53, AHandle);
  DWGBitWriter& d = w.D();
  w.TableEntryCommon(S.Name);
  d.B(S.ShapeFile);
  d.B(S.Vertical);
  d.BD(0);
  d.BD(S.WidthFactor);
  d.BD(0);
  d.RC(0);
  d.BD(2.5);
  w.TV(S.Font);
  w.TV(S.BigFont);
  w.BeginHandles();
  w.EntryHandles(AOwner);
  return w.Record();
}

std::vector<uint8_t> VPortRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner, std::u16string_view AName,
                                 double AHeight, const DWGVPortDisplay& ADisplay)
{
  DWGRecordWriter w(V, 65, AHandle);
  DWGBitWriter& d = w.D();
  w.TableEntryCommon(AName);
  d.BD(AHeight);
  // The format stores the aspect ratio multiplied by the height, not the ratio: AHeight of 10
  // writes 20, which reads back as a ratio of 2.
  d.BD(AHeight * 2);
  d.Point2RD(1, 2);
  d.Point3BD({0, 0, 0});
  d.Point3BD({0, 0, 1});
  d.BD(0);
  d.BD(50), d.BD(0), d.BD(0);
  for (int i = 0; i < 4; ++i) d.B(false);
  if (V >= acR2000) d.RC(0);
  // ADisplay is used only from R2007, here and in the two later places with the same condition;
  // older versions ignore it.
  if (V >= acR2007) {
    d.B(true), d.RC(static_cast<uint8_t>(ADisplay.LightingType)), d.BD(ADisplay.Brightness), d.BD(ADisplay.Contrast);
    WriteCMC(d, ADisplay.AmbientIndex);
  }
  d.Point2RD(0, 0), d.Point2RD(1, 1), d.B(false);
  d.BS(100);
  for (int i = 0; i < 4; ++i) d.B(false);
  d.Point2RD(1, 1);
  d.B(false), d.B(false);
  d.BS(0), d.BD(0), d.Point2RD(0, 0), d.Point2RD(1, 1);
  if (V >= acR2000) {
    d.B(false);
    d.B(false);
    d.Point3BD({0, 0, 0}), d.Point3BD({1, 0, 0}), d.Point3BD({0, 1, 0});
    d.BD(0), d.BS(0);
  }
  if (V >= acR2007) d.BS(ADisplay.GridFlags), d.BS(ADisplay.GridMajor);
  w.BeginHandles();
  w.EntryHandles(AOwner);
  if (V >= acR2007) w.H(5, ADisplay.Background), w.H(5, ADisplay.VisualStyle), w.H(3, ADisplay.Sun);
  return w.Record();
}

std::vector<uint8_t> AppIDRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner, std::u16string_view AName)
{
  DWGRecordWriter w(V, 67, AHandle);
  w.TableEntryCommon(AName);
  w.D().RC(0);
  w.BeginHandles();
  w.EntryHandles(AOwner);
  return w.Record();
}

std::vector<uint8_t> DimStyleRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner, const DWGDimStyleRecord& S)
{
  DWGRecordWriter w(V, 69, AHandle);
  DWGBitWriter& d = w.D();
  w.TableEntryCommon(S.Name);
  // The lambdas write to d at once, so the order in which they are called is the order in the
  // file. They hold the groups that both layouts share, and the two branches below place them
  // differently.
  auto scale = [&] {
    d.BD(1), d.BD(S.Asz), d.BD(0.0625), d.BD(0.38), d.BD(0.18);
    for (int i = 0; i < 4; ++i) d.BD(0);
  };
  auto switches = [&] {
    for (int i = 0; i < 6; ++i) d.B(false);
  };
  auto textGroup = [&] {
    d.BD(S.Txt), d.BD(0.09), d.BD(0), d.BD(S.AltF), d.BD(1), d.BD(0), d.BD(1), d.BD(0.09);
  };
  auto arrowSwitches = [&] {
    for (int i = 0; i < 4; ++i) d.B(false);
  };
  auto colours = [&] {
    for (int i = 0; i < 3; ++i) WriteCMC(d, 0);
  };
  auto decimals = [&] {
    for (int i = 0; i < 4; ++i) d.BS(4);
  };
  if (V <= acR14) {
    switches();
    d.B(false);
    arrowSwitches();
    d.RC(0), d.RC(0);
    d.B(false), d.B(false);
    d.RC(0), d.RC(0), d.RC(0), d.B(false), d.RC(0), d.RC(0), d.RC(0);
    d.RC(1);
    d.BS(0), d.BS(0);
    decimals();
    scale();
    textGroup();
    w.TV(S.Post), w.TV(u"");
    // The arrow blocks go by name here; from R2000 they are the handles at the end of the record,
    // taken from other members of S.
    w.TV(S.Blk), w.TV(S.Blk1), w.TV(S.Blk2);
    colours();
  } else {
    w.TV(S.Post), w.TV(u"");
    scale();
    if (V >= acR2007) {
      d.BD(0), d.BD(0), d.BS(0);
      // The same three fields that WriteCMC gives for index 0 at these versions.
      d.BS(0), d.BL(0), d.RC(0);  // DIMTFILLCLR
    }
    switches();
    d.BS(1);
    d.BS(0), d.BS(0);
    if (V >= acR2007) d.BS(0);
    textGroup();
    d.BD(0), d.B(false), d.BS(2);
    arrowSwitches();
    colours();
    d.BS(0);
    decimals();
    for (int i = 0; i < 6; ++i) d.BS(0);
    d.B(false), d.B(false);
    for (int i = 0; i < 4; ++i) d.BS(0);
    d.B(false), d.BS(3);
    if (V >= acR2007) d.B(false);
    if (V >= acR2010) d.B(false), d.BD(0.0394), w.TV(u"cm"), d.BD(100), w.TV(u"cm");  // DIMTXTDIRECTION .. DIMMZS
    d.BS(S.Lwd), d.BS(S.Lwe);
  }
  d.B(false);
  w.BeginHandles();
  w.EntryHandles(AOwner);
  w.H(5, S.TextStyle);
  if (V >= acR2000) w.H(5, S.LdrBlk), w.H(5, S.BlkH), w.H(5, S.Blk1H), w.H(5, S.Blk2H);
  if (V >= acR2007) w.H(5, 0), w.H(5, 0), w.H(5, 0);  // DIMLTYPE, DIMLTEX1, DIMLTEX2
  return w.Record();
}

std::vector<uint8_t> BlockRecordRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner, const DWGBlockRecord& R)
{
  DWGRecordWriter w(V, 49, AHandle);
  DWGBitWriter& d = w.D();
  w.TableEntryCommon(R.Name, R.EntryFlags);
  d.B(R.Anonymous), d.B(R.HasAttributes), d.B(false), d.B(false);
  if (V >= acR2000) d.B(false);
  if (V >= acR2004) d.BL(static_cast<int32_t>(R.Entities.size()));
  d.Point3BD(R.Base);
  w.TV(u"");
  if (V >= acR2000) {
    // One non-zero byte stands for each insert and a zero ends the row: Inserts of 2 gives 1, 1,
    // 0. The loop among the handles must run just as often.
    for (int i = 0; i < R.Inserts; ++i) d.RC(1);
    d.RC(0);
    w.TV(u"");
    d.BL(0);
  }
  if (V >= acR2007) d.BS(0), d.B(R.Explodable), d.RC(R.UniformScaling ? 1 : 0);
  w.BeginHandles();
  w.EntryHandles(AOwner);
  w.H(3, R.Block);
  // From R2004 every entity is listed, matching the count written above. Older versions name only
  // the first and the last, so entities A, B, C give A and C, a single entity is given twice, and
  // an empty block gives two zeros.
  if (V >= acR2004) {
    for (const uint64_t e : R.Entities) w.H(4, e);
  } else {
    w.H(4, R.Entities.empty() ? 0 : R.Entities.front());
    w.H(4, R.Entities.empty() ? 0 : R.Entities.back());
  }
  w.H(3, R.EndBlock);
  if (V >= acR2000) {
    for (int i = 0; i < R.Inserts; ++i) w.H(4, 0x7FFF);
    w.H(5, R.Layout);
  }
  return w.Record();
}

std::vector<uint8_t> BlockEntityRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t ARecord, uint64_t ALayer,
                                       std::u16string_view AName)
{
  DWGRecordWriter w(V, 4, AHandle);
  DWGBitWriter& d = w.D();
  d.B(false);  // no graphics
  if (V <= acR14) d.RL(0);
  d.BB(0);     // the owner handle follows
  d.BL(0);
  if (V <= acR14) d.B(true);  // line type by layer
  d.B(true);                  // no links
  if (V >= acR2013) d.B(false);
  d.BS(256);
  d.BD(1);
  // The zero flags here and below announce no handle for line type, material or plot style, which
  // is why only the layer follows the owner handles.
  if (V >= acR2000) d.BB(0);
  if (V >= acR2007) d.BB(0), d.RC(0);
  if (V >= acR2000) d.BB(0);
  if (V >= acR2010) d.B(false), d.B(false), d.B(false);
  d.BS(0);
  if (V >= acR2000) d.RC(29);
  w.TV(AName);
  w.BeginHandles();
  w.OwnerHandles(ARecord);
  if (V <= acR14) w.H(5, ALayer);
  if (V >= acR2000) w.H(5, ALayer);
  return w.Record();
}

std::vector<uint8_t> DictionaryRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner,
                                      const std::vector<std::pair<std::u16string, uint64_t>>& AEntries,
                                      const std::vector<uint64_t>& AReactors, uint64_t AXDict, int16_t ACloning)
{
  DWGRecordWriter w(V, 42, AHandle);
  DWGBitWriter& d = w.D();
  // The count and the flag are derived from the same arguments that OwnerHandles gets below, which
  // keeps the two in step; AXDict of 0 means no dictionary.
  w.ObjectCommon(static_cast<int>(AReactors.size()), AXDict == 0);
  d.BL(static_cast<int32_t>(AEntries.size()));
  if (V == acR14) d.RC(0);
  if (V >= acR2000) d.BS(ACloning), d.RC(1);
  // Names and handles are written in two separate passes and paired by position, so both loops
  // must keep the order of AEntries.
  for (const auto& entry : AEntries) w.TV(entry.first);
  w.BeginHandles();
  w.OwnerHandles(AOwner, AReactors, AXDict, AXDict != 0);
  for (const auto& entry : AEntries) w.H(2, entry.second);
  return w.Record();
}

std::vector<uint8_t> XRecordRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner,
                                   const std::function<void(DWGBitWriter&)>& AValues, int16_t ACloning)
{
  DWGRecordWriter w(V, 79, AHandle);
  DWGBitWriter& d = w.D();
  w.ObjectCommon();
  // The values go to a writer of their own because their byte count has to precede them. They are
  // aligned relative to their own start, and Raw then adds them at whatever bit position d has
  // reached.
  DWGBitWriter values(V);
  AValues(values);
  values.AlignByte();
  d.BL(static_cast<int32_t>(values.Bytes().size()));
  d.Raw(std::string(values.Bytes().begin(), values.Bytes().end()));
  if (V >= acR2000) d.BS(ACloning);
  w.BeginHandles();
  w.OwnerHandles(AOwner);
  return w.Record();
}

std::vector<uint8_t> DictionaryVarRecord(TkvDWGVersion V, uint64_t AHandle, uint64_t AOwner, int ASchema,
                                         std::u16string_view AValue)
{
  // Numbers from 500 on refer to the classes section, counted from its first entry, so a drawing
  // with this record needs the matching class at the head of its list.
  DWGRecordWriter w(V, 500, AHandle);
  w.ObjectCommon();
  w.D().RC(static_cast<uint8_t>(ASchema));
  w.TV(AValue);
  w.BeginHandles();
  w.OwnerHandles(AOwner);
  return w.Record();
}

std::vector<uint8_t> LayoutRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner, std::u16string_view AName,
                                  uint64_t ARecord, int32_t AType)
{
  DWGRecordWriter w(AVersion, AType, AHandle);
  auto& d = w.D();
  w.ObjectCommon();
  w.TV(u""), w.TV(u""), d.BS(0);  // page setup, printer, flags
  for (int i = 0; i < 6; ++i) d.BD(0);  // margins, paper size
  w.TV(u""), d.Point2BD(0, 0);   // paper name, plot origin
  d.BS(0), d.BS(0), d.BS(0);     // units, rotation, plot type
  for (int i = 0; i < 4; ++i) d.BD(0);  // window
  // The view is given by name up to R2000; from R2004 a handle takes its place, the first one
  // after the owner handles.
  if (AVersion <= acR2000) w.TV(u"");   // view name
  d.BD(1), d.BD(1), w.TV(u"");   // custom scale, style sheet
  d.BS(0), d.BD(1), d.Point2BD(0, 0);  // scale type, factor, image origin
  if (AVersion >= acR2004) d.BS(0), d.BS(0), d.BS(0);
  w.TV(AName);
  d.BS(1), d.BS(0), d.Point3BD({0, 0, 0}), d.Point2RD(0, 0), d.Point2RD(12, 9);  // tab, flags, base, limits
  d.Point3BD({0, 0, 0}), d.Point3BD({1, 0, 0}), d.Point3BD({0, 1, 0}), d.BD(0), d.BS(0);  // UCS
  d.Point3BD({0, 0, 0}), d.Point3BD({0, 0, 0});  // extents
  if (AVersion >= acR2004) d.BS(0);               // no viewports listed
  w.BeginHandles();
  w.OwnerHandles(AOwner);
  if (AVersion >= acR2004) w.H(5, 0);  // plot view
  if (AVersion >= acR2007) w.H(5, 0);  // visual style
  w.H(4, ARecord), w.H(5, 0), w.H(5, 0), w.H(5, 0);
  return w.Record();
}

// ---------------------------------------------------------------------------------------------------------------
// A whole drawing.

DWGDrawingBuilder::DWGDrawingBuilder(TkvDWGVersion AVersion) : FVersion(AVersion)
{
  // Sets up a small drawing that tests can extend. The handles entered in the header must be the
  // ones under which Records() stores the same objects, so a table moved to another handle has to
  // be changed here too.
  Header.BlockControl = BlockControl;
  Header.LayerControl = LayerControl;
  Header.StyleControl = StyleControl;
  Header.LTypeControl = LTypeControl;
  Header.VPortControl = VPortControl;
  Header.AppIDControl = AppIDControl;
  Header.DimStyleControl = DimStyleControl;
  Header.NamedObjects = NamedObjects;
  Header.Layouts = LayoutsDict;
  Header.CLayer = Layer0;
  Header.TextStyle = Standard;
  Header.CELType = ByLayer;
  Header.DimStyle = DimStandard;
  Header.PaperRecord = PaperRecord;
  Header.ModelRecord = ModelRecord;
  Header.LtByLayer = ByLayer;
  Header.LtByBlock = ByBlock;
  Header.LtContinuous = Continuous;
  DWGLayerRecord zero;
  zero.Name = u"0";
  zero.LineType = Continuous;
  Layers = {{Layer0, zero}};
  LineTypes = {{ByBlock, u"ByBlock"}, {ByLayer, u"ByLayer"}, {Continuous, u"Continuous"}};
  DWGStyleRecord standard;
  standard.Name = u"Standard";
  Styles = {{Standard, standard}};
  DWGDimStyleRecord dimStandard;
  dimStandard.Name = u"Standard";
  DimStyles = {{DimStandard, dimStandard}};
  VPorts = {{ActiveVPort, u"*Active"}};
  AppIDs = {{AcadApp, u"ACAD"}};
  DWGBlockRecord model, paper;
  model.Name = u"*Model_Space";
  model.Block = ModelBlock;
  // The end handle is only referred to by the block record; of the two, Records() creates an
  // entity just for Block.
  model.EndBlock = ModelBlock + 1;
  paper.Name = u"*Paper_Space";
  paper.Block = PaperBlock;
  paper.EndBlock = PaperBlock + 0x20;
  Blocks = {{ModelRecord, model}, {PaperRecord, paper}};
  NamedEntries = {{u"ACAD_LAYOUT", LayoutsDict}};
}

std::map<uint64_t, std::vector<uint8_t>> DWGDrawingBuilder::Records() const
{
  const TkvDWGVersion v = FVersion;
  std::map<uint64_t, std::vector<uint8_t>> records;
  auto handlesOf = [](const auto& AList) {
    std::vector<uint64_t> out;
    for (const auto& item : AList) out.push_back(item.first);
    return out;
  };
  // Model and paper space are left out of the counted entries and passed as extras, as ByBlock and
  // ByLayer are for the line types below.
  records[BlockControl] = ControlRecord(v, 48, BlockControl, [&] {
    std::vector<uint64_t> entries;
    for (const auto& [handle, record] : Blocks)
      if (handle != ModelRecord && handle != PaperRecord) entries.push_back(handle);
    return entries;
  }(), {ModelRecord, PaperRecord});
  records[LayerControl] = ControlRecord(v, 50, LayerControl, handlesOf(Layers));
  records[StyleControl] = ControlRecord(v, 52, StyleControl, handlesOf(Styles));
  {
    std::vector<uint64_t> entries;
    for (const auto& [handle, name] : LineTypes)
      if (handle != ByBlock && handle != ByLayer) entries.push_back(handle);
    records[LTypeControl] = ControlRecord(v, 56, LTypeControl, entries, {ByBlock, ByLayer});
  }
  records[VPortControl] = ControlRecord(v, 64, VPortControl, handlesOf(VPorts));
  records[AppIDControl] = ControlRecord(v, 66, AppIDControl, handlesOf(AppIDs));
  records[DimStyleControl] = DimStyleControlRecord(v, DimStyleControl, handlesOf(DimStyles));
  for (const auto& [handle, layer] : Layers) records[handle] = LayerRecord(v, handle, LayerControl, layer);
  for (const auto& [handle, name] : LineTypes) records[handle] = LTypeRecord(v, handle, LTypeControl, name);
  for (const auto& [handle, style] : Styles) records[handle] = StyleRecord(v, handle, StyleControl, style);
  for (const auto& [handle, style] : DimStyles) records[handle] = DimStyleRecord(v, handle, DimStyleControl, style);
  for (const auto& [handle, name] : VPorts) records[handle] = VPortRecord(v, handle, VPortControl, name);
  for (const auto& [handle, name] : AppIDs) records[handle] = AppIDRecord(v, handle, AppIDControl, name);
  for (const auto& [handle, record] : Blocks) {
    records[handle] = BlockRecordRecord(v, handle, BlockControl, record);
    // A Block handle of 0 means that the block gets no entity record.
    if (record.Block) records[record.Block] = BlockEntityRecord(v, record.Block, handle, Layer0, record.Name);
  }
  records[NamedObjects] = DictionaryRecord(v, NamedObjects, 0, NamedEntries);
  // Supplies an empty layout dictionary only if nothing above has used that handle.
  if (!records.count(LayoutsDict)) records[LayoutsDict] = DictionaryRecord(v, LayoutsDict, NamedObjects, {});
  // Comes last, so that a record in FOwn replaces the generated one with the same handle.
  for (auto& [handle, record] : FOwn) records[handle] = record;

  return records;
}

// Lifts the seed above every handle in use, unless RaiseHandSeed is off: with a highest handle of
// 0x50, a seed of 0x30 or 0x50 becomes 0x51 and one of 0x60 stays. It works on a copy, so Header
// keeps the test's value for the next build.
DWGHeaderVars DWGDrawingBuilder::HeaderFor(uint64_t AHighest) const
{
  DWGHeaderVars header = Header;
  if (RaiseHandSeed && header.HandSeed <= AHighest) header.HandSeed = AHighest + 1;
  return header;
}

std::vector<uint8_t> DWGDrawingBuilder::Build()
{
  const TkvDWGVersion v = FVersion;
  std::map<uint64_t, std::vector<uint8_t>> records = Records();
  uint64_t highest = 0;
  DWGFileBuilder file(v);
  for (const DWGTestClass& c : Classes) file.AddClass(c);
  for (auto& [handle, record] : records) {
    file.AddObject(handle, record);
    highest = std::max(highest, handle);
  }
  // Unlike FOwn, these records are added beside the generated ones, so a handle present in both
  // lists is handed to the file builder twice.
  for (auto& [handle, record] : FRaw) {
    file.AddObject(handle, record);
    highest = std::max(highest, handle);
  }
  // Has to wait until both loops are done, since the seed depends on the highest handle of all
  // records.
  file.SetHeaderVariables(BuildHeaderVariables(v, HeaderFor(highest)));
  if (Preview) file.SetPreview(Preview);
  return file.Build();
}

DWGDrawingSections DWGDrawingBuilder::BuildSections(int AReleaseVersion)
{
  const TkvDWGVersion v = FVersion;
  std::map<uint64_t, std::vector<uint8_t>> records = Records();
  DWGDrawingSections out;
  // Four bytes precede the first record, so its offset is 4; if it takes 100 bytes, the second one
  // starts at 104.
  out.Objects = {0xCA, 0x0D, 0, 0};
  std::vector<std::pair<uint64_t, int64_t>> map;
  uint64_t highest = 0;
  for (auto& [handle, record] : records) {
    // The offset is read before the record is appended. As the records come from a std::map, the
    // pairs reach BuildObjectMap in ascending order of handles. FRaw takes no part here.
    map.push_back({handle, static_cast<int64_t>(out.Objects.size())});
    out.Objects.insert(out.Objects.end(), record.begin(), record.end());
    highest = std::max(highest, handle);
  }
  out.Handles = BuildObjectMap(map);
  out.Classes = BuildClassesSection(v, Classes, v >= acR2010 ? AReleaseVersion : 0);
  out.Header = BuildHeaderVariables(v, HeaderFor(highest), AReleaseVersion);
  return out;
}

}  // namespace qtest
