// Attribute definitions (TkvDXFAttdef, ATTDEF) and attributes (TkvDXFAttrib, ATTRIB). A definition stands in a block
// and shows its tag; it carries a default value and flags. An attribute belongs to a block reference and shows its
// value; it carries the tag of the definition it fills. Both are texts and take all of the text's geometry.
//
// The tag lives in a name record (TkvNamedItem) of the entity's own, which also holds the owner: the insert that
// keeps an attribute in its attribute list (the block, for a definition).
//
// An attribute of several lines (R2007 and later) holds a multi-line text of its own besides (the embedded MTEXT of
// its file): where and how its lines stand. Its value is then a formatted text ("\P" between the lines), which it
// shows, and which targets of single-line attributes take, as one line (MTextSingleLine).
//
// Drawing changes the model: a definition drawn through a block reference shows its value from then on (its text
// becomes the value and its geometry is rebuilt), and an insert marks definitions that one of its attributes fills
// so that they skip one drawing pass. So one document is never drawn from two threads at once.
#pragma once

#include <cstdint>

#include "document/DXFConvInserts.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

// Attribute flags.
constexpr int32_t AttribFlagInvisible = 0x1;
constexpr int32_t AttribFlagConstant = 0x2;
constexpr int32_t AttribFlagVerify = 0x4;

// What inserts need of attributes and definitions (IkvInsertAttribute) is the text's.
class TkvDXFAttdef : public TkvDXFText, public IkvInsertAttribute {
public:
  KV_DECLARE_CLASS()
  // The text's attributes without "Text", then "Tag" and "Value".
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFAttdef();

  // --- What the insert reads and moves ------------------------------------------------------------------------------
  UnicodeString GetTag() const override;
  double GetHeight() const override { return TkvDXFText::GetHeight(); }
  void SetHeight(double AValue) override { TkvDXFText::SetHeight(AValue); }
  double GetScale() const override { return TkvDXFText::GetScale(); }
  void SetScale(double AValue) override { TkvDXFText::SetScale(AValue); }
  double GetRotation() const override { return TkvDXFText::GetRotation(); }
  void SetRotation(double AValue) override { TkvDXFText::SetRotation(AValue); }
  bool HasPoint1() const override { return TkvDXFText::HasPoint1(); }
  TFPoint GetPoint1() const override { return TkvDXFText::GetPoint1(); }
  void SetPoint1(const TFPoint& AValue) override { TkvDXFText::SetPoint1(AValue); }
  TFPoint GetStartPoint() const override { return TkvDXFText::GetStartPoint(); }
  void SetHasChanging(bool AValue) override { FHasChanging = AValue; }

  // The value.
  UnicodeString GetStrValue() const override { return FValue; }
  // SetValue; true.
  bool SetStrValue(const UnicodeString& AValue) override;
  TkvCADEntities GetEntType() const override;
  // The owner of the tag record.
  TkvDXFEntity* GetOwner() const override;
  // The attribute flags (bit 1 invisible, 2 constant, 4 verify; other bits kept as read).
  int32_t GetFlags() const override { return FAttribFlags; }
  void SetFlags(int32_t AValue) override { FAttribFlags = AValue; }
  // A definition (exactly this class): not drawn through a block reference unless its flags make it show (not 0,
  // not invisible, not verify); a definition marked by its insert skips one pass; drawn through a block reference
  // it shows its value from then on. An attribute: not drawn when invisible.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // The text's steps, then the multi-line text's: its style is one of the document's.
  void ReleaseReferences() override;
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  void FreeOwnedParts() override;
  // The storing step (the owner's document), and the tag record's owner.
  void AssignOwner(TkvDXFEntity* AOwner) override;
  // The text copy; from a definition or an attribute: flags, the changing mark cleared, the attribute type and a
  // copy of the multi-line text, tag and value through this object's own SetTag and SetValue (an attribute made from
  // a definition shows the definition's value), the prompt and the lock-position flag.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The text's name with the tag and " = " after the first blank ("ATTDEF TAG = text").
  UnicodeString EntName() const override;

