// The SVG picture and reader: the parse, the style pre-pass, the counting and building passes, late references and
// the length units.
#include "formats/SVGReader.h"

#include <cmath>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvModule.h"
#include "formats/SVGElements.h"
#include "formats/SVGText.h"
#include "formats/kvZip.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/GraphicRegistry.h"
#include "platform/gfx/Region.h"
#include "platform/gfx/Screen.h"
#include "text/DXFConvTextStyles.h"

// Turns an SVG stream, plain or gzip-packed, into entities of a drawing document and draws them.
// Loading starts in the picture's loadFromStream, which picks a reader; that reader parses the
// stream into a node tree, counts its elements, collects the style rules, builds the entities and
// then retries references that were left open. The gradient and pattern styles belong to the
// document rather than to the reader, so they outlast it. In drawing, DrawEntity and FinishEntity
// work as a pair: one saves the canvas state and sets a clip, the other takes it back, over a
// shared stack.
KV_IMPLEMENT_CLASS(TkvSVGImage, TkvVectorImage)
KV_IMPLEMENT_CLASS(TkvSVGConverter, TkvDXFConverter)

// --- The document -------------------------------------------------------------------------------------------------------

TkvCADStyleFill* TkvSVGConverter::RegisterFillStyle(const UnicodeString& AName,
                                                    std::unique_ptr<TkvCADStyleFill> AStyle)
{
  // The lookup itself creates the entry, so a null AStyle still leaves the name registered. A
  // style already in the slot is kept, so pointers handed out earlier stay valid until the styles
  // are cleared.
  std::unique_ptr<TkvCADStyleFill>& slot = FFillStyles[AName];
  if (!slot) slot = std::move(AStyle);
  return slot.get();
}

TkvCADStyleFill* TkvSVGConverter::FillStyle(const UnicodeString& AName) const
{
  // Null answers both an unknown name and a name registered without a style; HasFillStyleName
  // tells the two apart.
  const auto it = FFillStyles.find(AName);
  return it == FFillStyles.end() ? nullptr : it->second.get();
}

void TkvSVGConverter::ClearFillStyles() { FFillStyles.clear(); }

void TkvSVGConverter::PrepareDestroy()
{
  FFillStyles.clear();
  TkvDXFConverter::PrepareDestroy();
}

// --- The reader ---------------------------------------------------------------------------------------------------------

TsvgReader::TsvgReader(TkvDXFConverter& AConverter, plat::TStream& AStream) : FStream(&AStream), FConv(AConverter)
{
  const gfx::ScreenMetrics screen = gfx::Screen();
  FScreenSize = TF2DPoint{static_cast<double>(screen.width), static_cast<double>(screen.height)};
  // The definitions group: drawn only through uses. Its block "*DEFS" is filed in BLOCKS; the group itself lives in
  // the block "*BLOCK_DEF", which no layout inserts.
  TkvDXFGroup* blocks = FConv.GetSection(csBlocks);
  auto* holder = new TkvDXFBlock();
  holder->SetName(u"*BLOCK_DEF");
  holder->SetFlags(1);
  // The holder belongs to this constructor until the section takes it. A missing section or a
  // negative index means it was not taken, so it is freed here before the throw.
  if (!blocks || blocks->AddEntity(holder) < 0) {
    FreeObject(holder);
    throw EsvgLoadError(u"Loading error");
  }
  // The smart pointer owns the group until the holder block accepts it below; FDefs merely borrows
  // it.
  TObjectPtr<TkvSVGGroup> defs(new TkvSVGGroup());
  FConv.DoCreate(defs.get());
  defs->SetConverter(&FConv);
  defs->SetID(u"*DEFS");
  if (TkvDXFBlock* own = defs->GetBlock()) {
    own->SetName(u"*DEFS");
    own->SetFlags(1);
    blocks->AddEntity(own);
  }
  FDefs = defs.get();
  if (holder->AddEntity(defs.get()) >= 0) defs.release();
  // The group is loaded before the block that holds it, the same inside-out order that
  // ResolvePendingReferences follows.
  FConv.Loads(FDefs);
  FConv.Loads(holder);
}

TsvgReader::~TsvgReader() = default;

