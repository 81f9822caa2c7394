// Paper-space viewports: the model-to-paper matrix against points worked out by hand, the scale rules, viewports in
// model space, which viewports draw their contents, the drawing of model space through a viewport and everything it
// puts back (also when a procedure raises), a viewport met again inside its own contents, the MVIEW extended data,
// clipping boundaries, copies and the generated model viewport.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "InsertTestClasses.h"
#include "document/DXFConvViewports.h"
#include "foundation/ExtData.h"

using namespace instest;

namespace {

struct TViewportSetup {
  TFPoint PSpaceCenter{100, 50, 0};
  double PSpaceWidth = 40;
  double PSpaceHeight = 20;
  TFPoint MSpaceCenter{0, 0, 0};
  double MSpaceHeight = 10;
  TFPoint Direction{0, 0, 1};
  double Twist = 0;
  TFPoint Target{0, 0, 0};
};

TkvDXFViewport* NewViewport(const TViewportSetup& ASetup)
{
  auto* viewport = new TkvDXFViewport();
  viewport->SetPSpaceCenter(ASetup.PSpaceCenter);
  viewport->SetPSpaceWidth(ASetup.PSpaceWidth);
  viewport->SetPSpaceHeight(ASetup.PSpaceHeight);
  viewport->SetMSpaceCenter(ASetup.MSpaceCenter);
  viewport->SetMSpaceHeight(ASetup.MSpaceHeight);
  viewport->SetViewDirection(ASetup.Direction);
  viewport->SetViewTwistAngle(ASetup.Twist);
  viewport->SetViewTarget(ASetup.Target);
  return viewport;
}

// A viewport with a handle, as a reader makes it, added to ALayout (the layout's block numbers it by handle) and
// loaded.
TkvDXFViewport* AddViewport(TkvDXFConverter* ADoc, TkvDXFLayout* ALayout, const TViewportSetup& ASetup = {})
{
  TkvDXFViewport* viewport = NewViewport(ASetup);
  viewport->AssignHandle(ADoc);
  EXPECT_GE(ALayout->AddEntity(viewport), 0);
  ADoc->Loads(viewport);
  return viewport;
}

// A paper layout drawn the way a renderer draws it: the document's record set, the layout iterated.
void DrawLayout(TkvDXFConverter* ADoc, TkvDXFLayout* ALayout, TRecorder& ARecorder, TkvCADIterate& AParams,
                TkvCADEntityProc AFinish = {})
{
  ARecorder.Doc = ADoc;
  ADoc->SetParams(&AParams);
  ALayout->Iterate(ADoc, ARecorder.Proc(), AFinish);
}

bool SameMatrix(const TFMatrix& A, const TFMatrix& B)
{
  return Near(A.EX, B.EX) && Near(A.EY, B.EY) && Near(A.EZ, B.EZ) && Near(A.E0, B.E0);
}

int CountFinish(void* Self, TkvDXFEntity*)
{
  ++*static_cast<int*>(Self);
  return 0;
}

// What a procedure saw of the document's viewport state while it was called for one entity.
struct TStateProbe {
  TkvDXFConverter* Doc = nullptr;
  const TkvDXFEntity* Watched = nullptr;
  const TkvDXFLayer* Layer = nullptr;
  bool Cut = false;
  TFRect Rect = BadRectSentinel;
  bool LayerFrozen = false;
  int Seen = 0;

  static int Probe(void* Self, TkvDXFEntity* AEntity)
  {
    auto* probe = static_cast<TStateProbe*>(Self);
    if (AEntity == probe->Watched) {
      ++probe->Seen;
      probe->Cut = probe->Doc->GetViewPortCut();
      probe->Rect = probe->Doc->GetViewPortRect();
      probe->LayerFrozen = probe->Layer->GetIsFrozenByViewPort();
    }
    return 0;
  }
};

// A region: a container of boundary curves.
class TTestRegion : public TkvDXFGroup {
public:
  KV_DECLARE_CLASS()
  TkvCADEntities GetEntType() const override { return ceRegion; }
};

KV_IMPLEMENT_CLASS(TTestRegion, TkvDXFGroup)

TkvDXFPolyline* NewPolyline(const std::vector<TFPoint>& APoints, int32_t AFlags = 0)
{
  auto* polyline = new TkvDXFPolyline();
  polyline->SetFlags(AFlags);
  for (const TFPoint& p : APoints) {
    auto* vertex = new TkvDXFVertex();
    vertex->SetPoint(p);
    polyline->AddEntity(vertex);
  }
  return polyline;
}

}  // namespace