  // A definition shows its tag: the text becomes the tag (special codes replaced) and the tag the resulting text.
  virtual void SetTag(const UnicodeString& AValue);
  // A definition's value is its default value.
  virtual void SetValue(const UnicodeString& AValue);
  const UnicodeString& GetValue() const { return FValue; }
  // The text a program asks the user with when a block reference gets this attribute (DXF 3); may be empty.
  const UnicodeString& GetPrompt() const { return FPrompt; }
  void SetPrompt(const UnicodeString& AValue) { FPrompt = AValue; }

  bool GetConstant() const { return (FAttribFlags & AttribFlagConstant) != 0; }
  void SetConstant(bool AValue);
  bool GetNotAppear() const { return (FAttribFlags & AttribFlagInvisible) != 0; }
  void SetNotAppear(bool AValue);
  bool GetLockPosition() const { return FLockPosition; }
  void SetLockPosition(bool AValue) { FLockPosition = AValue; }
  // Set by an insert that draws an attribute of the definition's tag: the definition skips its next drawing pass.
  bool GetHasChanging() const { return FHasChanging; }

  // The attribute type of R2007 and later files: 1 one line, 2 an attribute of several lines, 4 a definition of
  // several lines. Kept as read: whether the attribute has several lines is its multi-line text's presence.
  uint8_t GetAttributeType() const { return FAttributeType; }
  void SetAttributeType(uint8_t AValue) { FAttributeType = AValue; }
  // The multi-line text of an attribute of several lines: its insertion point, direction, height, reference width,
  // defined height, attachment, drawing direction, line spacing, text style and extrusion. Its own text is not used:
  // the value is the text. Nil for an attribute of one line.
  TkvDXFMText* GetEmbeddedMText() const { return FEmbeddedMText.get(); }
  // Takes AValue (nil: one line from now on); an attribute shows its value again by the new form.
  void SetEmbeddedMText(TObjectPtr<TkvDXFMText> AValue);
  bool IsMultiLine() const { return FEmbeddedMText != nullptr; }
  // The value as a text of one line holds it: an attribute of several lines gives its lines joined by blanks and
  // without their formatting (MTextSingleLine).
  UnicodeString GetSingleLineValue() const;

protected:
  TObjectPtr<TkvNamedItem> FTagItem;
  bool FHasChanging = false;
  UnicodeString FValue;
  UnicodeString FPrompt;
  int32_t FAttribFlags = 0;
  bool FLockPosition = false;
  uint8_t FAttributeType = 1;
  TObjectPtr<TkvDXFMText> FEmbeddedMText;
};

class TkvDXFAttrib : public TkvDXFAttdef {
public:
  KV_DECLARE_CLASS()

  bool SetStrValue(const UnicodeString& AValue) override;
  TkvCADEntities GetEntType() const override;
  // An attribute keeps its text: only the tag changes.
  void SetTag(const UnicodeString& AValue) override;
  // An attribute shows its value: the text becomes the value (special codes replaced) and the value the resulting
  // text; one of several lines shows them joined (GetSingleLineValue).
  void SetValue(const UnicodeString& AValue) override;
};

// The ATTRIBs of the document that no INSERT holds, which readers keep where the file put them (after no INSERT, after
// one whose 66 says it holds no attributes, among a block's entities): no reader of a drawing keeps an attribute
// alone, and what shows it shows its value as a text. Each becomes the TEXT of its value where it stood, with its
// handle, place, style, height, alignment, layer, colour and visibility (an invisible attribute makes an invisible
// text; one of several lines gives its lines as one), noted in the document's read repairs
// (rrStandaloneAttribute). Readers run it once the links are resolved, before the after-load pass; one that loads
// its objects as it reads them runs it after, with ALoad (each text is then loaded).
void KeepStandaloneAttributesAsTexts(TkvDXFConverter& ADocument, bool ALoad = false);