TkvCADStyleFill* TsvgReader::RegisterFillStyle(const UnicodeString& AName, std::unique_ptr<TkvCADStyleFill> AStyle)
{
  auto* doc = dynamic_cast<TkvSVGConverter*>(&FConv);
  // With another kind of document AStyle is not passed on and is freed together with the
  // parameter.
  return doc ? doc->RegisterFillStyle(AName, std::move(AStyle)) : nullptr;
}

TkvCADStyleFill* TsvgReader::FindFillStyle(const UnicodeString& AName)
{
  auto* doc = dynamic_cast<TkvSVGConverter*>(&FConv);
  if (!doc || AName.empty()) return nullptr;
  // A name already recorded as missing answers null here, so the tree is not searched again for
  // each entity that names it.
  if (doc->HasFillStyleName(AName)) return doc->FillStyle(AName);
  // A gradient that stands later in the file is built now; anything else is remembered as not found. A pattern is
  // found only once its element has been read.
  TkvNodeSample* node = FParser ? TkvParser::FindNode(AName, &FParser->ROOT()) : nullptr;
  const int kind = SvgElementKind(node);
  // Building a gradient can lead back here through the gradient it refers to. The depth limit ends
  // a circle such as a to b to a: at 256 levels the name is registered without a style and the
  // recursion unwinds.
  if ((kind == svgNodeLGradient || kind == svgNodeRGradient) && FStyleDepth < MaxElementDepth) {
    ++FStyleDepth;
    // Lowers the depth on each way out, an exception from ReadGradient included.
    struct TLeave {
      int& Depth;
      ~TLeave() { --Depth; }
    } leave{FStyleDepth};
    TsvgElementReader(*this, 0).ReadGradient(node, kind == svgNodeLGradient);
    if (doc->HasFillStyleName(AName)) return doc->FillStyle(AName);
  }
  // The empty entry is not final: RegisterFillStyle fills it when an element with this id, such as
  // a pattern, is read later.
  doc->RegisterFillStyle(AName, nullptr);
  return nullptr;
}

double TsvgReader::LengthOf(std::u16string_view AText, int AAxis, double AFontSize) const
{
  const double value = FloatOfXMLText(AText);
  // Zero is zero in any unit, so the unit is not looked at.
  if (value == 0) return 0;
  return value * LengthFactor(AText, AAxis, AFontSize);
}

double TsvgReader::LengthFactor(std::u16string_view AText, int AAxis, double AFontSize) const
{
  double factor = 1;
  switch (UnitsOfText(AText)) {
    case umPR: {
      // Percentages measure against the size in FSVGSize once there is one, before that against
      // the screen. With a width of 800 the horizontal factor is 8, so "50%" gives 400.
      const TF2DPoint size = FSVGSize.value_or(FScreenSize);
      if (AAxis == 0)
        factor = size.X / 100;
      else if (AAxis == 1)
        factor = size.Y / 100;
      else {
        // For lengths tied to neither axis the base is the diagonal divided by the root of two. A
        // 300 by 400 drawing has a diagonal of 500, hence a base of about 353.55, and "10%" gives
        // about 35.36. A size of almost nothing gives 0.
        const double d2 = size.X * size.X + size.Y * size.Y;
        factor = d2 <= 1e-9 ? 0 : std::sqrt(d2) / std::sqrt(2.0) / 100;
      }
      break;
    }
    // The fixed units all rest on 96 user units to the inch: a millimetre is 96 / 25.4, a point 96
    // / 72 and a pica 96 / 6. "10mm" therefore gives about 37.8.
    case umMM: factor = 3.779527559055118; break;
    case umCM: factor = 37.79527559055118; break;
    case umM: factor = 3779.527559055118; break;
    case umIN: factor = 96; break;
    case umPT: factor = 1.3333333333333333; break;
    case umPC: factor = 16; break;
    case umEM: factor = AFontSize; break;
    // Plain numbers, and units without a case above, count as user units with factor 1.
    default: break;
  }
  return factor;
}

const UnicodeString* TsvgReader::StyleRule(const UnicodeString& ASelector) const
{
  // A selector paired with empty text sorts before the other rules of that selector, so
  // lower_bound lands on its first one. The comparison below catches a miss: a search for "a" when
  // just "b" is stored stops at "b" and must answer null.
  const auto it = FStyles.lower_bound({ASelector, UnicodeString()});
  return it != FStyles.end() && it->first == ASelector ? &it->second : nullptr;
}

