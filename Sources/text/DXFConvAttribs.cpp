// Attribute definitions and attributes.
#include "text/DXFConvAttribs.h"

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvReadRepairs.h"
#include "foundation/kvFunctionText.h"

KV_IMPLEMENT_CLASS(TkvDXFAttdef, TkvDXFText)
KV_IMPLEMENT_CLASS(TkvDXFAttrib, TkvDXFAttdef)

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFAttdef.

TkvDXFAttdef::TkvDXFAttdef() : FTagItem(new TkvNamedItem(this)) {}

bool TkvDXFAttdef::SetStrValue(const UnicodeString& AValue)
{
  FValue = AValue;
  return true;
}

TkvCADEntities TkvDXFAttdef::GetEntType() const { return ceAttdef; }

// The owner lives only in the tag record, so once FreeOwnedParts has dropped that record the
// answer is null.
TkvDXFEntity* TkvDXFAttdef::GetOwner() const { return FTagItem ? FTagItem->GetOwner() : nullptr; }

void TkvDXFAttdef::ReleaseReferences()
{
  TkvDXFText::ReleaseReferences();
  if (FEmbeddedMText) FEmbeddedMText->ReleaseReferences();
}

void TkvDXFAttdef::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFText::ResolveLinks(AConverter);
  if (FEmbeddedMText) FEmbeddedMText->ResolveLinks(AConverter);
}

void TkvDXFAttdef::FreeOwnedParts()
{
  TkvDXFText::FreeOwnedParts();
  FTagItem.reset();
  FEmbeddedMText.reset();
}

void TkvDXFAttdef::SetEmbeddedMText(TObjectPtr<TkvDXFMText> AValue)
{
  // The new form must be in place before SetValue runs, because an attribute's SetValue asks
  // IsMultiLine to choose the text it shows. A definition's text is left alone.
  FEmbeddedMText = std::move(AValue);
  // The value shown follows the form.
  if (GetEntType() == ceAttrib) SetValue(FValue);
}

UnicodeString TkvDXFAttdef::GetSingleLineValue() const { return IsMultiLine() ? MTextSingleLine(FValue) : FValue; }

void TkvDXFAttdef::AssignOwner(TkvDXFEntity* AOwner)
{
  TkvDXFText::AssignOwner(AOwner);
  if (FTagItem) FTagItem->SetOwner(AOwner);
}

UnicodeString TkvDXFAttdef::GetTag() const { return FTagItem ? FTagItem->GetName() : UnicodeString(); }

void TkvDXFAttdef::SetTag(const UnicodeString& AValue)
{
  // The text goes first: the tag is then read back from FText, so both hold the same string after
  // SetText has processed it.
  SetText(AValue);
  if (FTagItem) FTagItem->SetName(FText);
}

void TkvDXFAttdef::SetValue(const UnicodeString& AValue) { FValue = AValue; }

void TkvDXFAttdef::SetConstant(bool AValue)
{
  FAttribFlags = AValue ? FAttribFlags | AttribFlagConstant : FAttribFlags & ~AttribFlagConstant;
}

void TkvDXFAttdef::SetNotAppear(bool AValue)
{
  FAttribFlags = AValue ? FAttribFlags | AttribFlagInvisible : FAttribFlags & ~AttribFlagInvisible;
}

void TkvDXFAttdef::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFText::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFAttdef*>(ASource);
  // A source of another class gives only its text part. The self test also matters because the
  // reset below would destroy the multi-line text about to be copied.
  if (!source || source == this) return;
  FAttribFlags = source->FAttribFlags;
  FHasChanging = false;
  FAttributeType = source->FAttributeType;
  FEmbeddedMText.reset();
  if (source->FEmbeddedMText) {
    FEmbeddedMText.reset(new TkvDXFMText());
    FEmbeddedMText->AssignEntity(source->FEmbeddedMText.get());
  }
  // Both setters are virtual and run after the multi-line text is copied, since an attribute's
  // SetValue depends on it. In a definition SetTag overwrites the text with the tag; in an
  // attribute SetTag leaves the text and SetValue then sets it.
  SetTag(source->GetTag());
  SetValue(source->FValue);
  FPrompt = source->FPrompt;
  FLockPosition = source->FLockPosition;
}

