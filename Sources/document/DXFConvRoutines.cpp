// Free routines of the document module.
#include "document/DXFConvRoutines.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvEntity.h"
#include "document/DXFConvEntityGroups.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPlotSettings.h"
#include "entities/DXFConvDimStyles.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvMaterials.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSections.h"
#include "document/DXFConvSortEnts.h"
#include "document/DXFConvSplines.h"
#include "document/DXFConvTableItems.h"
#include "document/DXFConvViewports.h"
#include "document/DXFConvXrefs.h"
#include "document/kvLines.h"
#include "foundation/Properties.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"

// Box, point and angle arithmetic that keeps no state, followed by routines that work on whole
// objects or on the document. The class list feeds a registration that runs once per process and
// sorts the registry at its end. Two passes work on a document that has been read: one mends the
// names of table entries and of the header variables that point to them, the other links layers to
// plot styles by handle. Both change the document in place and hand back texts for the load
// warnings.
void UnionBox(TFRect& ABox, const TFRect& AOther)
{
  if (IsInvalidBox(AOther)) return;
  GrowBox(ABox, AOther.TopLeft());
  GrowBox(ABox, AOther.BottomRight());
}

// For X = 1 + 1e-10 the root is taken of about 2e-10, giving an angle near 1.4e-5 where acos would
// give NaN. X = -1 gives atan2(0, -1), which is pi.
double ArcCosSafe(double X) { return std::atan2(std::sqrt(std::fabs(1 - X * X)), X); }

void NormalizeFRect(TFRect& ABox)
{
  // Top is the larger Y in a normal box, so the two tests run in opposite directions. Z1 and Z2
  // keep their order.
  if (ABox.Left > ABox.Right) std::swap(ABox.Left, ABox.Right);
  if (ABox.Bottom > ABox.Top) std::swap(ABox.Bottom, ABox.Top);
}

int TransformedBoxRelation(const TFRect& ABox, const TFRect& ARect, const TFMatrix& AMatrix)
{
  if (IsInvalidBox(ABox) || IsInvalidBox(ARect)) return -1;
  TFRect box = FRectOfPoints(TransformPoint(ABox.TopLeft(), AMatrix), TransformPoint(ABox.BottomRight(), AMatrix));
  // A mirroring matrix exchanges the sides: with X negated, Left 1 and Right 3 become -1 and -3,
  // and the swap makes them -3 and -1 before the boxes are classified.
  NormalizeFRect(box);
  return ClassifyBoxes(ARect, box);
}

// The second argument is never negative, so the angle stays in the right half plane: X = 1 gives
// atan2(1, 0), pi/2.
double ArcSinSafe(double X) { return std::atan2(X, std::sqrt(std::fabs(1 - X * X))); }

double ClampedToSingleRange(double X)
{
  constexpr double largest = std::numeric_limits<float>::max();
  // Infinity is clamped here too. NaN fails both comparisons and falls through to the last return.
  if (X > largest) return largest;
  if (X < -largest) return -largest;
  return X;  // NaN stays NaN
}

// The clamping has to come before the cast, because converting a double outside the float range is
// undefined in C++.
float DoubleToSingleClamped(double X) { return static_cast<float>(ClampedToSingleRange(X)); }

bool PointsDiffer(const TFPoint& A, const TFPoint& B) { return !IsEqualPoints(A, B, 1e-6); }

bool IsNonZeroFPoint(const TFPoint& P) { return P.X != 0 || P.Y != 0 || P.Z != 0; }

TFPoint AddOrSubPoints(const TFPoint& A, const TFPoint& B, bool AAdd)
{
  return AAdd ? SumFPoints(A, B) : SubtractPoint(A, B);
}

void SetUnitFRect(TFRect& ABox) { ABox = {0, 1, 0, 1, 0, 0}; }

void TransformDirection(TFPoint& APoint, const TFPoint& AExtrusion) { OCSToWCS(APoint, AExtrusion); }

void ReportBoxCorners(const TFRect& ABox, TFPointProc AProc, bool AAll)
{
  // Two opposite corners are enough to rebuild the box as it stands. A caller that rotates the
  // points needs the other six as well, and with AAll each of the eight corners is reported once.
  AProc({ABox.Left, ABox.Top, ABox.Z1});
  AProc({ABox.Right, ABox.Bottom, ABox.Z2});
  if (!AAll) return;
  AProc({ABox.Left, ABox.Top, ABox.Z2});
  AProc({ABox.Left, ABox.Bottom, ABox.Z1});
  AProc({ABox.Left, ABox.Bottom, ABox.Z2});
  AProc({ABox.Right, ABox.Top, ABox.Z1});
  AProc({ABox.Right, ABox.Top, ABox.Z2});
  AProc({ABox.Right, ABox.Bottom, ABox.Z1});
}

TkvLines* SharedEmptyLines()
{
  // Built on first use; nothing ever adds elements to it.
  static TkvLines empty;
  // Every caller gets the same address, so a change made through it would show in each object that
  // answers this pattern, and nobody may free it.
  return &empty;
}