const std::vector<TkvSVGGroup::TClipList>* TsvgReader::ClipList(const UnicodeString& AID) const
{
  const auto it = FClipLists.find(AID);
  return it == FClipLists.end() ? nullptr : &it->second;
}

void TsvgReader::KeepImage(TkvSVGImageEnt& AImage)
{
  // Images 1 to 1023 are left alone, the 1024th sets off one sweep over what has been built so
  // far, and from the 1025th on each is converted as it comes, so the sweep never has to be
  // repeated.
  ++FImagesKept;
  if (FImagesKept > MaxImages) {
    AImage.ConvertToBitmap();
    return;
  }
  if (FImagesKept < MaxImages) return;
  // The images built so far live in the model, the definitions and the elements still being built around this one.
  std::function<void(TkvDXFEntity*, int)> convert = [&](TkvDXFEntity* ABlock, int ADepth) {
    // Stops at a missing block, which lets callers pass GetBlock on unchecked, and bounds the
    // recursion a little above the nesting the reader allows.
    if (!ABlock || ADepth > MaxElementDepth + 8) return;
    for (int i = 0; i < ABlock->GetCount(); ++i)
      if (auto* c = dynamic_cast<TkvSVGContainer*>(ABlock->GetEntity(i))) {
        if (auto* image = dynamic_cast<TkvSVGImageEnt*>(c))
          image->ConvertToBitmap();
        else
          convert(c->GetBlock(), ADepth + 1);
      }
  };
  if (TkvDXFLayout* model = FConv.GetModelLayout()) convert(model->GetPaperSpaceBlock(), 0);
  if (FDefs) convert(FDefs->GetBlock(), 0);
  // Each element around this one is not yet in its parent's block: every one's own block is walked.
  int depth = 0;
  for (TkvSVGContainer* c = AImage.Owner(); c && depth <= MaxElementDepth + 8; c = c->Owner(), ++depth)
    convert(c->GetBlock(), 0);
  AImage.ConvertToBitmap();
}

void TsvgReader::ProgressStep()
{
  ++FNodesDone;
  // Reports after more than a full step, which keeps the callback rare. With 200 elements the step
  // is 10 and the reports come at 11, 22, 33 and so on.
  if (FNodesDone - FNodesReported > FNodesStep) {
    FNodesReported = FNodesDone;
    if (FOnProgress) FOnProgress(FNodesDone, FNodesCounter);
  }
}

void TsvgReader::ReadFile()
{
  // The parser holds the node tree, so it has to live until ReadDocument is done with the nodes.
  TkvParser parser;
  SvgRegisterTextNodes(parser);
  parser.SetStopRead([this] { return Stopped(); });
  bool parsed = false;
  // Parsing and building have separate try blocks so that the caller can tell the two failures
  // apart by exception type.
  try {
    parsed = parser.LoadFromStream(*FStream);
  } catch (const std::exception&) {
    throw EsvgParsedError(u"Parsing error");
  }
  // A parse that answers false, or a stop, ends the load without an exception and before any
  // element is built.
  if (!parsed || Stopped()) return;
  try {
    ReadDocument(parser);
  } catch (const std::exception&) {
    // The listener gets the full count even on failure, so a progress display is not left partway.
    if (FOnProgress) FOnProgress(FNodesCounter, FNodesCounter);
    throw EsvgLoadError(u"Loading error");
  }
  // Sent regardless of FNodesDone, because ProgressStep leaves the last elements unreported when
  // they do not fill a step.
  if (FOnProgress) FOnProgress(FNodesCounter, FNodesCounter);
}

// One walk with two jobs: with ACount it raises the total that progress is measured against,
// without it it gathers the rules of the style elements into FStyles.
void TsvgReader::CountAndReadStyles(TkvNodeSample* ANode, bool ACount, int ADepth)
{
  if (!ANode || ANode->NodeType() != ntElement || ADepth > TkvParser::MaxNestingDepth) return;
  const int kind = SvgElementKind(ANode);
  if (ACount && kind > 0) ++FNodesCounter;
  if (kind == svgNodeStyle) {
    if (!ACount) {
      SvgReadStyleElement(ANode, FStyles);
      ProgressStep();
    }
    // The children of a style element are skipped in both modes; SvgReadStyleElement deals with
    // its content.
    return;
  }
  // Children are walked whatever the kind of their parent, so style elements inside definitions or
  // unknown elements are found too.
  for (int i = 0; i < ANode->ChildNodesCount(); ++i) CountAndReadStyles(ANode->GetChildNode(i), ACount, ADepth + 1);
}

