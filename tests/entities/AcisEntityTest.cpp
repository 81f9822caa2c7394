// The ACIS entities: loading the data (SAT, SAB, files), parsing once per change, assignment, the sub-entity group
// the writers walk, the B-rep group family and the stack.
#include <gtest/gtest.h>

#include <fstream>

#include "AcisTestSupport.h"
#include "foundation/kvFunctionGeometry.h"
#include "support/TestSupport.h"

namespace acis_entity_test {

using namespace acistest;

// The SAB of one straight edge of a face of a region (the records of a SAT file of version 700).
std::vector<uint8_t> EdgeRegionSab()
{
  // Pointers name records by their position in the writing order, header as 0: body 1, lump 2,
  // shell 3, face 4, loop 5, coedge 6, edge 7, vertices 8 and 9, points 10 and 11, curve 12. A
  // record put in or taken out shifts all later numbers, so the pointers have to be renumbered
  // with it.
  TSabWriter sab;
  sab.Ident("asmheader").Pointer(-1).Int(-1).Str7("223.0.1.1930").End();  // record 0
  sab.Ident("body").Pointer(-1).Int(-1).Pointer(-1).Pointer(2).Pointer(-1).Pointer(-1).End();
  sab.Ident("lump").Pointer(-1).Int(-1).Pointer(-1).Pointer(-1).Pointer(3).Pointer(1).End();
  sab.Ident("shell").Pointer(-1).Int(-1).Pointer(-1).Pointer(-1).Pointer(-1).Pointer(4).Pointer(-1).Pointer(2).End();
  sab.Ident("face").Pointer(-1).Int(-1).Pointer(-1).Pointer(-1).Pointer(5).Pointer(3).Pointer(-1).Pointer(-1)
      .Tag(11).Tag(11).End();
  sab.Ident("loop").Pointer(-1).Int(-1).Pointer(-1).Pointer(-1).Pointer(6).Pointer(4).End();
  // Both neighbour pointers name record 6, the coedge itself, so the loop is a closed ring of one
  // coedge.
  sab.Ident("coedge").Pointer(-1).Int(-1).Pointer(-1).Pointer(6).Pointer(6).Pointer(-1).Pointer(7).Tag(10)
      .Pointer(5).Int(0).Pointer(-1).End();
  // The parameters agree with the curve: from (1, 2, 0) along (1, 0, 0), parameter 0 gives the
  // point of vertex 8 and parameter 3 gives (4, 2, 0), the point of vertex 9.
  sab.Ident("edge").Pointer(-1).Int(-1).Pointer(-1).Pointer(8).Double(0).Pointer(9).Double(3).Pointer(6)
      .Pointer(12).Tag(11).Str7("unknown").End();
  sab.Ident("vertex").Pointer(-1).Int(-1).Pointer(-1).Pointer(7).Int(0).Pointer(10).End();
  sab.Ident("vertex").Pointer(-1).Int(-1).Pointer(-1).Pointer(7).Int(1).Pointer(11).End();
  sab.Ident("point").Pointer(-1).Int(-1).Pointer(-1).Tag(19).RawDouble(1).RawDouble(2).RawDouble(0).End();
  sab.Ident("point").Pointer(-1).Int(-1).Pointer(-1).Tag(19).RawDouble(4).RawDouble(2).RawDouble(0).End();
  sab.SubIdent("straight").Ident("curve").Pointer(-1).Int(-1).Pointer(-1).Tag(19).RawDouble(1).RawDouble(2)
      .RawDouble(0).Tag(20).RawDouble(1).RawDouble(0).RawDouble(0).Tag(11).Tag(11).End();
  sab.Ident("End-of-ASM-data");
  return sab.Bytes();
}

TEST(AcisEntity, WithoutLinesThereAreNoChildrenAndAnEmptyBox)
{
  auto doc = entitiestest::NewDrawing();
  TkvDXF3dSolid* solid = entitiestest::AddToModel(doc.get(), TObjectPtr<TkvDXF3dSolid>(new TkvDXF3dSolid()));
  EXPECT_EQ(solid->GetCount(), 0);
  // With nothing to enclose, the box is the invalid one, which callers have to tell apart from a
  // real box of no size.
  EXPECT_TRUE(IsInvalidBox(solid->GetBox()));
  EXPECT_EQ(solid->GetLayer(), doc->LayerByName(u"0"));
  EXPECT_EQ(solid->GetEntType(), ce3DSolid);
  EXPECT_EQ(solid->EntName(), u"3DSOLID");
  EXPECT_EQ(TObjectPtr<TkvDXFRegion>(new TkvDXFRegion())->EntName(), u"REGION");
  EXPECT_EQ(TObjectPtr<TkvDXFBody>(new TkvDXFBody())->GetEntType(), ceBody);
}

TEST(AcisEntity, LoadFromMemoryConvertsSab)
{
  auto doc = entitiestest::NewDrawing();
  const std::vector<uint8_t> bytes = EdgeRegionSab();
  TObjectPtr<TkvDXFRegion> region(new TkvDXFRegion());
  // The last argument ends up as the SATDirect flag: false here, true in the stream test below.
  region->LoadFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), false);
  EXPECT_TRUE(region->GetProprietaryDataDecoded());
  EXPECT_TRUE(region->GetIncorrectAttribsChecked());
  EXPECT_FALSE(region->GetSATDirect());
  // Asserted, not just expected, because the next lines index into the list.
  ASSERT_GE(region->ProprietaryData().size(), 3u);
  EXPECT_EQ(region->ProprietaryData()[0], u"ACIS File Header");
  EXPECT_EQ(region->ProprietaryData()[1], u"body $-1 -1 $-1 $2 $-1 $-1 # ");
  // The region is moved away here, so from now on only the returned pointer may be used.
  TkvDXFRegion* loaded = entitiestest::AddToModel(doc.get(), std::move(region));
  const TWireframe w = WireframeOf(loaded);
  ASSERT_EQ(w.Lines.size(), 1u);
  EXPECT_EQ(w.Separators, 1);
  // The coedge is reversed: the line runs from the edge's end to its start.
  EXPECT_EQ(w.Lines[0]->GetPoint(), (TFPoint{4, 2, 0}));
  EXPECT_EQ(w.Lines[0]->GetPoint1(), (TFPoint{1, 2, 0}));
  // Index 0 is valid at each level because the data hold one lump, shell, face, loop, coedge and
  // edge.
  const TkvBrepEdge* edge = loaded->Brep()->Body()[0]->Lumps()[0]->Shell()[0]->Face()[0]->Loops()[0]->CoEdges()[0]
                                ->Edges()[0];
  EXPECT_EQ(edge->EndParam, 3);
  auto* straight = dynamic_cast<const TkvBrepStraightCurve*>(edge->Curve());
  ASSERT_NE(straight, nullptr);
  EXPECT_EQ(straight->Direction, (TFPoint{1, 0, 0}));
  // The curve record gives a point and a direction but no numeric range, so the curve reads as
  // unbounded; the edge's own parameters 0 and 3 limit the line.
  EXPECT_EQ(straight->RangeaA, SATUnboundedLow());
  EXPECT_EQ(straight->RangeaB, SATUnboundedHigh());
}