void ClearHandlesTree(TkvDXFEntity* AObject)
{
  ForEachPostOrder(AObject, [](TkvDXFEntity* AEntity) { AEntity->SetHandle(0); });
}

std::span<const TClass> DocumentModelClasses()
{
  // In the order of the library's class list; the registry is sorted afterwards.
  static const TClass classes[] = {
      TkvDXFArc::StaticClass(),            TkvDXFBlock::StaticClass(),          TkvDXFConverter::StaticClass(),
      TkvDXFCircle::StaticClass(),         TkvDXFDictionary::StaticClass(),     TkvDXFEntity::StaticClass(),
      TkvDXFEllipse::StaticClass(),        TkvDXFGroup::StaticClass(),          TkvDXFInsert::StaticClass(),
      TkvDXFLayer::StaticClass(),          TkvDXFLayout::StaticClass(),         TkvDXFLine::StaticClass(),
      TkvDXFLineType::StaticClass(),       TkvDXFLWPolyline::StaticClass(),     TkvDXFObjectEntity::StaticClass(),
      TkvDXFOwneredItem::StaticClass(),    TkvDXFPoint::StaticClass(),          TkvDXFPolyline::StaticClass(),
      TkvDXFSection::StaticClass(),        TkvDXFSolid::StaticClass(),          TkvDXFSortEntsTable::StaticClass(),
      TkvDXFSpline::StaticClass(),         TkvDXFTable::StaticClass(),          TkvDXFVertex::StaticClass(),
      TkvDXFViewport::StaticClass(),       TkvDXFVport::StaticClass(),          TkvDXFXref::StaticClass(),
      TkvDXFSectionTables::StaticClass(),  TkvDXFBlockRecords::StaticClass(),   TkvDXFSectionBlocks::StaticClass(),
      TkvDXFSectionObjects::StaticClass(), TkvDXFPenTableItem::StaticClass(),   TkvDXFInsertXRef::StaticClass(),
      // Made by name when the XML form is read.
      TkvDXFTrace::StaticClass(),          TkvDXF3dFace::StaticClass(),         TkvCADClipInsert::StaticClass(),
      TkvCADMInsert::StaticClass(),        TkvDXFBlockRecord::StaticClass(),    TkvDXFCustomColor::StaticClass(),
      TkvDXFDictionaryVar::StaticClass(),  TkvDXFXRecord::StaticClass(),        TkvDXFScale::StaticClass(),
      TkvDXFObjectContextData::StaticClass(), TkvDXFPlotSettings::StaticClass(), TkvDXFDimensionStyle::StaticClass(),
      TkvDXFSectionForXMLExport::StaticClass(), TkvDXFSectionHeader::StaticClass(),
      TkvDXFSectionEntities::StaticClass(), TkvDXFMaterial::StaticClass(),    TkvCADGroup::StaticClass(),
  };
  // The array is static, so the span stays valid after the return.
  return classes;
}

void RegisterDocumentClasses()
{
  static std::once_flag once;
  // A second thread waits here until the first has added and sorted everything, so no caller
  // returns to a half-filled registry.
  std::call_once(once, [] {
    TkvGlobalkvTypes& types = GlobalkvTypes();
    for (const TClass c : DocumentModelClasses()) types.AddClass(c);
    types.Sort();
  });
}