TEST(Viewport, ANewViewport)
{
  auto viewport = Make<TkvDXFViewport>();
  EXPECT_EQ(viewport->GetEntType(), ceViewport);
  EXPECT_TRUE(viewport->IsDrawingEntity());
  EXPECT_EQ(viewport->GetStatusField(), 1);
  EXPECT_EQ(viewport->GetThisID(), 1);
  EXPECT_EQ(viewport->GetOrdIndex(), -1);
  EXPECT_EQ(viewport->GetViewDirection(), (TFPoint{0, 0, 1}));
  EXPECT_EQ(viewport->GetXDataAppName(), u"LMB");
  EXPECT_TRUE(viewport->GetVisibleBoundary());
  EXPECT_EQ(viewport->GetRect().Left, BadRectSentinel.Left);
  EXPECT_EQ(viewport->GetBoundary(nullptr), nullptr);
  // The class is known by name to readers of the XML form.
  RegisterDocumentClasses();
  EXPECT_EQ(GlobalkvTypes().GetClassByName(TkvObject::GetXMLName(TkvDXFViewport::StaticClass())),
            TkvDXFViewport::StaticClass());
}

TEST(Viewport, TheModelToPaperMatrixTakesPointsWhereTheyAreWorkedOutByHand)
{
  struct Case {
    const char* Name;
    TViewportSetup Setup;
    std::vector<std::pair<TFPoint, TFPoint>> Points;  // model point, paper point
  };
  TViewportSetup plain;  // scale 20 / 10 = 2, the model origin at the sheet centre
  TViewportSetup shifted = plain;
  shifted.Target = {1, 2, 0};
  shifted.MSpaceCenter = {5, 5, 0};  // target + centre (6, 7) comes to the sheet centre
  TViewportSetup twisted = plain;
  twisted.Twist = 90;  // the model turned a quarter left on the sheet
  TViewportSetup fromX = plain;
  fromX.Direction = {1, 0, 0};  // looking from +X: model Y to the right, model Z up, model X out of the sheet
  TViewportSetup noHeights = plain;
  noHeights.PSpaceHeight = 0;
  noHeights.MSpaceHeight = 0;  // scale 1
  TViewportSetup noModelHeight = plain;
  noModelHeight.PSpaceHeight = 10;
  noModelHeight.MSpaceHeight = 0;  // scale 1
  const Case cases[] = {
      {"plain", plain, {{{0, 0, 0}, {100, 50, 0}}, {{1, 0, 0}, {102, 50, 0}}, {{0, 3, 0}, {100, 56, 0}}}},
      {"shifted", shifted, {{{6, 7, 0}, {100, 50, 0}}, {{7, 7, 0}, {102, 50, 0}}, {{6, 8, 0}, {100, 52, 0}}}},
      {"twisted", twisted, {{{1, 0, 0}, {100, 52, 0}}, {{0, 1, 0}, {98, 50, 0}}}},
      {"from X", fromX, {{{0, 3, 4}, {106, 58, 0}}, {{5, 0, 0}, {100, 50, 10}}}},
      {"no heights", noHeights, {{{1, 1, 0}, {101, 51, 0}}}},
      {"no model height", noModelHeight, {{{1, 1, 0}, {101, 51, 0}}}},
  };
  for (const Case& c : cases) {
    auto doc = Make<TkvDXFConverter>();
    TkvDXFViewport* viewport = AddViewport(doc.get(), doc->GetLayout(1), c.Setup);
    for (const auto& [model, paper] : c.Points)
      EXPECT_TRUE(Near(TransformPoint(model, viewport->GetMatrix()), paper)) << c.Name;
  }

  // A zero view direction is taken as looking down, and stored so.
  TViewportSetup zero = plain;
  zero.Direction = {0, 0, 0};
  auto viewport = TObjectPtr<TkvDXFViewport>(NewViewport(zero));
  viewport->Loaded(nullptr);
  EXPECT_EQ(viewport->GetViewDirection(), (TFPoint{0, 0, 1}));
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, viewport->GetMatrix()), {102, 50, 0}));
  // The sheet rectangle.
  EXPECT_EQ(viewport->GetRect(), (TFRect{80, 60, 0, 120, 40, 0}));
}

