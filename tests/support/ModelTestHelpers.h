// Small helpers that tests of several folders share: point lists and comparisons, a container's child names, a path
// as library text, and an empty block made in a document.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"
#include "foundation/kvSysUtils.h"
#include "document/DXFConvEntity.h"

class TkvDXFBlock;
class TkvDXFConverter;

namespace qtest {

// An empty block named AName in the document's BLOCKS, loaded.
TkvDXFBlock* AddBlock(TkvDXFConverter* ADoc, const UnicodeString& AName);

// Every object reachable from the document's sections (a block's record with its block), each once.
std::vector<const TkvDXFEntity*> ReachableObjects(TkvDXFConverter& ADoc);

inline constexpr double kPi = 3.14159265358979323846;

inline TFPointList Points(std::initializer_list<TFPoint> pts)
{
  TFPointList l;
  for (const TFPoint& p : pts) l.Add(p);
  return l;
}

inline void ExpectNear(const TFPoint& actual, const TFPoint& expected, double eps = 1e-12)
{
  EXPECT_NEAR(actual.X, expected.X, eps);
  EXPECT_NEAR(actual.Y, expected.Y, eps);
  EXPECT_NEAR(actual.Z, expected.Z, eps);
}

// The names of a container's children, in order.
inline std::vector<UnicodeString> ChildNames(const TkvDXFEntity* AContainer)
{
  std::vector<UnicodeString> names;
  for (int i = 0; i < AContainer->GetCount(); ++i) names.push_back(AContainer->GetEntity(i)->GetName());
  return names;
}

// A file system path as library text.
inline UnicodeString U(const std::filesystem::path& APath) { return Utf8ToUnicode(APath.string()); }

}  // namespace qtest