std::vector<UnicodeString> RepairTableEntryNames(TkvDXFConverter& ADocument)
{
  constexpr size_t named = 10;
  std::vector<UnicodeString> warnings;
  size_t changed = 0;
  const auto warn = [&](const UnicodeString& AText) {
    // Counting goes on past the limit: with 13 changes the list gets ten texts, and the closing
    // line reports the other 3.
    if (++changed <= named) warnings.push_back(AText);
  };
  TkvHeadVarStruct& header = ADocument.HeadVarStructRef();
  // Each table with its kind's record name and the header variables that name one of its entries.
  struct TNamedTable {
    TConvSection Section;
    const char16_t* Kind;
    // Pointers into the document's own header record, so that a rename can be written straight
    // back.
    std::vector<std::pair<UnicodeString*, const char16_t*>> Header;
  };
  const TNamedTable tables[] = {
      {csLayers, u"LAYER", {{&header.CLayer, u"$CLAYER"}}},
      {csLTypes, u"LTYPE", {{&header.CELType, u"$CELTYPE"}}},
      {csStyles, u"STYLE", {{&header.TextStyle, u"$TEXTSTYLE"}, {&header.DimTextStyle, u"$DIMTXSTY"}}},
      {csDimStyles, u"DIMSTYLE", {{&header.DimStyle, u"$DIMSTYLE"}}},
      {csVPorts, u"VPORT", {}},
      {csBlocks, u"BLOCK", {}},
  };
  for (const TNamedTable& t : tables) {
    TkvDXFGroup* table = ADocument.GetSection(t.Section);
    for (int i = 0; table && i < table->GetCount(); ++i) {
      TkvDXFEntity* entry = table->GetEntity(i);
      if (!entry) continue;
      // The old name is copied before the entry is renamed, since the header comparison and the
      // warning below still need it.
      const UnicodeString read = entry->GetName();
      UnicodeString name = read;
      const bool controls = ReplaceNameControlCharacters(name);
      // A text style of a shape file has no name; nor need a block have one (the writers give each unnamed block a
      // number of its own).
      const bool mayBeUnnamed =
          t.Section == csBlocks || (t.Section == csStyles && (entry->GetFlags() & StyleFlagShapeFile) != 0);
      // An entry allowed to be unnamed is skipped only while its name is free of control
      // characters.
      if (!controls && (!read.empty() || mayBeUnnamed)) continue;
      // Finding the entry itself is no clash, so only another bearer makes a name taken.
      const auto taken = [table, entry](const UnicodeString& AName) {
        const TkvDXFEntity* bearer = table->FindEntByName(AName);
        return bearer && bearer != entry;
      };
      if (name.empty())
        name = FirstFreeName(u"UNNAMED", 1, taken);
      else if (taken(name))
        name = FirstFreeName(name, 1, taken);
      if (auto* layer = dynamic_cast<TkvDXFLayer*>(entry))
        TkvDXFConverter::SetLayerNameChecked(layer, name);
      else
        entry->SetName(name);
      // This must run before the header loop below. If an entry's cleaned name A_B is taken and it
      // becomes A_B1, the variable has to follow to A_B1, while cleaning the variable alone would
      // give A_B, another entry. An empty old name is left out, or an unset variable would be tied
      // to the entry just named.
      for (const auto& [variable, label] : t.Header)
        if (!read.empty() && SameText(*variable, read)) *variable = name;
      const UnicodeString kind = t.Kind;
      const UnicodeString which = entry->GetHandle() != 0 ? u"the " + kind + u" with handle " +
                                                                IntToHex(entry->GetHandle(), 1)
                                  : t.Section == csBlocks ? UnicodeString(u"a block")
                                                          : u"an entry of the " + kind + u" table";
      warn(which + (read.empty() ? UnicodeString(u" has no name")
                                 : u" is named '" + EscapeForMessage(read, 64) +
                                       u"', which holds control characters that no name holds") +
           u": it was named '" + EscapeForMessage(name, 64) + u"'");
    }
    // What a header variable names by a name no entry bore.
    for (const auto& [variable, label] : t.Header) {
      const UnicodeString read = *variable;
      // The call changes the variable in place and answers whether it did, hence the copy taken
      // first for the message.
      if (ReplaceNameControlCharacters(*variable))
        warn(u"the header variable " + UnicodeString(label) + u" names '" + EscapeForMessage(read, 64) +
             u"', which holds control characters that no name holds: it names '" + EscapeForMessage(*variable, 64) +
             u"'");
    }
  }
  if (changed > named)
    warnings.push_back(IntToStr(int64_t(changed - named)) +
                       u" more names of table entries, blocks and header variables held control characters or were "
                       u"empty: they were changed");
  return warnings;
}

std::vector<UnicodeString> KeepPlotStyleNames(TkvDXFConverter& ADocument,
                                              const std::vector<std::pair<UnicodeString, uint64_t>>& AEntries,
                                              uint64_t ADefault,
                                              const std::unordered_map<uint64_t, uint64_t>& ALayerStyles)
{
  std::vector<UnicodeString> names;
  std::unordered_map<uint64_t, UnicodeString> byHandle;
  int defaultIndex = -1;
  for (const auto& [name, handle] : AEntries) {
    // The size before the push is this entry's index: with handles 2A, 2B and default 2B it is 1.
    // The first match wins, and -1 remains when none matches.
    if (handle == ADefault && defaultIndex < 0) defaultIndex = static_cast<int>(names.size());
    // When a handle comes twice, layers get the first name, though both names stay in the list.
    byHandle.try_emplace(handle, name);
    names.push_back(name);
  }
  // The list is moved away here, so the layer loop reads names from byHandle, which has its own
  // copies. Without entries the document's names are left alone.
  if (!names.empty()) ADocument.SetPlotStyleNames(std::move(names), defaultIndex);
  std::vector<UnicodeString> warnings;
  if (ALayerStyles.empty()) return warnings;
  TkvDXFGroup* layers = ADocument.GetSection(csLayers);
  for (int i = 0; layers && i < layers->GetCount(); ++i) {
    auto* layer = EntityAs<TkvDXFLayer>(layers->GetEntity(i));
    const auto style = layer ? ALayerStyles.find(layer->GetHandle()) : ALayerStyles.end();
    // A style handle of 0 means the layer names none, so it passes without a warning.
    if (style == ALayerStyles.end() || style->second == 0) continue;
    if (const auto name = byHandle.find(style->second); name != byHandle.end()) {
      layer->SetPlotStyleName(name->second);
      continue;
    }
    warnings.push_back(u"the layer '" + EscapeForMessage(layer->GetName(), 64) + u"' names the plot style " +
                       IntToHex(style->second, 1) +
                       u", which no entry of the drawing's plot style names has: it takes the default");
  }
  return warnings;
}