TEST(Viewport, AViewportInModelSpaceIsOffWithoutBorderOrBox)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFViewport* viewport = AddViewport(doc.get(), doc->GetModelLayout());
  EXPECT_TRUE(viewport->IsInModelSpace());
  EXPECT_TRUE(viewport->IsOff());
  EXPECT_EQ(viewport->GetStatusField(), 0);
  EXPECT_FALSE(viewport->GetVisibleBoundary());
  EXPECT_FALSE(viewport->IsDraw());
  EXPECT_FALSE(viewport->ShowsContents());
  EXPECT_EQ(viewport->GetBox().Left, BadRectSentinel.Left);
  EXPECT_EQ(viewport->GetRect(), (TFRect{80, 60, 0, 120, 40, 0}));  // the sheet rectangle is still known
  // It cannot be turned on nor given a border there.
  viewport->SetOff(false);
  EXPECT_TRUE(viewport->IsOff());
  viewport->SetVisibleBoundary(true);
  EXPECT_FALSE(viewport->GetVisibleBoundary());

  // On a sheet: on and off by the flag; off means status 0, on status -1.
  TkvDXFViewport* sheet = AddViewport(doc.get(), doc->GetLayout(1));
  EXPECT_FALSE(sheet->IsInModelSpace());
  sheet->SetOff(true);
  EXPECT_TRUE(sheet->IsOff());
  EXPECT_EQ(sheet->GetFlags() & ViewportFlagOff, ViewportFlagOff);
  EXPECT_EQ(sheet->GetStatusField(), 0);
  EXPECT_TRUE(sheet->IsDraw());  // the border still shows
  sheet->SetOff(false);
  EXPECT_FALSE(sheet->IsOff());
  EXPECT_EQ(sheet->GetStatusField(), -1);
}

TEST(Viewport, WhichViewportsShowTheirContents)
{
  // With an owner: the order index decides (the first viewport of a sheet, order index 0, is the sheet's own).
  auto doc = Make<TkvDXFConverter>();
  TkvDXFViewport* first = AddViewport(doc.get(), doc->GetLayout(1));
  TkvDXFViewport* second = AddViewport(doc.get(), doc->GetLayout(1));
  EXPECT_EQ(first->GetOrdIndex(), 0);
  EXPECT_EQ(second->GetOrdIndex(), 1);
  EXPECT_FALSE(first->ShowsContents());
  EXPECT_TRUE(second->ShowsContents());
  // The box: the rectangle when showing contents or with status 0, else empty.
  EXPECT_EQ(first->GetBox().Left, BadRectSentinel.Left);
  first->SetStatusField(0);
  EXPECT_EQ(first->GetBox(), (TFRect{80, 60, 0, 120, 40, 0}));
  EXPECT_EQ(second->GetBox(), (TFRect{80, 60, 0, 120, 40, 0}));
  second->SetOff(true);
  EXPECT_FALSE(second->ShowsContents());

  // Without an owner: a positive status, and not the sheet's own (ID 1 with order index 0 or below).
  struct Case {
    int32_t Status, ID, OrdIndex;
    bool Shows;
  };
  const Case cases[] = {{1, 2, -1, true}, {0, 2, 5, false}, {-1, 2, 5, false},
                        {1, 1, 0, false}, {1, 1, -1, false}, {1, 1, 1, true}};
  for (const Case& c : cases) {
    auto loose = Make<TkvDXFViewport>();
    loose->SetStatusField(c.Status);
    loose->SetThisID(c.ID);
    loose->SetOrdIndex(c.OrdIndex);
    EXPECT_EQ(loose->ShowsContents(), c.Shows) << c.Status << " " << c.ID << " " << c.OrdIndex;
  }
}