void TsvgReader::ReadDocument(TkvParser& AParser)
{
  FSVGSize.reset();
  FSVGReload = false;
  FParser = &AParser;
  // Clears FParser on an exception as well. The parser is a local of ReadFile, and FindFillStyle
  // takes a null FParser as having no tree to search.
  struct TForget {
    TkvParser*& Parser;
    ~TForget() { Parser = nullptr; }
  } forget{FParser};
  TkvNodeList& roots = AParser.ROOT();
  FCounting = true;
  for (int i = 0; i < roots.Count(); ++i) CountAndReadStyles(roots.GetNode(i), true, 0);
  FCounting = false;
  // At least 1, since fewer than 20 elements would divide down to 0: 10 elements give 50 / 100 =
  // 0.
  FNodesStep = std::max(1, 5 * FNodesCounter / 100);
  if (FOnProgress) FOnProgress(0, FNodesCounter);
  // The rules must be complete before the first entity is built, because a style element may stand
  // after the shapes it applies to.
  for (int i = 0; i < roots.Count(); ++i) CountAndReadStyles(roots.GetNode(i), false, 0);
  for (int i = 0; i < roots.Count(); ++i) ReadNode(nullptr, roots.GetNode(i), 0);
  if (FSVGReload) ResolvePendingReferences();
}

void TsvgReader::ReadNode(TkvSVGContainer* AParent, TkvNodeSample* ANode, int ADepth)
{
  if (!ANode || Stopped()) return;
  if (ANode->NodeType() == ntDocument) {
    if (LowerCase(ANode->Name()) == u"xml") {
      // UTF-8 holds unless the declaration names an encoding that CodePageOfCharsetName
      // recognises.
      int codePage = 65001;
      if (TkvNodeSample* encoding = ANode->GetAttributeByName(u"encoding")) {
        int named = 0;
        if (CodePageOfCharsetName(encoding->Value(), named)) codePage = named;
      }
      FConv.SetCodePage(codePage);
    }
    return;
  }
  if (ANode->NodeType() != ntElement || ADepth > MaxElementDepth) return;
  // HTML elements are passed through: they make no entity, and their children are read without a
  // parent, so a drawing embedded in a page lands in the model layout.
  if (SvgIsHtmlElement(ANode)) {
    for (int i = 0; i < ANode->ChildNodesCount(); ++i) ReadNode(nullptr, ANode->GetChildNode(i), ADepth + 1);
    return;
  }
  if (SvgElementKind(ANode) <= 0) return;
  TsvgElementReader elements(*this, ADepth);
  TObjectPtr<TkvSVGContainer> entity = elements.CreateEntity(AParent, ANode);
  if (entity) {
    TkvSVGContainer* added = entity.get();
    if (AParent) {
      // Ownership moves only when the block accepts the entity; a refused one is freed at the end
      // of this method.
      if (AParent->AddEntity(added) >= 0) entity.release();
    } else if (TkvDXFLayout* model = FConv.GetModelLayout()) {
      if (TkvDXFBlock* block = model->GetPaperSpaceBlock(); block && block->AddEntity(added) >= 0) entity.release();
    }
  }
  // Counts as a step even when the element gave no entity, since the counting pass included it.
  ProgressStep();
}