UnicodeString TkvDXFAttdef::EntName() const
{
  // With the tag T, "ATTDEF abc" has its blank at 6, and inserting at 7 gives "ATTDEF T = abc".
  UnicodeString name = TkvDXFText::EntName();
  const size_t blank = name.find(u' ');
  const UnicodeString tag = GetTag() + u" = ";
  if (blank == UnicodeString::npos) return name + u" " + tag;
  return name.insert(blank + 1, tag);
}

int TkvDXFAttdef::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  if (!IsExactClass(this, TkvDXFAttdef::StaticClass())) {
    if (GetNotAppear()) return 0;
    return TkvDXFText::DoIterate(AConverter, AProc, AFinishProc);
  }
  const TkvCADIterate* params = AConverter ? AConverter->GetParams() : nullptr;
  const bool throughInsert = params && params->Insert;
  // Flags 2 (constant) pass and are drawn; 0, 3 (constant and invisible) and 4 (verify) are not.
  // Returning here leaves a pending FHasChanging mark set.
  if (throughInsert &&
      (FAttribFlags == 0 || (FAttribFlags & (AttribFlagInvisible | AttribFlagVerify)) != 0))
    return 0;
  if (FHasChanging) {
    // The mark is used up by the pass it suppresses, so the next one draws the definition again.
    FHasChanging = false;
    return 0;
  }
  // Comparing first limits the rebuild to passes where the shown text is out of date. Loaded must
  // follow the change, before the base class iterates the geometry.
  if (const UnicodeString shown = GetSingleLineValue(); throughInsert && FText != shown) {
    FText = shown;
    Loaded(AConverter);
  }
  return TkvDXFText::DoIterate(AConverter, AProc, AFinishProc);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFAttrib.

bool TkvDXFAttrib::SetStrValue(const UnicodeString& AValue)
{
  SetValue(AValue);
  return true;
}

TkvCADEntities TkvDXFAttrib::GetEntType() const { return ceAttrib; }

void TkvDXFAttrib::SetTag(const UnicodeString& AValue)
{
  if (FTagItem) FTagItem->SetName(AValue);
}

void TkvDXFAttrib::SetValue(const UnicodeString& AValue)
{
  // FValue takes the processed text before FText is cut to one line, so the formatting survives in
  // the value: "A\PB" stays there while the text shows the joined lines.
  SetText(AValue);
  FValue = FText;
  if (IsMultiLine()) FText = GetSingleLineValue();
}

// ---------------------------------------------------------------------------------------------------------------
// Attributes that no insert holds.

void KeepStandaloneAttributesAsTexts(TkvDXFConverter& ADocument, bool ALoad)
{
  TkvDXFGroup* blocks = ADocument.GetSection(csBlocks);
  for (int b = 0; blocks && b < blocks->GetCount(); ++b) {
    TkvDXFEntity* block = blocks->GetEntity(b);
    for (int i = 0; block && i < block->GetCount(); ++i) {
      // Definitions do not match, as TkvDXFAttrib is the derived class, and stay in their block.
      auto* attribute = EntityAs<TkvDXFAttrib>(block->GetEntity(i));
      if (!attribute) continue;
      TObjectPtr<TkvDXFText> text(new TkvDXFText());
      ADocument.DoCreate(text.get());
      text->Clone(attribute);
      // Set after Clone, so that the one-line value replaces whatever text the copy brought along.
      text->SetText(attribute->GetSingleLineValue());
      if (attribute->GetNotAppear()) text->SetVisibility(false);
      const UnicodeString where = block->GetName();
      TkvDXFText* kept = text.get();
      // The block takes over the new text in the same slot, so the count and the index of this
      // loop stay valid; kept still points to it for loading.
      block->SetEntity(i, text.release());
      if (ALoad) ADocument.Loads(kept);
      ADocument.ReadRepairs().Note(rrStandaloneAttribute, attribute,
                                   u"tag \"" + EscapeForMessage(attribute->GetTag(), 64) + u"\" in '" +
                                       EscapeForMessage(where, 64) + u"'",
                                   {});
      // Freed last, because the note above still reads the attribute and its tag.
      FreeObject(attribute);
    }
  }
}