TEST(Viewport, ModelSpaceIsDrawnThroughTheViewportAndEverythingComesBack)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayer* hidden = doc->LayerByName(u"Hidden");
  TkvDXFLayer* shown = doc->LayerByName(u"Shown");
  dtest::TTestEntity* mark = NewPointEntity({1, 0, 0});
  mark->SetLayer(hidden);
  doc->GetModelLayout()->AddEntity(mark);
  TkvDXFLayout* sheet = doc->GetLayout(1);
  TkvDXFViewport* own = AddViewport(doc.get(), sheet);  // order index 0: drawn as itself only when its status is 0
  own->SetStatusField(0);
  TkvDXFViewport* window = AddViewport(doc.get(), sheet);
  window->FrozenLayers().Add(static_cast<int64_t>(hidden->GetHandle()));
  ASSERT_NE(hidden->GetHandle(), 0u);
  LoadConverterEntities(doc.get());

  TRecorder recorder;
  TkvCADIterate params = TopLevelIterateParams();
  params.Matrix.E0 = {1000, 0, 0};  // the caller draws the sheet shifted
  const TkvCADIterate before = params;
  int finished = 0;
  TStateProbe probe{doc.get(), mark, hidden};
  {
    // The recorder and the probe in one procedure.
    struct TBoth {
      TRecorder* Recorder;
      TStateProbe* Probe;
      static int Call(void* Self, TkvDXFEntity* AEntity)
      {
        auto* both = static_cast<TBoth*>(Self);
        TStateProbe::Probe(both->Probe, AEntity);
        return TRecorder::Record(both->Recorder, AEntity);
      }
    } both{&recorder, &probe};
    recorder.Doc = doc.get();
    doc->SetParams(&params);
    sheet->Iterate(doc.get(), {&TBoth::Call, &both}, {&CountFinish, &finished});
  }
  // The sheet's own viewport, the window, then the mark through the window.
  ASSERT_EQ(recorder.Calls.size(), 3u);
  EXPECT_EQ(recorder.Calls[0].Entity, own);
  EXPECT_EQ(recorder.Calls[1].Entity, window);
  EXPECT_EQ(recorder.Calls[2].Entity, mark);
  EXPECT_EQ(finished, 2);  // a finishing call for each viewport
  // The mark (1, 0, 0) of model space: through the window's matrix to (102, 50), then the caller's shift.
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, recorder.Calls[2].Matrix), {1102, 50, 0}));
  EXPECT_TRUE(SameMatrix(recorder.Calls[2].Transform3D, window->GetMatrix()));
  EXPECT_EQ(recorder.Calls[2].Insert, nullptr);
  // Meanwhile: the viewport cut holds the sheet rectangle as the caller draws it, the layer is frozen in it.
  EXPECT_EQ(probe.Seen, 1);
  EXPECT_TRUE(probe.Cut);
  EXPECT_EQ(probe.Rect, (TFRect{1080, 60, 0, 1120, 40, 0}));
  EXPECT_TRUE(probe.LayerFrozen);
  EXPECT_FALSE(shown->GetIsFrozenByViewPort());

  // Afterwards everything is as it was.
  EXPECT_EQ(doc->GetParams(), &params);
  EXPECT_EQ(params.Matrix, before.Matrix);
  EXPECT_EQ(params.DrawMatrix, before.DrawMatrix);
  EXPECT_FALSE(doc->GetViewPortCut());
  EXPECT_EQ(doc->GetViewPortRect().Left, BadRectSentinel.Left);
  EXPECT_FALSE(hidden->GetIsFrozenByViewPort());
  EXPECT_TRUE(SameMatrix(doc->GetTransform3D(), IdentityMatrix));
  EXPECT_FALSE(window->IsActive());

  // Status other than 0 and no contents: nothing at all, not even the finishing call.
  own->SetStatusField(1);
  TRecorder again;
  finished = 0;
  DrawLayout(doc.get(), sheet, again, params, {&CountFinish, &finished});
  EXPECT_EQ(again.Count(own), 0);
  EXPECT_EQ(again.Count(window), 1);
  EXPECT_EQ(finished, 1);
  doc->SetParams(nullptr);
}