void TsvgReader::ResolvePendingReferences()
{
  TkvDXFLayout* model = FConv.GetModelLayout();
  if (!model) return;
  // Links still without target look again; every container of the block is then loaded again, innermost first.
  std::function<bool(TkvDXFEntity*, int)> resolve = [&](TkvDXFEntity* ABlock, int ADepth) {
    bool any = false;
    if (!ABlock || ADepth > MaxElementDepth + 8) return false;
    for (int i = 0; i < ABlock->GetCount(); ++i) {
      TkvDXFEntity* e = ABlock->GetEntity(i);
      if (auto* group = dynamic_cast<TkvSVGGroup*>(e))
        any = resolve(group->GetBlock(), ADepth + 1) || any;
      else if (auto* link = dynamic_cast<TkvSVGLink*>(e); link && !link->Eref())
        any = link->FindEref(&FConv) || any;
    }
    return any;
  };
  std::function<void(TkvDXFEntity*, int)> reload = [&](TkvDXFEntity* ABlock, int ADepth) {
    if (!ABlock || ADepth > MaxElementDepth + 8) return;
    for (int i = 0; i < ABlock->GetCount(); ++i) {
      auto* c = dynamic_cast<TkvSVGContainer*>(ABlock->GetEntity(i));
      if (!c) continue;
      if (dynamic_cast<TkvSVGGroup*>(c)) reload(c->GetBlock(), ADepth + 1);
      FConv.Loads(c);
    }
  };
  bool any = false;
  // The definitions are settled before the model, whose uses draw from them.
  if (FDefs && resolve(FDefs->GetBlock(), 0)) {
    reload(FDefs->GetBlock(), 0);
    FConv.Loads(FDefs);
    any = true;
  }
  TkvDXFBlock* block = model->GetPaperSpaceBlock();
  if (resolve(block, 0)) any = true;
  // A change in the definitions alone also reloads the model, even if none of its own links was
  // open.
  if (any) {
    reload(block, 0);
    FConv.Loads(block);
  }
}

void TsvgReaderZip::ReadFile()
{
  plat::TMemoryStream unpacked;
  UnicodeString name;
  bool ok = false;
  try {
    ok = ReadGzipStream(*FStream, unpacked, name);
  } catch (const std::exception&) {
    ok = false;
  }
  // A gzip file that does not unpack gives an empty drawing.
  if (!ok) return;
  unpacked.Seek(0, plat::soBeginning);
  plat::TStream* source = FStream;
  FStream = &unpacked;
  // Puts the original stream back however the read ends. It is declared after the unpacked buffer
  // and so destroyed before it, which keeps FStream from pointing at a dead local.
  struct TRestore {
    plat::TStream*& Target;
    plat::TStream* Value;
    ~TRestore() { Target = Value; }
  } restore{FStream, source};
  TsvgReader::ReadFile();
}

// --- The picture -------------------------------------------------------------------------------------------------------

TkvSVGImage::TkvSVGImage() : TkvVectorImage(TkvDXFConverter::CreateEx<TkvSVGConverter>())
{
  CBFormat = 0;
  TkvDXFConverter* doc = GetConverter();
  doc->InitializeSectionsBegin();
  doc->SetUseSHXFonts(false);
  SetStretch(false);
  if (TkvDXFStyle* standard = doc->StyleByName(u"STANDARD")) {
    standard->SetFontName(u"Arial");
    standard->SetPrimaryFont(u"arial.ttf");
  }
}

TObjectPtr<TkvDXFConverter> TkvSVGImage::CreateConverter() const
{
  TkvConverterParams params;
  GetConverterParams(params);
  // The same document class as in the constructor, which the casts to TkvSVGConverter here and in
  // the reader depend on; with another class there would be no fill styles.
  return TkvDXFConverter::CreateEx<TkvSVGConverter>(params);
}

void TkvSVGImage::SetEntityPenWidth(TkvDXFEntity* AEntity)
{
  TkvVectorImage::SetEntityPenWidth(AEntity);
  const TkvSVGContainer* container = dynamic_cast<const TkvSVGContainer*>(AEntity);
  int depth = 0;
  // An entity that is not an SVG container itself takes the setting of the nearest insert around
  // it that is one. The count bounds the walk along the owners.
  for (const TkvDXFInsert* insert = CurDraw().Insert; !container && insert && depth < 4096;
       insert = insert->GetOwnerInsert(), ++depth)
    container = dynamic_cast<const TkvSVGContainer*>(insert);
  if (!container) return;
  SetScaledPenWidth(AEntity, container->VectorEffect() == 0, 1);
}