TEST(AcisEntity, LoadFromStreamKeepsTheStreamPositionAndReadsText)
{
  const std::vector<UnicodeString> lines = MakeCubeSat().Sat.Lines();
  std::string text;
  // The line ends exist only in the text: the loaded lines must equal the originals without them.
  for (const UnicodeString& line : lines) text += UnicodeToUtf8(line) + "\r\n";
  plat::TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
  // Any position other than 0 does. Since all the lines must still arrive, loading has to read
  // from the start of the stream and then put the position back.
  stream.SetPosition(7);
  TObjectPtr<TkvDXF3dSolid> solid(new TkvDXF3dSolid());
  solid->LoadFromStream(stream, true);
  EXPECT_EQ(stream.Position(), 7);
  EXPECT_EQ(solid->ProprietaryData(), lines);
  EXPECT_TRUE(solid->GetSATDirect());

  // A file of SAT text is read with SATDirect.
  qtest::TempDir dir;
  {
    // The inner block closes the stream, and so flushes the file, before it is loaded. Binary mode
    // keeps each line end exactly as built.
    std::ofstream out(dir / "cube.sat", std::ios::binary);
    out << text;
  }
  TObjectPtr<TkvDXF3dSolid> fromFile(new TkvDXF3dSolid());
  // A delimiter other than the blank is set first, so that the check below shows loading put it
  // back.
  fromFile->SetDelimiter(u'|');
  fromFile->LoadFromFile(dir / "cube.sat");
  EXPECT_EQ(fromFile->GetDelimiter(), u' ');
  auto doc = entitiestest::NewDrawing();
  // Each of the cube's 6 faces draws its own 4 edges, so the 12 shared edges give 24 lines.
  EXPECT_EQ(WireframeOf(entitiestest::AddToModel(doc.get(), std::move(fromFile))).Lines.size(), 24u);
  TObjectPtr<TkvDXF3dSolid> missing(new TkvDXF3dSolid());
  EXPECT_THROW(missing->LoadFromFile(dir / "absent.sat"), plat::EFOpenError);
}