TEST(Viewport, AProcedureThatRaisesInsideTheContentsLeavesNothingChanged)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayer* hidden = doc->LayerByName(u"Hidden");
  doc->GetModelLayout()->AddEntity(NewPointEntity({1, 0, 0}));
  doc->GetModelLayout()->AddEntity(NewPointEntity({2, 0, 0}));
  TkvDXFLayout* sheet = doc->GetLayout(1);
  AddViewport(doc.get(), sheet);
  TkvDXFViewport* window = AddViewport(doc.get(), sheet);
  window->FrozenLayers().Add(static_cast<int64_t>(hidden->GetHandle()));
  LoadConverterEntities(doc.get());
  TFMatrix transform = IdentityMatrix;
  transform.E0 = {0, 0, 3};
  doc->SetTransform3D(transform);

  for (int throwAt : {1, 2, 3}) {  // at the window itself, at the first and at the second entity of model space
    TRecorder recorder;
    recorder.ThrowAt = throwAt;
    TkvCADIterate params = TopLevelIterateParams();
    EXPECT_THROW(DrawLayout(doc.get(), sheet, recorder, params), std::runtime_error) << throwAt;
    EXPECT_EQ(doc->GetParams(), &params);
    EXPECT_TRUE(SameMatrix(params.Matrix, IdentityMatrix));
    EXPECT_TRUE(SameMatrix(params.DrawMatrix, IdentityMatrix));
    EXPECT_EQ(params.Additional, 0);
    EXPECT_FALSE(window->IsActive());
    EXPECT_FALSE(doc->GetViewPortCut());
    EXPECT_EQ(doc->GetViewPortRect().Left, BadRectSentinel.Left);
    EXPECT_FALSE(hidden->GetIsFrozenByViewPort());
    EXPECT_TRUE(SameMatrix(doc->GetTransform3D(), transform));
  }
  // A document without a record of its own gets none left behind.
  doc->SetParams(nullptr);
  TRecorder recorder;
  recorder.Doc = doc.get();
  recorder.ThrowAt = 2;
  EXPECT_THROW(sheet->Iterate(doc.get(), recorder.Proc(), {}), std::runtime_error);
  EXPECT_EQ(doc->GetParams(), nullptr);
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, recorder.Calls[1].Matrix), {102, 50, 0}));
}

TEST(Viewport, AViewportMetAgainInsideItsOwnContentsIsSkipped)
{
  // Model space places the sheet's block through an insert: the window would draw itself inside itself.
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayout* sheet = doc->GetLayout(1);
  AddViewport(doc.get(), sheet);
  TkvDXFViewport* window = AddViewport(doc.get(), sheet);
  dtest::TTestEntity* mark = NewPointEntity({1, 0, 0});
  doc->GetModelLayout()->AddEntity(mark);
  AddInsert(doc.get(), nullptr, sheet->GetPaperSpaceBlock(), {0, 0, 0});
  LoadConverterEntities(doc.get());

  TRecorder recorder;
  TkvCADIterate params = TopLevelIterateParams();
  DrawLayout(doc.get(), sheet, recorder, params);
  EXPECT_EQ(recorder.Count(window), 1);
  EXPECT_EQ(recorder.Count(mark), 1);
  EXPECT_FALSE(window->IsActive());
  doc->SetParams(nullptr);
}