int TkvSVGImage::DrawEntity(TkvDXFEntity* AEntity)
{
  auto* group = dynamic_cast<TkvSVGGroup*>(AEntity);
  if (!group || IsIterator || (!group->ViewBox() && group->ClipLists().empty()))
    return TkvVectorImage::DrawEntity(AEntity);
  std::vector<gfx::Point> points;
  std::vector<int> counts;
  auto add = [&](const TFPoint& APoint) {
    const TPoint p = GetPoint(APoint);
    points.push_back({p.X, p.Y});
  };
  // The view box wins over clip lists. Its corners are not passed through the group's matrix,
  // unlike the clip points in the other branch.
  if (const auto& box = group->ViewBox()) {
    for (const TF2DPoint& c : {TF2DPoint{0, 0}, TF2DPoint{box->Width, 0}, TF2DPoint{box->Width, box->Height},
                               TF2DPoint{0, box->Height}})
      add(TFPoint{c.X, c.Y, 0});
    counts.push_back(4);
  } else {
    for (const TkvSVGGroup::TClipList& list : group->ClipLists()) {
      // Fewer than three points enclose no area. If no list is left, the group is drawn unclipped.
      if (list.size() < 3) continue;
      for (const TF2DPoint& p : list) add(TransformPoint(TFPoint{p.X, p.Y, 0}, group->GetMatrix()));
      counts.push_back(static_cast<int>(list.size()));
    }
  }
  if (counts.empty()) return TkvVectorImage::DrawEntity(AEntity);
  const int saved = SaveEntityDC(AEntity);
  const int result = TkvVectorImage::DrawEntity(AEntity);
  // On 0 the state goes back at once and nothing is pushed, so FinishEntity has nothing to undo
  // for this group.
  if (result == 0) {
    RestoreEntityDC(AEntity, saved);
    return 0;
  }
  // The points lie in one flat list that counts divides up: two squares give eight points and the
  // counts 4 and 4.
  ApplyClipRegion(AEntity, counts.size() == 1 ? gfx::Region::FromPolygon(points, gfx::fmWinding)
                                              : gfx::Region::FromPolyPolygon(points, counts, gfx::fmAlternate));
  FClips.emplace_back(AEntity, saved);
  return result;
}

bool TkvSVGImage::TextAsOutline(const TkvDXFText& AText, const TkvCADIterate& AParams) const
{
  return AParams.Matrix.EX.X < 0 || AParams.Matrix.EY.Y > 0 || TkvVectorImage::TextAsOutline(AText, AParams);
}

int TkvSVGImage::FinishEntity(TkvDXFEntity* AEntity)
{
  const int result = TkvVectorImage::FinishEntity(AEntity);
  // Groups nest, so the innermost clip is at the back. Entities that set no clip do not match it
  // and leave the stack alone.
  if (!FClips.empty() && FClips.back().first == AEntity) {
    RestoreEntityDC(AEntity, FClips.back().second);
    FClips.pop_back();
  }
  return result;
}

namespace {

bool SvgIsColorCode(TColor AColor)
{
  return AColor == clIndex7Code || AColor == clByLayerCode || AColor == clByBlockCode;
}

// The colour an entity gives itself: an RGB value as it is (its top byte may hold a transparency that makes it look
// like one of the codes), else its colour unless that is one of the codes.
bool SvgOwnColor(const TkvDXFEntity& AEntity, TColor& AColor)
{
  const TkvColorCAD own = AEntity.GetColorCAD();
  const TColor color = own.Active == acRGBColor ? own.Color : AEntity.GetColor();
  // AColor stays untouched on false. GetEntityColor relies on that: if neither the entity nor an
  // insert has a colour, its initial 0, black, remains.
  if (own.Active != acRGBColor && SvgIsColorCode(color)) return false;
  AColor = color;
  return true;
}

}  // namespace

TColor TkvSVGImage::GetEntityColor(TkvDXFEntity* AEntity, TkvDXFInsert* AInsert) const
{
  TColor color = 0;
  if (!AEntity || !SvgOwnColor(*AEntity, color)) {
    int depth = 0;
    for (const TkvDXFInsert* insert = AInsert; insert && depth < 4096; insert = insert->GetOwnerInsert(), ++depth)
      if (SvgOwnColor(*insert, color)) break;
  }
  const TColor rgb = color & 0xFFFFFF, alpha = color & 0xFF000000u;
  TColor result = color;
  // Tested before white, so in black mode white turns into the default colour too. With a default
  // of 0x123456, the black 0x80000000 becomes 0x80123456.
  if (GetDrawMode() == dmBlack || rgb == 0)
    result = (GetEffectiveDefaultColor() & 0xFFFFFF) | alpha;
  else if (rgb == 0xFFFFFF)
    result = (GetEffectiveBackgroundColor() & 0xFFFFFF) | alpha;
  // Only a white at a transparency of 0x1F, 0x2F or 0x3F reads as a code: one step more opaque, it stays a colour.
  if (SvgIsColorCode(result)) result -= 0x01000000u;
  return result;
}