TEST(AcisEntity, ParsesOncePerChangeOfTheData)
{
  auto doc = entitiestest::NewDrawing();
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), MakeCubeSat().Sat.Lines());
  // The address serves as the model's identity: if it is unchanged after another load, nothing was
  // parsed again.
  const TkvBrepRoot* model = solid->Brep();
  ASSERT_NE(model, nullptr);
  doc->Loads(solid);
  EXPECT_EQ(solid->Brep(), model);  // loaded again: not parsed again
  EXPECT_EQ(solid->GetCount(), 30);

  // Assignment copies the lines and the flags, and discards the target's model.
  TkvDXF3dSolid* target = LoadAcis<TkvDXF3dSolid>(doc.get(), {});
  // Even empty data give a model once loaded. Without this check, the null after the assignment
  // would not prove that a model was discarded.
  ASSERT_NE(target->Brep(), nullptr);
  target->AssignEntity(solid);
  EXPECT_EQ(target->Brep(), nullptr);
  EXPECT_EQ(target->ProprietaryData(), solid->ProprietaryData());
  EXPECT_TRUE(target->GetSATDirect());
  EXPECT_TRUE(target->GetProprietaryDataDecoded());
  // Assignment leaves the target without a model, so it has to be loaded before its lines can be
  // walked.
  doc->Loads(target);
  EXPECT_EQ(WireframeOf(target).Lines.size(), 24u);

  // New data discard the model; the next load parses them.
  solid->SetProprietaryData(MakeCubeSat().Sat.Lines());
  // The new lines come from the same helper as the old ones: setting data discards the model even
  // when the content does not differ.
  EXPECT_EQ(solid->Brep(), nullptr);
  doc->Loads(solid);
  EXPECT_EQ(solid->GetCount(), 30);
}