TEST(Viewport, TheMViewExtendedData)
{
  auto viewport = Make<TkvDXFViewport>();
  viewport->SetViewTarget({1, 2, 3});
  viewport->SetViewDirection({0, 1, 0});
  viewport->SetViewTwistAngle(12.5);
  viewport->SetMSpaceHeight(40);
  viewport->SetMSpaceCenter({7, 8, 0});
  viewport->SetFrontClipPlane(0.25);
  viewport->SetBackClipPlane(-0.5);
  TkvCADExtendedData data;
  ASSERT_TRUE(viewport->GetExtData(data));
  ASSERT_EQ(data.DataCount(), 14);
  // Code, group code, value as text.
  struct Item {
    int16_t Code;
    int GroupCode;
  };
  const Item items[] = {{1001, 1000}, {1000, 1000}, {1002, 1000}, {1070, 1070}, {1010, 1010},
                        {1010, 1010}, {1040, 1040}, {1040, 1040}, {1040, 1040}, {1040, 1040},
                        {1040, 1040}, {1040, 1040}, {1040, 1040}, {1002, 1000}};
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(data.GetDataCode(i), items[i].Code) << i;
    EXPECT_EQ(data.GetGroupCode(i), items[i].GroupCode) << i;
  }
  EXPECT_EQ(data.GetDataString(0), u"ACAD");
  EXPECT_EQ(data.GetDataString(1), u"MVIEW");
  EXPECT_EQ(data.GetDataString(2), u"{");
  EXPECT_EQ(data.GetDataInt16(3), 16);
  EXPECT_EQ(data.GetDataPoint(4), (TFPoint{1, 2, 3}));
  EXPECT_EQ(data.GetDataPoint(5), (TFPoint{0, 1, 0}));
  const double doubles[] = {12.5, 40, 7, 8, 50, 0.25, -0.5};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(data.GetDataDouble(6 + i), doubles[i]) << i;
  EXPECT_EQ(data.GetDataString(13), u"}");

  // The twist and the clip distances keep double precision.
  viewport->SetViewTwistAngle(0.1);
  EXPECT_EQ(viewport->GetViewTwistAngle(), 0.1);
}

TEST(Viewport, ClippingBoundariesAndTheirOutlines)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayout* sheet = doc->GetLayout(1);
  AddViewport(doc.get(), sheet);
  TkvDXFViewport* window = AddViewport(doc.get(), sheet);
  TkvDXFPolyline* outline = NewPolyline({{85, 45, 0}, {115, 45, 0}, {100, 58, 0}});
  sheet->AddEntity(outline);
  TkvDXFPolyline* stroke = NewPolyline({{0, 0, 0}, {1, 1, 0}});
  sheet->AddEntity(stroke);
  LoadConverterEntities(doc.get());

  // Without a boundary: the sheet rectangle, closed.
  const std::vector<std::vector<TFPoint>> rectangle = window->GetBoundariesAsPoints(doc.get());
  ASSERT_EQ(rectangle.size(), 1u);
  EXPECT_EQ(rectangle[0], (std::vector<TFPoint>{{80, 60, 0}, {120, 60, 0}, {120, 40, 0}, {80, 40, 0}, {80, 60, 0}}));

  // A boundary by handle: resolved among the siblings and kept; the handle then cleared.
  window->SetClippingBoundaryHandle(outline->GetHandle());
  EXPECT_EQ(window->GetBoundary(nullptr), nullptr);  // no document: nothing to resolve with
  EXPECT_EQ(window->GetBoundary(doc.get()), outline);
  EXPECT_EQ(window->GetClippingBoundaryHandle(), 0u);
  EXPECT_EQ(window->GetValidBoundary(doc.get()), outline);
  const auto closed = window->GetBoundariesAsPoints(doc.get());
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], (std::vector<TFPoint>{{85, 45, 0}, {115, 45, 0}, {100, 58, 0}, {85, 45, 0}}));

  // A handle that names nothing leaves the viewport unclipped; two points are no boundary.
  auto loose = Make<TkvDXFViewport>();
  loose->SetClippingBoundaryHandle(0xFFFFFF);
  EXPECT_EQ(loose->GetBoundary(doc.get()), nullptr);
  EXPECT_EQ(loose->GetClippingBoundaryHandle(), 0xFFFFFFu);
  loose->SetBoundary(stroke);
  EXPECT_EQ(loose->GetFlags() & ViewportFlagClipped, ViewportFlagClipped);
  EXPECT_EQ(loose->GetValidBoundary(doc.get()), nullptr);

  // Without an owner the handle is looked up in model space each time, and not kept.
  dtest::TTestEntity* modelEntity = NewPointEntity({0, 0, 0});
  doc->GetModelLayout()->AddEntity(modelEntity);
  doc->Loads(modelEntity);
  auto ownerless = Make<TkvDXFViewport>();
  ownerless->SetClippingBoundaryHandle(modelEntity->GetHandle());
  EXPECT_EQ(ownerless->GetBoundary(doc.get()), modelEntity);
  EXPECT_EQ(ownerless->GetClippingBoundaryHandle(), modelEntity->GetHandle());

  // A region: each curve a list of its own; a line its two ends, a polyline its points, reversed with flag 8.
  auto region = Make<TTestRegion>();
  auto* line = new TkvDXFLine();
  line->SetPoint({0, 0, 0});
  line->SetPoint1({5, 0, 0});
  region->AddEntity(line);
  TkvDXFPolyline* reversed = NewPolyline({{5, 0, 0}, {5, 5, 0}, {0, 5, 0}}, 0x8);
  region->AddEntity(reversed);
  region->AddEntity(dtest::NewEntity(0, ceEntity));  // no kind: left out
  doc->Loads(line);
  doc->Loads(reversed);
  auto regionView = Make<TkvDXFViewport>();
  regionView->SetBoundary(region.get());
  ASSERT_EQ(regionView->GetValidBoundary(doc.get()), region.get());
  const auto curves = regionView->GetBoundariesAsPoints(doc.get());
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(curves[0], (std::vector<TFPoint>{{0, 0, 0}, {5, 0, 0}}));
  EXPECT_EQ(curves[1], (std::vector<TFPoint>{{0, 5, 0}, {5, 5, 0}, {5, 0, 0}}));
  regionView->ReleaseReferences();  // drops the boundary
  EXPECT_EQ(regionView->GetBoundary(doc.get()), nullptr);
}