void TkvSVGImage::StopLoading()
{
  TkvVectorImage::StopLoading();
  // Atomic, so the stop may come from another thread while the reader polls it. loadFromStream
  // clears it on starting, so a stop sent before a load does not cancel that load.
  FStopped = true;
}

void TkvSVGImage::loadFromStream(plat::TStream& AStream)
{
  // The styles of an earlier load go while the document they were loaded in is still whole.
  if (auto* svg = dynamic_cast<TkvSVGConverter*>(GetConverter())) svg->ClearFillStyles();
  TkvVectorImage::loadFromStream(AStream);
  // An SVG document opens with its root element, "<svg" at least (an SVGZ file's gzip header is longer).
  RefuseShortFile<EsvgLoadError>(AStream, 4, u"SVG");
  FStopped = false;
  TkvDXFConverter* doc = GetConverter();
  const TkvLoadingImageGuard guard(*this);
  doc->SetLoadingState(true);
  // Closes the load on each way out, so a drawing that failed halfway still gets its extents and
  // leaves the loading state. Locals die in reverse order: the reader goes first, then this runs,
  // and the guard is released last.
  struct TFinish {
    TkvSVGImage& Image;
    TkvDXFConverter* Doc;
    ~TFinish()
    {
      Image.DoProgress(gfx::psEnding, 100, 100);
      Doc->SetLoadingState(false);
      Image.ApplyViewTwist(Doc);
      Image.GetExtents();
      Image.InitPlotSettings(false);
    }
  } finish{*this, doc};
  DoProgress(gfx::psStarting, 0, 100);
  AStream.Seek(0, plat::soBeginning);
  const bool gzip = AStream.Size() >= 2 && IsGzipStream(AStream);
  // The gzip test may have moved the position, and the reader is to start at the first byte.
  AStream.Seek(0, plat::soBeginning);
  std::unique_ptr<TsvgReader> reader =
      gzip ? std::make_unique<TsvgReaderZip>(*doc, AStream) : std::make_unique<TsvgReader>(*doc, AStream);
  reader->SetStopQuery([this] { return FStopped.load(); });
  if (!FileName.empty()) reader->SetBaseFolder(std::filesystem::path(UnicodeToUtf8(FileName)).parent_path());
  reader->SetOnProgress([this](int ADone, int ATotal) {
    // A document without counted elements has a total of 0, which is raised to 1 so that the
    // progress range is not empty.
    DoProgress(gfx::psRunning, ADone, std::max(1, ATotal));
  });
  reader->ReadFile();
}

// --- Registration -------------------------------------------------------------------------------------------------------

namespace {

unsigned SVGClipboardFormat()
{
  // The static registers the format on the first call; later calls answer the same number.
  static const unsigned format = gfx::GraphicRegistry::Instance().registerClipboardFormat(u"Corvane SVG Image");
  return format;
}

}  // namespace

void RegisterSVGReader()
{
  gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  registry.registerFileFormat<TkvSVGImage>("svg", u"SVG image");
  registry.registerFileFormat<TkvSVGImage>("svgz", u"SVG image");
  registry.registerClipboardGraphic(SVGClipboardFormat(), typeid(TkvSVGImage),
                                    [] { return std::make_unique<TkvSVGImage>(); });
  // The extensions are entered twice, in the graphic registry above and in the converter's own
  // list here, which is why UnregisterSVGReader has to clear both.
  TkvDXFConverter::RegisterCADFileExt(u"svg", TkvSVGImage::StaticClass());
  TkvDXFConverter::RegisterCADFileExt(u"svgz", TkvSVGImage::StaticClass());
  RegisterSVGEntityCreators();
}

void UnregisterSVGReader()
{
  gfx::GraphicRegistry::Instance().unregisterGraphicClass(typeid(TkvSVGImage));
  TkvDXFConverter::UnregisterCADFileClass(TkvSVGImage::StaticClass());
}
