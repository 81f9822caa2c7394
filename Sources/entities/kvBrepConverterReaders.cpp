// The SAT walk from a body record down to the vertex points, the surface and curve readers, and the wireframe.
#include <algorithm>
#include <cmath>

#include "document/DXFConv.h"
#include "entities/kvBrepConverter.h"
#include "foundation/kvConsts.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"

namespace {

// The kinds of node a record is read as (bits of FVisited).
enum TSATNodeKind : uint8_t { nkLump, nkShell, nkFace, nkLoop, nkCoEdge, nkVertexChain };

// The index of AWord in ANames, -1 when it is none of them.
template <size_t N>
int32_t IndexOfWord(std::u16string_view AWord, const std::array<std::string_view, N>& ANames)
{
  for (size_t i = 0; i < N; ++i) {
    const std::string_view name = ANames[i];
    // The sizes are compared first because std::equal reads as many units from AWord as the name
    // has. Only the whole word matches, and case counts.
    if (AWord.size() == name.size() && std::equal(name.begin(), name.end(), AWord.begin())) return int32_t(i);
  }
  return -1;
}

bool IsWord(std::u16string_view AWord, std::string_view AName)
{
  return AWord.size() == AName.size() && std::equal(AName.begin(), AName.end(), AWord.begin());
}

// The text after the first occurrence of AWord and the delimiter that follows it; npos when AWord is absent.
size_t AfterWord(std::u16string_view AText, std::u16string_view AWord, char16_t ADelimiter)
{
  // An empty word would be found at position 0 and send the caller to the start of the text, so it
  // counts as absent.
  if (AWord.empty()) return std::u16string_view::npos;
  size_t pos = AText.find(AWord);
  if (pos == std::u16string_view::npos) return pos;
  pos += AWord.size();
  // With a space as delimiter, "nubs" in "exactcur nubs 3" is found at 9, ends at 13 and gives 14,
  // the place of the 3. A word that ends the text gives the text's size, which substr accepts as
  // an empty rest.
  if (pos < AText.size() && AText[pos] == ADelimiter) ++pos;
  return pos;
}

// The next number of the tokens that is not an empty token; false at the end or for a token that is no number.
bool ReadNumberSkippingEmpty(TkvSATTokens& ATokens, double& AValue)
{
  std::u16string_view token;
  while (ATokens.NextToken(token))
    if (!token.empty()) return TryStrToFloat(token, AValue);
  return false;
}

// Tokens are read until one is an integer; false when none is left.
bool ReadFirstInteger(TkvSATTokens& ATokens, int32_t& AValue)
{
  for (;;) {
    const TkvSATReadResult r = ATokens.ReadInteger(AValue);
    if (r == srConverted) return true;
    // Any other result means there was a token but no integer in it, so the search goes on with
    // the next one.
    if (r == srNoToken) return false;
  }
}

double ReadDoubleOrZero(TkvSATTokens& ATokens)
{
  double value = 0;
  // A missing or unreadable number counts as 0, so a short record yields zeros instead of stopping
  // the parse.
  return ATokens.ReadDouble(value) == srConverted ? value : 0.0;
}

int32_t ReadIntegerOrZero(TkvSATTokens& ATokens)
{
  int32_t value = 0;
  return ATokens.ReadInteger(value) == srConverted ? value : 0;
}

// Knots with multiplicities, read while the tokens last: at most ACount pairs. Answers the sum of the
// multiplicities.
int64_t ReadKnots(TkvSATTokens& ATokens, int32_t ACount, TkvDoubleList& AKnots, TkvIntegerList& AMultiplicities)
{
  int64_t sum = 0;
  // The count comes from the file, so the end of the tokens is a second limit: a huge count stops
  // with the data, and a negative one reads nothing.
  for (int32_t k = 0; k < ACount && !ATokens.AtEnd(); ++k) {
    const double knot = ReadDoubleOrZero(ATokens);
    const int32_t multiplicity = ReadIntegerOrZero(ATokens);
    AKnots.Add(knot);
    AMultiplicities.Add(multiplicity);
    // The sum is 64 bits wide because multiplicities from the file could overflow 32 bits when
    // added.
    sum += multiplicity;
  }
  return sum;
}

// The number of control points of a direction: the multiplicities' sum - degree + 1, never below 0 and never more
// than the tokens still to come could hold.
int32_t ControlPointCount(int64_t ASum, int32_t ADegree, const TkvSATTokens& ATokens)
{
  // Degree 3 with the knots 0 and 1, each of multiplicity 3, has the sum 6 and gives 6 - 3 + 1 = 4
  // points.
  const int64_t count = ASum - ADegree + 1;
  // A point takes three numbers, so a third of the tokens left bounds the count. The callers size
  // lists by the result, and a broken multiplicity must not ask for more memory than the record
  // can justify.
  const int64_t most = static_cast<int64_t>(ATokens.TokensLeftBound() / 3);
  return static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::min<int64_t>(most, INT32_MAX)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The wireframe's placement.

template <class T>
TObjectPtr<T> TkvSATParser::NewWireEntity() const
{
  TObjectPtr<T> entity(new T());
  // The look of the wire entity is copied from the ACIS entity; its geometry and its place in
  // FSatCreateEntity are left to the caller.
  entity->SetLayer(FACIS->GetLayer());
  entity->SetColorCAD(FACIS->GetColorCAD());
  entity->SetLineType(FACIS->GetLineType());
  entity->SetLineTypeScale(FACIS->GetLineTypeScale());
  entity->SetLineWeight(FACIS->GetLineWeight());
  return entity;
}

TFPoint TkvSATParser::ToWorld(const TFPoint& APoint) const
{
  // FBodyTransformed and FBodyMatrix belong to the body being read. ReadBody sets them before its
  // first lump, because the curve readers further down place their entities with them.
  return FBodyTransformed ? TransformPoint(APoint, FBodyMatrix) : APoint;
}

TFPoint TkvSATParser::VectorToWorld(const TFPoint& AVector) const
{
  return FBodyTransformed ? TransformVector(AVector, FBodyMatrix) : AVector;
}

// ---------------------------------------------------------------------------------------------------------------
// The topology walk.

void TkvSATParser::ReadBody(int AIndex)
{
  // FParsingStatus is the failure flag shared by the whole walk. The readers test it after the
  // steps that can clear it, and once it is false they return without reading further.
  if (!FParsingStatus || !FBody) return;
  TFMatrix matrix = IdentityMatrix;
  double scale = 1.0;
  const int transform = GetPointer(AIndex, PointerPosition(5), {}, false, false, false);
  if (!FParsingStatus) return;
  // Without a transform record the body keeps the identity matrix and the scale 1.
  if (transform >= 1) {
    TkvSATTokens tokens = Tokens(GetRecordTail(transform, 1));
    // Versions above 199 have one more number ahead of the matrix; it is read and dropped so that
    // the rows start at the right token.
    if (FHeader.Version > 199) ReadDoubleOrZero(tokens);
    matrix.EX = tokens.ReadPoint();
    matrix.EY = tokens.ReadPoint();
    matrix.EZ = tokens.ReadPoint();
    matrix.E0 = tokens.ReadPoint();
    scale = ReadDoubleOrZero(tokens);
    if (!FParsingStatus) return;
  }
  int lump = GetPointer(AIndex, PointerPosition(3), {}, false, false, false);
  // A negative lump pointer fails the parse, while 0 is accepted and gives a body without lumps.
  // The test comes before AddBody, so a failed record leaves no body behind.
  if (lump < 0) FParsingStatus = false;
  if (!FParsingStatus) return;
  TkvBody* body = FBody->AddBody();
  body->Matrix = matrix;
  body->MatrixPlus = scale;
  // The wireframe takes the body's transform: the matrix rows times the scale, then the translation.
  FBodyTransformed = !(matrix == IdentityMatrix) || scale != 1.0;
  // The model keeps matrix and scale apart, but the wireframe needs them in one. With scale 2 and
  // identity rows, EX becomes (2, 0, 0) while the translation E0 stays as read.
  FBodyMatrix = matrix;
  FBodyMatrix.EX = ScalePoint(matrix.EX, scale);
  FBodyMatrix.EY = ScalePoint(matrix.EY, scale);
  FBodyMatrix.EZ = ScalePoint(matrix.EZ, scale);
  while (lump > 0 && FParsingStatus) lump = ReadLump(lump, body);
}

int TkvSATParser::ReadLump(int AIndex, TkvBody* ABody)
{
  // A lump record is read once. Meeting it again gives -1, which ends the loop in ReadBody without
  // failing the parse, so a chain of lumps that leads back into itself still stops.
  if (!FParsingStatus || !FirstVisit(AIndex, nkLump)) return -1;
  TkvBrepLump* lump = ABody->AddLump();
  int shell = GetPointer(AIndex, PointerPosition(4), {u"shell"}, true, false, true);
  while (shell > 0 && FParsingStatus) shell = ReadShell(shell, lump);
  if (!FParsingStatus) return -1;
  // The answer is the next lump. Siblings are walked by the caller's loop and not by recursion, so
  // a long chain does not deepen the stack; shells, faces and loops work the same way.
  return GetPointer(AIndex, PointerPosition(3), {}, false, false, false);
}

int TkvSATParser::ReadShell(int AIndex, TkvBrepLump* ALump)
{
  if (!FParsingStatus || !FirstVisit(AIndex, nkShell)) return -1;
  TkvBrepShell* shell = ALump->AddShell();
  int face = GetPointer(AIndex, PointerPosition(5), {u"face"}, true, false, true);
  while (face > 0 && FParsingStatus) face = ReadFace(face, shell);
  if (!FParsingStatus) return -1;
  return GetPointer(AIndex, PointerPosition(3), {}, false, false, false);
}

int TkvSATParser::ReadFace(int AIndex, TkvBrepShell* AShell)
{
  if (!FParsingStatus || !FirstVisit(AIndex, nkFace)) return -1;
  TkvBrepFace* face = AShell->AddFace();
  // ReadCurve sets this flag from deep inside the loops, so it has to be cleared for each face
  // before they are read.
  FBadSurface = false;
  if (HasWord(AIndex, u"reversed") > 0) face->SetOrientation(1);
  const int surface = GetPointer(AIndex, PointerPosition(7), {}, false, false, false);
  // A face without a surface pointer, or with a surface kind that ReadSurface does not know, stays
  // in the model with a nil surface.
  if (surface > 0 && FParsingStatus) ReadSurface(surface, face);
  int loop = GetPointer(AIndex, PointerPosition(4), {}, false, false, false);
  while (loop > 0 && FParsingStatus) loop = ReadLoop(loop, face);
  // This waits until all loops are read, since any edge may have raised the flag. Only the surface
  // is dropped: the face keeps its loops and edges.
  if (FBadSurface) face->SetSufface(nullptr);
  if (!FParsingStatus) return -1;
  return GetPointer(AIndex, PointerPosition(3), {}, false, false, false);
}

int TkvSATParser::ReadLoop(int AIndex, TkvBrepFace* AFace)
{
  if (!FParsingStatus || !FirstVisit(AIndex, nkLoop)) return -1;
  // In wireframe mode a plain entity goes in ahead of the entities of each loop. It is added
  // before the first coedge is checked, so a loop that fails there has already left one.
  if (MakesWireframe()) FSatCreateEntity->AddEntity(TObjectPtr<TkvDXFEntity>(new TkvDXFEntity()).release());
  const int first =
      ExpectKind(GetPointer(AIndex, PointerPosition(4), {}, false, false, false), {u"coedge", u"tcoedge-coedge"});
  // The loop node is added only after the first coedge has proved to be of an expected kind.
  if (!FParsingStatus) return -1;
  TkvBrepLoop* loop = AFace->AddLoop();
  // The ring ends when it comes round to its first coedge, or at a coedge read before (a ring that does not pass
  // its start again).
  int coedge = first;
  // Coedges 10, 11, 12 that lead back to 10 are each read once, and the comparison with first ends
  // the ring. If 12 leads back to 11 instead, the visit mark ends it.
  while (FParsingStatus && FirstVisit(coedge, nkCoEdge)) {
    const int next = ReadCoEdge(coedge, loop);
    if (!FParsingStatus || next == first) break;
    coedge = next;
  }
  if (!FParsingStatus) return -1;
  return GetPointer(AIndex, PointerPosition(3), {}, false, false, false);
}

int TkvSATParser::ReadCoEdge(int AIndex, TkvBrepLoop* ALoop)
{
  const int edge =
      ExpectKind(GetPointer(AIndex, PointerPosition(6), {}, false, false, false), {u"edge", u"tedge-edge"});
  // An edge pointer of the wrong kind stops here, before a coedge node is made.
  if (!FParsingStatus) return -1;
  FCoEdgeReversed = HasWord(AIndex, u"reversed") != 0;
  TkvBrepCoEdge* coedge = ALoop->AddCoEdge();
  if (FCoEdgeReversed) coedge->SetOrientation(1);
  ReadEdge(edge, coedge);
  if (!FParsingStatus) return -1;
  // ReadLoop compares this next coedge with its first one to see that the ring is closed.
  return GetPointer(AIndex, PointerPosition(3), {}, false, true, false);
}

void TkvSATParser::ReadEdge(int AIndex, TkvBrepCoEdge* ACoEdge)
{
  // Both ends are resolved before AddEdge, so a broken vertex leaves no half-filled edge. They
  // stay in FPoints, where ReadStraight and ReadEllipse pick them up for the wireframe.
  for (int k = 0; k < 2; ++k) {
    const int vertex = ExpectKind(GetPointer(AIndex, PointerPosition(3 + k), {}, false, false, false),
                                  {u"vertex", u"tvertex-vertex"});
    if (!FParsingStatus || !ReadVertexPoint(vertex, FPoints[k])) return;
  }
  TkvBrepEdge* edge = ACoEdge->AddEdge();
  edge->PointA = FPoints[0];
  edge->PointB = FPoints[1];
  const std::u16string_view tail = GetRecordTail(AIndex, PointerPosition(2));
  TkvSATTokens tokens = Tokens(tail);
  tokens.ReadWord();
  // The second word tells two layouts apart. In "$7 0 $8 1.5" it is a number, so the parameters
  // are 0 and 1.5; in "$7 $8" it is a pointer, and both parameters keep their 0.
  if (tokens.ReadWord().find(u'$') == std::u16string_view::npos) {
    // The test has used up two words, so reading restarts at the first vertex pointer.
    tokens.SetPosition(0);
    tokens.ReadWord();
    edge->StartParam = ReadDoubleOrZero(tokens);
    tokens.ReadWord();
    edge->EndParam = ReadDoubleOrZero(tokens);
  }
  // This must be set before ReadCurve, because the ellipse and spline readers use it to give their
  // entity its sense.
  FEdgeReversed = HasWord(AIndex, u"reversed") != 0;
  if (FEdgeReversed) edge->SetOrientation(1);
  const int curve = GetPointer(AIndex, PointerPosition(6), {}, false, false, false);
  if (curve > 0 && FParsingStatus) ReadCurve(curve, edge);
}

bool TkvSATParser::ReadVertexPoint(int AVertex, TFPoint& APoint)
{
  // The chain from a vertex record to its point record, followed once per vertex record: the records met on the
  // way are marked, and a record met again ends the chain as a broken one.
  std::vector<int> chain;
  int vertex = AVertex;
  bool found = false;
  TFPoint point{};
  while (FParsingStatus) {
    // The known points are looked up before the visit mark is tested. A vertex shared by two edges
    // is already marked at its second use, and the other order would take it for a broken chain.
    if (const auto known = FVertexPoints.find(vertex); known != FVertexPoints.end()) {
      point = known->second;
      found = true;
      break;
    }
    if (!FirstVisit(vertex, nkVertexChain)) {
      FParsingStatus = false;
      break;
    }
    chain.push_back(vertex);
    const int target = GetPointer(vertex, PointerPosition(4), {}, false, false, false);
    const std::u16string_view record = GetRecord(target);
    if (!FParsingStatus) break;
    // A target whose text holds "point" ends the chain. Its first three tail fields are the
    // coordinates, and a field that is no number counts as 0.
    if (record.find(u"point") != std::u16string_view::npos) {
      const std::u16string_view tail = GetRecordTail(target, PointerPosition(2));
      point = {StrToFloatDef(GetField(tail, 0), 0), StrToFloatDef(GetField(tail, 1), 0),
               StrToFloatDef(GetField(tail, 2), 0)};
      found = FParsingStatus;
      break;
    }
    // An attribute record cannot lead to a point, so it fails the parse; any other record becomes
    // the next link.
    if (record.find(u"attrib") != std::u16string_view::npos) {
      FParsingStatus = false;
      break;
    }
    vertex = target;
  }
  if (!found) return false;
  // Each record passed on the way gets the point. If vertex 5 leads to 9 and 9 to the point, both
  // 5 and 9 are answered from the map from then on.
  for (const int v : chain) FVertexPoints.emplace(v, point);
  APoint = point;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Surfaces.

void TkvSATParser::ReadSurface(int AIndex, TkvBrepFace* AFace)
{
  const UnicodeString name = GetRecordName(AIndex);
  if (!FParsingStatus) return;
  // Each branch reads its tokens from the same tail, and its reads follow the order of the fields
  // in the record, so they cannot be rearranged.
  const auto tail = [&] { return Tokens(GetRecordTail(AIndex, PointerPosition(2))); };
  std::unique_ptr<TkvBrepSurface> surface;
  if (name == u"plane-surface") {
    TkvSATTokens tokens = tail();
    auto plane = std::make_unique<TkvBrepPlaneSurface>();
    plane->RootPoint = tokens.ReadPoint();
    plane->Normal = tokens.ReadPoint();
    plane->UDeriv = tokens.ReadPoint();
    plane->ReverseV = HasWord(AIndex, u"reverse_v") > 0;
    surface = std::move(plane);
  } else if (name == u"sphere-surface") {
    TkvSATTokens tokens = tail();
    auto sphere = std::make_unique<TkvBrepSphereSurface>();
    sphere->Center = tokens.ReadPoint();
    sphere->Radius = ReadDoubleOrZero(tokens);
    sphere->UVOridir = tokens.ReadPoint();
    sphere->PoleDir = tokens.ReadPoint();
    sphere->ReverseV = HasWord(AIndex, u"reverse_v") > 0;
    surface = std::move(sphere);
  } else if (name == u"torus-surface") {
    TkvSATTokens tokens = tail();
    auto torus = std::make_unique<TkvBrepTorusSurface>();
    torus->Center = tokens.ReadPoint();
    torus->Normal = tokens.ReadPoint();
    torus->MajorRadius = ReadDoubleOrZero(tokens);
    torus->MinorRadius = ReadDoubleOrZero(tokens);
    torus->UVOridir = tokens.ReadPoint();
    torus->ReverseV = HasWord(AIndex, u"reverse_v") > 0;
    surface = std::move(torus);
  } else if (name == u"cone-surface") {
    TkvSATTokens tokens = tail();
    auto cone = std::make_unique<TkvBrepConeSurface>();
    // The cone record starts with its base ellipse, which is filled in place. The sine comes
    // before the cosine, the reverse of the order in which the members are declared.
    TkvBrepEllipsCurve& base = cone->Base();
    base.Center = tokens.ReadPoint();
    base.Normal = tokens.ReadPoint();
    base.MajorAxis = tokens.ReadPoint();
    base.RadiusRatio = ReadDoubleOrZero(tokens);
    tokens.ReadInterval(base.RangeaA, base.RangeaB);
    cone->SineAngle = ReadDoubleOrZero(tokens);
    cone->CosineAngle = ReadDoubleOrZero(tokens);
    cone->UParamScale = ReadDoubleOrZero(tokens);
    cone->ReverseU = HasWord(AIndex, u"reversed") > 0;
    surface = std::move(cone);
  } else if (name == u"spline-surface") {
    surface = ReadSplineSurface(AIndex);
  }
  // An unknown name, or a spline kind that ReadSplineSurface turns down, leaves the pointer empty
  // and the face without a surface; the parse goes on.
  if (surface) AFace->SetSufface(std::move(surface));
}

std::unique_ptr<TkvBrepSurface> TkvSATParser::ReadSplineSurface(int AIndex)
{
  const std::u16string_view data = GetRecordData(AIndex);
  if (!IsWord(GetField(data, 1), AcisSplineSurfaceNames[0])) return nullptr;  // "sweepsur" and the rest: none
  auto surface = std::make_unique<TkvBrepExactSplineSurface>();
  const bool laterLayout =
      FHeader.VersionOriginal > 300 || (FConverter && FConverter->HeadVarStruct().Version > acR2000);
  // Later layouts have one more field ahead of the form word, so it moves from field 2 to field 3.
  // FConverter may be null, and then the file's version alone decides.
  const std::u16string_view form = GetField(data, laterLayout ? 3 : 2);
  const size_t start = AfterWord(data, form, FDelimiter);
  // When the form field is empty the face still gets a surface object, but with degree 0 and empty
  // lists.
  if (start == std::u16string_view::npos) return surface;
  TkvSATTokens tokens = Tokens(data.substr(start));
  const bool nurbs = form == u"nurbs";
  TkvBrepBs3Surface& u = surface->Bs3SurfaceU();
  TkvBrepBs3Surface& v = surface->Bs3SurfaceV();
  u.Degree = ReadIntegerOrZero(tokens);
  v.Degree = ReadIntegerOrZero(tokens);
  if (nurbs) tokens.ReadWord();  // the rational flag
  // Only these two forms carry closure and singularity words. A word outside the name lists is
  // stored as -1; for other forms the codes stay 0.
  if (nurbs || form == u"nubs") {
    u.IdentClosere = IndexOfWord(tokens.ReadWord(), AcisClosureNamesEx);
    v.IdentClosere = IndexOfWord(tokens.ReadWord(), AcisClosureNamesEx);
    u.IdentSingularities = IndexOfWord(tokens.ReadWord(), AcisSingularityNames);
    v.IdentSingularities = IndexOfWord(tokens.ReadWord(), AcisSingularityNames);
  }
  // Both counts stand ahead of the knots, and all U knots come before the V knots.
  const int32_t uKnots = ReadIntegerOrZero(tokens);
  const int32_t vKnots = ReadIntegerOrZero(tokens);
  const int64_t uSum = ReadKnots(tokens, uKnots, u.Knots, u.Multiplicities);
  const int64_t vSum = ReadKnots(tokens, vKnots, v.Knots, v.Multiplicities);
  // Both counts are taken after all knots are read, so they share one bound. U with degree 3 and
  // sum 6 has 4 points, V with degree 1 and sum 2 has 2, which makes 8 points in the grid.
  const int32_t uCount = ControlPointCount(uSum, u.Degree, tokens);
  const int32_t vCount = ControlPointCount(vSum, v.Degree, tokens);
  // The lists of the two directions are only sized here; the coordinates read below go to
  // ControlPointsUV.
  u.ControlPoints.SetCount(uCount);
  v.ControlPoints.SetCount(vCount);
  // The product of two 32-bit counts needs 64 bits. When the tokens run out first, the grid list
  // ends up shorter than total.
  const int64_t total = int64_t(uCount) * vCount;
  for (int64_t k = 0; k < total && !tokens.AtEnd(); ++k) {
    surface->ControlPointsUV().Add(tokens.ReadPoint());
    // In the "nurbs" form a weight follows each point directly, so it has to be read in the same
    // turn. In other forms WeightsUV stays empty.
    if (nurbs) surface->WeightsUV().Add(ReadDoubleOrZero(tokens));
  }
  return surface;
}

// ---------------------------------------------------------------------------------------------------------------
// Curves.

void TkvSATParser::ReadCurve(int AIndex, TkvBrepEdge* AEdge)
{
  const UnicodeString name = GetRecordName(AIndex);
  if (!FParsingStatus) return;
  if (name == u"straight-curve") {
    TkvSATTokens tokens = Tokens(GetRecordTail(AIndex, PointerPosition(2)));
    ReadStraight(tokens, AEdge);
  } else if (name == u"ellipse-curve") {
    TkvSATTokens tokens = Tokens(GetRecordTail(AIndex, PointerPosition(2)));
    ReadEllipse(tokens, AEdge);
  } else if (name == u"intcurve-curve") {
    // With a mesh builder the curve goes into the model. Without one the edge gets no curve, the
    // face is marked to lose its surface, and the curve is turned into a wireframe spline.
    if (FMeshBuilder) {
      ReadExactCurve(AIndex, AEdge);
    } else {
      FBadSurface = true;
      MakeWireSpline(AIndex);
    }
  } else {
    FBadSurface = true;  // "helix" and every other kind
  }
}

void TkvSATParser::ReadStraight(TkvSATTokens& ATokens, TkvBrepEdge* AEdge)
{
  auto straight = std::make_unique<TkvBrepStraightCurve>();
  straight->Root = ATokens.ReadPoint();
  straight->Direction = ATokens.ReadPoint();
  ATokens.ReadInterval(straight->RangeaA, straight->RangeaB);
  AEdge->SetCurve(std::move(straight));
  if (!MakesWireframe()) return;
  TObjectPtr<TkvDXFLine> line = NewWireEntity<TkvDXFLine>();
  // The line runs between the edge's vertex points, since the curve itself gives only a root and a
  // direction.
  line->SetPoint(ToWorld(FPoints[0]));
  line->SetPoint1(ToWorld(FPoints[1]));
  FSatCreateEntity->AddEntity(line.release());
}

void TkvSATParser::ReadEllipse(TkvSATTokens& ATokens, TkvBrepEdge* AEdge)
{
  auto curve = std::make_unique<TkvBrepEllipsCurve>();
  curve->Center = ATokens.ReadPoint();
  curve->Normal = ATokens.ReadPoint();
  curve->MajorAxis = ATokens.ReadPoint();
  for (;;) {
    // Tokens that are no number are skipped until the ratio is found; if none is left, the ratio
    // is 0.
    const TkvSATReadResult r = ATokens.ReadDouble(curve->RadiusRatio);
    if (r == srConverted) break;
    if (r == srNoToken) {
      curve->RadiusRatio = 0;
      break;
    }
  }
  ATokens.ReadInterval(curve->RangeaA, curve->RangeaB);
  // The reference is taken before the move because curve is null afterwards. The ellipse itself
  // stays where it is, now owned by the edge.
  const TkvBrepEllipsCurve& e = *curve;
  AEdge->SetCurve(std::move(curve));
  if (!MakesWireframe()) return;

  // The ellipse in the body's place: the centre moves, both axes turn and scale, and the normal follows the axes
  // (a mirroring transform turns the ellipse's sense round with it).
  TFPoint center = ToWorld(e.Center);
  TFPoint major = VectorToWorld(e.MajorAxis);
  TFPoint normal = e.Normal;
  if (FBodyTransformed) {
    // The minor direction is built in the body's own coordinates and then transformed like the
    // major one. With X mirrored, major (1, 0, 0) and normal (0, 0, 1) become major (-1, 0, 0) and
    // minor (0, 1, 0), whose cross product is (0, 0, -1).
    const TFPoint minor = VectorToWorld(CrossProduct(NormalizeVector(e.Normal), e.MajorAxis));
    const TFPoint turned = NormalizeVector(CrossProduct(major, minor));
    // When the transform flattens the axes, their cross product has no length, and the transformed
    // normal is used instead.
    normal = SquaredLength(turned) > 0 ? turned : NormalizeVector(VectorToWorld(e.Normal));
  }
  TFPoint start = ToWorld(FPoints[0]);
  TFPoint end = ToWorld(FPoints[1]);
  // A reversed edge runs against its curve: its points lie on the curve from the end vertex to the start vertex.
  if (FEdgeReversed) SwapPoints(start, end);
  // Axis, centre and both ends are taken into the coordinate system of the same normal, so the
  // angles below are measured in one frame. The normal itself is not converted.
  if (IsExtrusionNotDefault(normal)) {
    WCSToOCS(major, normal);
    WCSToOCS(center, normal);
    WCSToOCS(start, normal);
    WCSToOCS(end, normal);
  }
  TObjectPtr<TkvDXFEllipse> ellipse = NewWireEntity<TkvDXFEllipse>();
  ellipse->SetPoint(center);
  ellipse->SetExtrusion(normal);
  ellipse->SetRadPt(major);
  ellipse->SetRatio(e.RadiusRatio);
  const double startAngle = EllipseParamAngle(center, major, start, true, e.RadiusRatio);
  double endAngle = EllipseParamAngle(center, major, end, true, e.RadiusRatio);
  // The end angle must lie beyond the start: 270 to 90 becomes 270 to 450, a half turn. Equal
  // angles, as on an edge that closes on itself, become a full turn of 360.
  if (startAngle >= endAngle) endAngle += 360;
  ellipse->SetStartAngle(startAngle);
  ellipse->SetEndAngle(endAngle);
  ellipse->SetIsExtruded(false);
  // The ends were swapped above, so this flipped flag is what still marks the entity as coming
  // from a reversed edge.
  if (FEdgeReversed) ellipse->SetFlags(ellipse->GetFlags() ^ 8);
  FSatCreateEntity->AddEntity(ellipse.release());
}

void TkvSATParser::ReadExactCurve(int AIndex, TkvBrepEdge* AEdge)
{
  const std::u16string_view data = GetRecordData(AIndex);
  if (IndexOfWord(GetField(data, 1), AcisIntCurveNames) < 0) return;  // other kinds: the edge has no curve
  auto curve = std::make_unique<TkvBrepExactCurve>();
  const std::u16string_view field2 = GetField(data, 2);
  double number = 0;
  // The form word is in field 2 when that field is itself a form name, in field 4 when field 2 is
  // a number, and in field 3 otherwise.
  const int formField = IndexOfWord(field2, AcisSplineFormNames) >= 0 ? 2 : TryStrToFloat(field2, number) ? 4 : 3;
  const std::u16string_view form = GetField(data, formField);
  const size_t start = AfterWord(data, form, FDelimiter);
  // Without a form word the edge still gets an exact curve, with an empty B-spline.
  if (start != std::u16string_view::npos) {
    TkvSATTokens tokens = Tokens(data.substr(start));
    TkvBrepBs3Curve& bs = curve->Bs3Curve();
    const bool nurbs = form == u"nurbs";
    bs.Degree = ReadIntegerOrZero(tokens);
    bs.IdentClosere = IndexOfWord(tokens.ReadWord(), AcisClosureNames);
    const int32_t knots = ReadIntegerOrZero(tokens);
    const int64_t sum = ReadKnots(tokens, knots, bs.Knots, bs.Multiplicities);
    const int64_t count = sum - bs.Degree + 1;
    // The count needs no clamping because points are added one at a time: a negative count adds
    // none, and one that is too large stops with the tokens.
    for (int64_t k = 0; k < count && !tokens.AtEnd(); ++k) {
      bs.ControlPoints.Add(tokens.ReadPoint());
      if (nurbs) bs.Weights.Add(ReadDoubleOrZero(tokens));
    }
    ReadDoubleOrZero(tokens);
    for (int k = 0; k < 4; ++k) tokens.ReadWord();
  }
  AEdge->SetCurve(std::move(curve));
}

void TkvSATParser::MakeWireSpline(int AIndex)
{
  const std::u16string_view data = GetRecordData(AIndex);
  const size_t afterNubs = AfterWord(data, u"nubs", FDelimiter);
  const size_t afterNurbs = AfterWord(data, u"nurbs", FDelimiter);
  const bool nurbs = afterNurbs != std::u16string_view::npos;
  // Degree 3 stands when the record has no form word or no integer follows it.
  int32_t degree = 3;
  const size_t formEnd = nurbs ? afterNurbs : afterNubs;
  if (formEnd != std::u16string_view::npos) {
    TkvSATTokens tokens = Tokens(data.substr(formEnd));
    if (tokens.ReadInteger(degree) != srConverted) degree = 3;
  }
  size_t position = 0;
  // The knot count follows the last of these words, so the farthest end wins. In "nubs 3 open 2 0
  // 3 1 3" the ends are 5 and 12, and reading from 12 gives 2 knots instead of the degree.
  for (const std::u16string_view word : {u"nubs", u"nurbs", u"open", u"closed", u"periodic"}) {
    const size_t after = AfterWord(data, word, FDelimiter);
    if (after != std::u16string_view::npos) position = std::max(position, after);
  }
  const size_t bldcur = AfterWord(data, u"bldcur", FDelimiter);
  if (bldcur != std::u16string_view::npos) {
    TkvSATTokens words = Tokens(data.substr(bldcur));
    words.ReadWord();
    const std::u16string_view second = words.ReadWord();
    if (second == u"open" || second == u"periodic") return;
  }
  // The degree is stored as a uint8_t below, where 256 would turn into 0.
  if (degree < 1 || degree > 255) return;

  TkvSATTokens tokens = Tokens(data.substr(std::min(position, data.size())));
  TObjectPtr<TkvDXFSpline> spline = NewWireEntity<TkvDXFSpline>();
  int32_t knotCount = 0;
  if (!ReadFirstInteger(tokens, knotCount)) knotCount = 0;
  // A knot is repeated as its multiplicity says; more knots than the data could give control points for means a
  // broken record, which gets no spline.
  const int64_t knotLimit = static_cast<int64_t>(data.size()) + 2 * int64_t(degree) + 2;
  int64_t knotsAdded = 0;
  for (int32_t k = 0; k < knotCount && !tokens.AtEnd(); ++k) {
    const double knot = ReadDoubleOrZero(tokens);
    const int32_t multiplicity = ReadIntegerOrZero(tokens);
    // A multiplicity of 0 or less adds no knot and must not lower the running total that the limit
    // is checked against.
    if (multiplicity <= 0) continue;
    knotsAdded += multiplicity;
    // The check comes before the knots are added, so one huge multiplicity cannot fill memory. For
    // 100 characters of data and degree 3 the limit is 100 + 6 + 2 = 108.
    if (knotsAdded > knotLimit) return;
    for (int32_t m = 0; m < multiplicity; ++m) spline->AddKnot(knot);
  }
  const int knots = spline->KnotCount();
  if (knots >= (bldcur != std::u16string_view::npos ? 3 : 2)) {
    // Repeated knots are already counted one by one here: 0 0 0 1 1 1 with degree 3 gives 6 - 3 +
    // 1 = 4 control points.
    const int64_t expected = int64_t(knots) - degree + 1;
    for (int64_t k = 0; k < expected; ++k) {
      TFPoint p{};
      // A point that lacks a coordinate is not added, and it ends the list.
      if (!ReadNumberSkippingEmpty(tokens, p.X) || !ReadNumberSkippingEmpty(tokens, p.Y) ||
          !ReadNumberSkippingEmpty(tokens, p.Z))
        break;
      // Moving the control points moves the whole curve, so knots and weights need no change.
      spline->Controls().Add(ToWorld(p));
      if (nurbs) {
        double weight = 0;
        // A missing weight is stored as 0 to keep one weight for each control point.
        if (!ReadNumberSkippingEmpty(tokens, weight)) weight = 0;
        spline->AddWeight(weight);
      }
    }
  }
  if (spline->ControlCount() < 2) return;
  spline->SetDegree(static_cast<uint8_t>(degree));
  if (degree == 2) spline->SetFlags(spline->GetFlags() | 4);
  // The record can hold one knot less at each end than the spline entity needs. The cubic 0 0 0 1
  // 1 1 with 4 points has a difference of 2, so both end knots are doubled, giving 8 = 4 + 3 + 1.
  if (knots > 0 && knots - spline->ControlCount() < 4) {
    spline->Knots().Insert(0, spline->GetKnot(0));
    // The last index is asked for again because the insertion at the front has moved it.
    spline->AddKnot(spline->GetKnot(spline->KnotCount() - 1));
  }
  // The control points keep the order of the curve; a reversed edge changes only this flag.
  if (FEdgeReversed) spline->SetFlags(spline->GetFlags() ^ 8);
  FSatCreateEntity->AddEntity(spline.release());
}