TEST(Viewport, AFreedBoundaryLeavesTheViewportAndItsCopiesUnclipped)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayout* sheet = doc->GetLayout(1);
  AddViewport(doc.get(), sheet);
  TkvDXFViewport* window = AddViewport(doc.get(), sheet);
  auto* second = new TkvDXFLayout();
  second->SetName(u"Layout2");
  doc->AddLayout(second);
  const std::vector<TFPoint> triangle{{85, 45, 0}, {115, 45, 0}, {100, 58, 0}};
  const auto addOutline = [&] {
    TkvDXFPolyline* outline = NewPolyline(triangle);
    sheet->AddEntity(outline);
    doc->Loads(outline);
    window->SetClippingBoundaryHandle(outline->GetHandle());
    EXPECT_EQ(window->GetBoundary(doc.get()), outline);
    return outline;
  };
  const auto copyInto = [&](TkvDXFLayout* ALayout) {
    auto* copy = new TkvDXFViewport();
    copy->AssignEntity(window);
    ALayout->AddEntity(copy);
    doc->Loads(copy);
    return copy;
  };
  const auto expectUnclipped = [&](TkvDXFViewport* AViewport) {
    EXPECT_EQ(AViewport->GetBoundary(doc.get()), nullptr);
    const auto lists = AViewport->GetBoundariesAsPoints(doc.get());
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].size(), 5u);  // the sheet rectangle
    TkvNode parent;
    const TkvNode* node = AViewport->ToXML(&parent, {xmlGetDefaultValue});
    EXPECT_EQ(node->GetAttributeByName(u"ClippingBoundaryHandle")->ValueAsStr(), u"$0");
  };

  // The boundary polyline leaves its layout and is freed: the viewport and its copy hold no boundary any more.
  TkvDXFPolyline* outline = addOutline();
  TkvDXFViewport* copy = copyInto(second);
  EXPECT_EQ(copy->GetBoundary(doc.get()), outline);
  ASSERT_TRUE(sheet->RemoveEntity(outline));
  FreeObject(outline);
  expectUnclipped(window);
  expectUnclipped(copy);

  // A copy in another layout, then the first layout's block is freed with the boundary in it.
  addOutline();
  TkvDXFViewport* copy2 = copyInto(second);
  ASSERT_EQ(copy2->GetValidBoundary(doc.get()), window->GetBoundary(doc.get()));
  ASSERT_TRUE(doc->DeleteBlock(sheet->GetPaperSpaceBlock(), true));
  expectUnclipped(copy2);
}