TEST(AcisEntity, SubEntityGroupFlattensChildGroupsAndLeavesSeparatorsOut)
{
  auto doc = entitiestest::NewDrawing();
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), MakeCubeSat().Sat.Lines());
  ASSERT_TRUE(solid->HasSubEntityGroup());
  ASSERT_TRUE(solid->RebuildSubEntityGroup(doc.get()));
  // The solid has 30 children; the 6 that are not lines are left out, and 24 remain.
  EXPECT_EQ(solid->GetSubEntityGroup()->GetCount(), 24);
  // LastGroupIndex is the index of the last entry the entity made itself. The solid's group holds
  // only its children, hence -1.
  EXPECT_EQ(solid->LastGroupIndex(), -1);
  solid->FreeSubEntityGroup();

  // An index face with own entities at the front of its group and children of its own.
  TObjectPtr<TkvDXFACISIndexFace> face(new TkvDXFACISIndexFace());
  face->SetOwner(solid);
  TkvDXFLine* faceChild = new TkvDXFLine();
  face->AddEntity(faceChild);
  face->AddEntity(new TkvDXFLine());
  // The plain pointer has to be taken before release() empties the holder in the next line.
  TkvDXFACISIndexFace* facePtr = face.get();
  solid->AddEntity(face.release());
  ASSERT_TRUE(solid->RebuildSubEntityGroup(doc.get()));
  const TkvDXFGroup* group = solid->GetSubEntityGroup();
  // The cube's 24 lines come first, then the index face's 2 children at 24 and 25. The index face
  // itself does not count as an entry.
  ASSERT_EQ(group->GetCount(), 26);
  EXPECT_EQ(group->GetEntity(24), faceChild);
  EXPECT_EQ(facePtr->GetSubEntityGroup()->GetCount(), 2);

  // Freeing the index face's group frees what it made itself (the entries at the front), never its children.
  TkvDXFGroup* faceGroup = facePtr->GetSubEntityGroup();
  ASSERT_TRUE(facePtr->OwnsSubEntities());
  // With false the entries are dropped but not freed. The two lines are still children of the
  // index face and are used again below.
  faceGroup->Clear(false);
  // The entity's own entries must be in the group before the children are collected. Collecting
  // appends, so this one stays at 0 and the lines follow at 1 and 2.
  faceGroup->AddEntity(new TkvDXF3dFace());
  ASSERT_TRUE(facePtr->CollectSubEntities(doc.get()));
  EXPECT_EQ(facePtr->LastGroupIndex(), 0);
  ASSERT_EQ(faceGroup->GetCount(), 3);
  EXPECT_EQ(faceGroup->GetEntity(1), faceChild);
  solid->FreeSubEntityGroup();
  // This ends the group that faceGroup points to, so faceGroup must not be used after this.
  facePtr->FreeSubEntityGroup();
  EXPECT_EQ(facePtr->GetSubEntityGroup(), nullptr);
  ASSERT_EQ(facePtr->GetCount(), 2);
  EXPECT_EQ(facePtr->GetEntity(0), faceChild);
  // Reading the type through the old pointer shows that the child itself outlived its group.
  EXPECT_EQ(faceChild->GetEntType(), ceLine);
}

TEST(AcisEntity, IterationVisitsTheEntityThenItsChildrenThenFinishes)
{
  auto doc = entitiestest::NewDrawing();
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), MakeCubeSat().Sat.Lines());
  // The callbacks are static functions that get the log back as Self, since the procedure type
  // pairs a plain function with an object pointer. Finished keeps just the latest entity, so a
  // child finished after the solid would show up.
  struct TLog {
    std::vector<TkvDXFEntity*> Visits;
    TkvDXFEntity* Finished = nullptr;
    static int Visit(void* Self, TkvDXFEntity* E)
    {
      static_cast<TLog*>(Self)->Visits.push_back(E);
      return 1;
    }
    static int Finish(void* Self, TkvDXFEntity* E)
    {
      static_cast<TLog*>(Self)->Finished = E;
      return 0;
    }
  } log;
  solid->DoIterate(doc.get(), TkvCADEntityProc(&TLog::Visit, &log), TkvCADEntityProc(&TLog::Finish, &log));
  // The solid itself and its 30 children make 31 visits.
  ASSERT_EQ(log.Visits.size(), 31u);
  EXPECT_EQ(log.Visits.front(), solid);
  EXPECT_EQ(log.Finished, solid);
}

