// Cell styles and table styles.
#include "text/DXFConvTableStyles.h"

#include <algorithm>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLinks.h"
#include "text/DXFConvTextStyles.h"

// Keeps the look of table cells as one cell style per cell type, held by a table style that
// creates all of them up front and owns them until FreeOwnedParts. Copying goes down the same
// tree: AssignEntity hands each slot to SetCellStyle, which calls the cell style's Assign, so
// values move while the objects stay in place. A text style may first be a deferred link, which
// ResolveLinks swaps for the real entry, while Loaded fills in a default where there is none. Once
// the parts are freed the slots are null, and the methods that walk them test for that.
KV_IMPLEMENT_CLASS(TkvDXFAcadTableStyle, TkvDXFOwneredItem)

bool SameColorCADValue(const TkvColorCAD& A, const TkvColorCAD& B)
{
  return A.Active == B.Active && A.Color == B.Color && A.AlbumString == B.AlbumString;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvAcadTableCellStyle.

TkvAcadTableCellStyle::TkvAcadTableCellStyle(TkvDXFAcadTableStyle* AAcadTableStyle, TkvAcadTableCellType ACellType)
    : FAcadTableStyle(AAcadTableStyle),
      FCellType(ACellType),
      FFillColor(ColorCADIndex7),
      FTextColor(ColorCADByBlock),
      FTextHeight(DefaultHeadVars.TextSize),
      FTextStyleItem(new TkvTableItem())
{
  // The borders take a copy of the text colour, so a later SetTextColor leaves them as they are.
  for (TkvCellBorderParam& border : FBorderParams) border.Color = FTextColor;
}

TkvAcadTableCellStyle::~TkvAcadTableCellStyle() = default;

// FCellType stays as it is too: a data style copied into the header slot gives a style that is
// still of header type.
void TkvAcadTableCellStyle::Assign(const TkvAcadTableCellStyle& ASource)
{
  if (&ASource == this) return;
  FBkColorOn = ASource.FBkColorOn;
  FBorderParams = ASource.FBorderParams;
  FCellAlignment = ASource.FCellAlignment;
  FDataType = ASource.FDataType;
  FFillColor = ASource.FFillColor;
  FCellInitProps = ASource.FCellInitProps;
  // Goes through the setter so that each style keeps a TkvTableItem of its own and only the entry
  // it refers to is shared. An unresolved link is copied as a link, so the copy needs its own
  // ResolveLinks.
  SetTextStyle(ASource.GetTextStyle());
  FTextColor = ASource.FTextColor;
  FTextHeight = ASource.FTextHeight;
  FUnitType = ASource.FUnitType;
  FValueFormat = ASource.FValueFormat;
  FValueDataGiven = ASource.FValueDataGiven;
}

void TkvAcadTableCellStyle::ResolveLinks(TkvDXFConverter* AConverter)
{
  // The IsLink test is what makes the cast below valid. Without a converter the link stays in
  // place for a later call.
  if (!AConverter || !FTextStyleItem->IsLink()) return;
  auto* link = static_cast<TkvLinkObject*>(FTextStyleItem->GetItem());
  // The lookup finishes before SetItem replaces the link, so the link is not used after it is let
  // go.
  FTextStyleItem->SetItem(link->GetObject(AConverter->GetSection(csStyles)));
}

TkvDXFEntity* TkvAcadTableCellStyle::GetTextStyle() const { return FTextStyleItem->GetItem(); }

void TkvAcadTableCellStyle::SetTextStyle(TkvDXFEntity* AValue) { FTextStyleItem->SetItem(AValue); }

// Changes only the set of marked properties. The value setters do not mark anything, so a caller
// that wants both must do both.
void TkvAcadTableCellStyle::MarkProp(TkvCellPropertyKind AKind, bool ASet)
{
  if (ASet)
    FCellInitProps.Include(AKind);
  else
    FCellInitProps.Exclude(AKind);
}

const TkvCellBorderParam& TkvAcadTableCellStyle::GetBorder(int AIndex) const
{
  // Static because the function returns a reference, which must outlive the call.
  static const TkvCellBorderParam none{ColorCADByBlock, -2.0, true};
  if (AIndex < 0 || AIndex >= CellBorderCount) return none;
  return FBorderParams[static_cast<size_t>(AIndex)];
}

TkvCellBorderParam* TkvAcadTableCellStyle::Border(int AIndex)
{
  // Tested before the cast, since -1 would become a huge size_t. The null result for -1 or 6 turns
  // the three border setters into no-ops.
  if (AIndex < 0 || AIndex >= CellBorderCount) return nullptr;
  return &FBorderParams[static_cast<size_t>(AIndex)];
}

void TkvAcadTableCellStyle::SetBorderColor(int AIndex, const TkvColorCAD& AValue)
{
  if (TkvCellBorderParam* border = Border(AIndex)) border->Color = AValue;
}

void TkvAcadTableCellStyle::SetBorderLineWeight(int AIndex, double AValue)
{
  if (TkvCellBorderParam* border = Border(AIndex)) border->LineWeight = AValue;
}

void TkvAcadTableCellStyle::SetBorderVisible(int AIndex, bool AValue)
{
  if (TkvCellBorderParam* border = Border(AIndex)) border->Visible = AValue;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFAcadTableStyle.

TkvDXFAcadTableStyle::TkvDXFAcadTableStyle()
{
  // The enum value is the slot index: 0 data, 1 title, 2 header.
  for (int t = 0; t < AcadTableCellTypeCount; ++t)
    FCellStyle[static_cast<size_t>(t)] =
        std::make_unique<TkvAcadTableCellStyle>(this, static_cast<TkvAcadTableCellType>(t));
}

TkvAcadTableCellStyle* TkvDXFAcadTableStyle::GetCellStyle(TkvAcadTableCellType AType) const
{
  // A type value of 3 or more, possible through a cast, falls back to slot 0 instead of reading
  // past the array.
  const size_t index = AType < AcadTableCellTypeCount ? AType : cttData;
  return FCellStyle[index].get();
}

void TkvDXFAcadTableStyle::SetCellStyle(TkvAcadTableCellType AType, const TkvAcadTableCellStyle* AStyle)
{
  TkvAcadTableCellStyle* own = GetCellStyle(AType);
  // Copies into the existing object, so pointers handed out by GetCellStyle stay valid.
  if (AStyle && own) own->Assign(*AStyle);
}

bool TkvDXFAcadTableStyle::HoldsLaterData() const
{
  // The presence of a version counts, not its value: a stored 0 also makes this true.
  return FObjectVersion.has_value() ||
         std::any_of(FCellStyle.begin(), FCellStyle.end(), [](const auto& A) { return A && A->GetValueDataGiven(); });
}

void TkvDXFAcadTableStyle::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  for (auto& style : FCellStyle) style.reset();
}

void TkvDXFAcadTableStyle::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFOwneredItem::Loaded(AConverter);
  if (!AConverter) return;
  // A pending link counts as a text style here, so it is not overwritten by the default.
  for (auto& style : FCellStyle)
    if (style && !style->GetTextStyle()) style->SetTextStyle(AConverter->StyleByName(u"STANDARD"));
}

void TkvDXFAcadTableStyle::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFOwneredItem::ResolveLinks(AConverter);
  for (auto& style : FCellStyle)
    if (style) style->ResolveLinks(AConverter);
}

void TkvDXFAcadTableStyle::AssignEntity(const TkvDXFEntity* ASource)
{
  // Runs before the type test, so a source of another class still passes on what the base class
  // copies.
  TkvDXFOwneredItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFAcadTableStyle*>(ASource);
  if (!source || source == this) return;
  FFlags = source->FFlags;
  // An empty slot in the source arrives as null and leaves the target's cell style unchanged.
  for (int t = 0; t < AcadTableCellTypeCount; ++t)
    SetCellStyle(static_cast<TkvAcadTableCellType>(t), source->GetCellStyle(static_cast<TkvAcadTableCellType>(t)));
  FHeaderSuppressed = source->FHeaderSuppressed;
  FTitleSuppressed = source->FTitleSuppressed;
  FDescription = source->FDescription;
  FFlowDirection = source->FFlowDirection;
  FHorzCellMargin = source->FHorzCellMargin;
  FVertCellMargin = source->FVertCellMargin;
  FObjectVersion = source->FObjectVersion;
}