TEST(Viewport, ACopyTakesEverythingButBoxRectangleAndOwner)
{
  auto doc = Make<TkvDXFConverter>();
  TViewportSetup setup;
  setup.Twist = 30;
  setup.Target = {1, 2, 3};
  TkvDXFViewport* source = AddViewport(doc.get(), doc->GetLayout(1), setup);
  source->FrozenLayers().Add(42);
  source->SetFrontClipPlane(1.5);
  source->SetThisID(7);
  source->SetXDataAppName(u"APP");
  source->Offset({1, 1, 5});
  auto copy = Make<TkvDXFViewport>();
  copy->AssignEntity(source);
  EXPECT_EQ(copy->GetOwner(), nullptr);
  EXPECT_EQ(copy->GetRect().Left, BadRectSentinel.Left);
  EXPECT_EQ(copy->GetViewTwistAngle(), 30);
  EXPECT_EQ(copy->GetViewTarget(), (TFPoint{1, 2, 3}));
  EXPECT_EQ(copy->GetMSpaceCenter(), (TFPoint{1, 1, 0}));  // Offset moves X and Y only
  EXPECT_EQ(copy->GetFrontClipPlane(), 1.5);
  EXPECT_EQ(copy->GetThisID(), 7);
  EXPECT_EQ(copy->GetXDataAppName(), u"APP");
  EXPECT_TRUE(SameMatrix(copy->GetMatrix(), source->GetMatrix()));
  ASSERT_EQ(copy->FrozenLayers().Count(), 1);
  source->FrozenLayers().Clear();
  EXPECT_EQ(copy->FrozenLayers().Count(), 1);  // a list of its own
}

TEST(Viewport, TheGeneratedModelViewportFitsTheModel)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayout* model = doc->GetModelLayout();
  auto* wide = dtest::NewEntity(0, ceLine);
  wide->Box = {0, 10, 0, 100, 0, 0};
  model->AddEntity(wide);
  doc->Loads(wide);
  model->Loaded(doc.get());
  TkvDXFLayer* frozenInNew = doc->LayerByName(u"NotInNewViewports");
  frozenInNew->SetIsFrozenByNewViewPort(true);

  TObjectPtr<TkvDXFViewport> fitted = doc->GenerateModelViewPort({5, 5, 0}, 10, 10, false, true);
  EXPECT_EQ(fitted->GetMSpaceCenter(), (TFPoint{50, 5, 0}));
  EXPECT_EQ(fitted->GetMSpaceHeight(), 100);  // the model's width decides
  EXPECT_EQ(fitted->GetStatusField(), -1);
  EXPECT_EQ(fitted->GetThisID(), 0);
  ASSERT_EQ(fitted->FrozenLayers().Count(), 1);
  EXPECT_EQ(fitted->FrozenLayers()[0], static_cast<int64_t>(frozenInNew->GetHandle()));
  TObjectPtr<TkvDXFViewport> unfitted = doc->GenerateModelViewPort({5, 5, 0}, 10, 10, true, false);
  EXPECT_EQ(unfitted->GetMSpaceHeight(), 10);
  // Loaded when asked: the sheet rectangle of centre (5, 5) and size 10 x 10.
  EXPECT_EQ(unfitted->GetRect(), (TFRect{0, 10, 0, 10, 0, 0}));

  TObjectPtr<TkvDXFViewport> display = doc->GenerateDisplayViewPort(30, 20);
  EXPECT_EQ(display->GetFlags(), 0x8020);
  EXPECT_EQ(display->GetMSpaceHeight(), 20);
  EXPECT_EQ(display->GetRect(), (TFRect{-15, 10, 0, 15, -10, 0}));
  EXPECT_TRUE(SameMatrix(display->GetMatrix(), IdentityMatrix));
}