TEST(AcisEntity, BrepGroupFamily)
{
  // The fake has to be set before the context is initialised, which would answer -1 without a
  // builder, and has to outlive the group, whose end frees the context through it.
  TFakeMeshBuilderScope builder;
  TObjectPtr<TkvBrepGroup> group(new TkvBrepGroup());
  group->SetFileName(u"model.stp");
  group->AddEntity(new TkvDXFLine());
  ASSERT_EQ(kvInitContext(group->GetContext()), 0);
  TObjectPtr<TkvBrepGroupChild> child(new TkvBrepGroupChild());
  // A child has no context of its own: it answers with its owner's, and with null while it has no
  // owner.
  EXPECT_EQ(child->GetContext(), nullptr);
  child->SetOwner(group.get());
  EXPECT_EQ(child->GetContext(), group->GetContext());

  TObjectPtr<TkvBrepGroup> copy(new TkvBrepGroup());
  copy->AssignEntity(group.get());
  EXPECT_EQ(copy->GetFileName(), u"model.stp");
  EXPECT_EQ(copy->GetCount(), 1);
  // The copy has its own context structure with nothing in it. If the handle were copied too, both
  // groups would free the same one.
  EXPECT_EQ(copy->GetContext()->Context, nullptr);
  TObjectPtr<TkvBrepIndexFace> face(new TkvBrepIndexFace());
  face->SetIndexFaceMap(4);
  TObjectPtr<TkvBrepIndexFace> faceCopy(new TkvBrepIndexFace());
  faceCopy->AssignEntity(face.get());
  EXPECT_EQ(faceCopy->GetIndexFaceMap(), 4);
  EXPECT_EQ(faceCopy->GetEntType(), ceBrep);

  // The group's context goes with it.
  child.reset();
  // The child goes first because it borrows the group's context.
  group.reset();
  // One free in all: the copy is still alive and never had a context initialised.
  EXPECT_EQ(builder.Fake.Frees, 1);
}

TEST(AcisEntity, TopologyXML)
{
  TkvParser parser;
  TkvNode* root = parser.CreateRootNode(u"Root", true);
  TObjectPtr<TkvBrepObjectTopology> topology(new TkvBrepObjectTopology());
  topology->SetOriginalName(u"Bracket 7");
  topology->SetArea(12.5);
  topology->SetCenterMass({1, 2, 3});
  TkvNode* node = topology->ToXML(root, TkvXMLModes{});
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetAttributeByName(u"OriginalName")->ValueAsStr(), u"Bracket 7");
  EXPECT_EQ(node->GetAttributeByName(u"Area")->ValueAsStr(), u"12.5");
  EXPECT_NE(node->GetAttributeByName(u"CenterMass"), nullptr);
  // A value that was not set is left out instead of being written as zero.
  EXPECT_EQ(node->GetAttributeByName(u"Volume"), nullptr);
  topology->SetVolume(3);
  EXPECT_NE(topology->ToXML(root, TkvXMLModes{})->GetAttributeByName(u"Volume"), nullptr);
}

TEST(AcisEntity, StackObject)
{
  TkvStackObject stack;
  EXPECT_EQ(stack.Pop(), nullptr);
  TkvDXFLine* a = new TkvDXFLine();
  stack.Push(a);
  stack.Push(new TkvDXFLine());
  // Null is a valid entry, so a null from Pop does not mean that the stack is empty; Count tells
  // the two apart.
  stack.Push(nullptr);
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_EQ(stack.Count(), 2);
  stack.Clear();  // frees both lines
  EXPECT_EQ(stack.Count(), 0);
  TkvStackObject holder;
  // Declared after the holder and so destroyed before it: the holder's destructor runs with a
  // pointer to a line already gone and must not touch it.
  TObjectPtr<TkvDXFLine> kept(new TkvDXFLine());
  holder.Push(kept.get());  // destroying a stack frees nothing
}

}  // namespace acis_entity_test
