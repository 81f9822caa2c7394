// What the entity layer asks of the document: sections, handles, the generated-handle queue, Loads, and the
// extension-dictionary entries of children that leave their container.
#include <gtest/gtest.h>

#include "DocumentTestClasses.h"

using namespace dtest;

TEST(Document, SectionsTakeContainersOfTheirClass)
{
  auto doc = Make<TkvDXFConverter>();
  auto table = Make<TkvDXFTable>();
  auto section = Make<TkvDXFSection>();
  auto group = Make<TkvDXFGroupName>();
  doc->SetSection(csLayers, table.get());
  doc->SetSection(csTables, section.get());
  EXPECT_EQ(doc->GetSection(csLayers), table.get());
  EXPECT_EQ(doc->GetSection(csTables), section.get());
  EXPECT_THROW(doc->SetSection(csLTypes, group.get()), EInvalidCast);
  EXPECT_THROW(doc->SetSection(csObjects, table.get()), EInvalidCast);
  doc->SetSection(csEntities, group.get());
  EXPECT_NE(doc->GetSection(csEntities), group.get());  // model space is the model layout's block
  doc->SetSection(csLayers, nullptr);
  EXPECT_EQ(doc->GetSection(csLayers), nullptr);
  // A section the document refers to when it is cleared or freed becomes its own: these stay the test's.
  doc->SetSection(csTables, nullptr);
}

TEST(Document, LoadsGivesHandlesAboveTheLargestOne)
{
  auto doc = Make<TkvDXFConverter>();
  doc->SetMaxHandle(0x20);
  auto fresh = Make<TTestEntity>();
  doc->Loads(fresh.get());
  EXPECT_EQ(fresh->GetHandle(), 0x21u);
  EXPECT_EQ(fresh->GetConverter(), doc.get());
  auto read = Make<TTestEntity>();
  read->SetHandle(0x100);
  doc->Loads(read.get());
  EXPECT_EQ(read->GetHandle(), 0x100u);
  EXPECT_EQ(doc->GetMaxHandle(), 0x100u);
  auto low = Make<TTestEntity>();
  low->SetHandle(0x10);
  doc->Loads(low.get());
  EXPECT_EQ(doc->GetMaxHandle(), 0x100u);

  // A class that stores no handle still uses a number up.
  auto plain = Make<TkvDXFEntity>();
  doc->Loads(plain.get());
  EXPECT_EQ(doc->GetMaxHandle(), 0x101u);
  EXPECT_EQ(plain->GetHandle(), 0u);
  EXPECT_EQ(doc->GetCount(), 4);
}

TEST(Document, SetConverterQueuesOnceAndMovingUnqueues)
{
  auto first = Make<TkvDXFConverter>(TkvConverterParams{true, {}});
  auto second = Make<TkvDXFConverter>(TkvConverterParams{true, {}});
  auto e = Make<TTestEntity>();
  e->SetConverter(first.get());
  e->SetConverter(first.get());
  EXPECT_TRUE(first->UnqueueForHandle(e.get()));
  EXPECT_FALSE(first->UnqueueForHandle(e.get()));  // it was queued once

  e->SetConverter(nullptr);
  e->SetConverter(first.get());
  e->SetConverter(second.get());
  EXPECT_FALSE(first->UnqueueForHandle(e.get()));
  EXPECT_TRUE(second->UnqueueForHandle(e.get()));

  // With a handle, or without handle checking, nothing is queued.
  auto withHandle = Make<TTestEntity>();
  withHandle->SetHandle(5);
  withHandle->SetConverter(first.get());
  EXPECT_FALSE(first->UnqueueForHandle(withHandle.get()));
  auto unchecked = Make<TkvDXFConverter>();
  EXPECT_FALSE(unchecked->HasGeneratedHandles());
  e->SetConverter(unchecked.get());
  EXPECT_FALSE(unchecked->UnqueueForHandle(e.get()));

  // While loading with handle checking, an object without a handle waits in the queue.
  first->SetStatus(stLoading);
  auto waiting = Make<TTestEntity>();
  first->Loads(waiting.get());
  EXPECT_EQ(waiting->GetHandle(), 0u);
  EXPECT_TRUE(first->UnqueueForHandle(waiting.get()));
  e->SetConverter(nullptr);
  withHandle->SetConverter(nullptr);
  waiting->SetConverter(nullptr);
}

TEST(Document, AChildLeavingItsContainerLosesItsExtensionDictionary)
{
  auto doc = Make<TkvDXFConverter>();
  auto objects = Make<TkvDXFTable>();
  auto* dictionary = new TkvDXFDictionary();
  objects->AddEntity(dictionary);
  auto block = Make<TkvDXFGroupName>();
  block->SetConverter(doc.get());
  TTestEntity* e = NewEntity(0x42);
  block->AddEntity(e);
  EXPECT_EQ(e->GetConverter(), doc.get());
  e->SetDictionary(dictionary);
  EXPECT_EQ(doc->GetEntityDictionary()->Count(), 1);

  TObjectPtr<TkvDXFEntity> taken(block->DeleteEntity(0));
  EXPECT_EQ(doc->GetEntityDictionary()->Count(), 0);
  EXPECT_EQ(dictionary->GetNamedItem()->RefCount(), 1);
  EXPECT_EQ(taken->GetConverter(), nullptr);
  block->SetConverter(nullptr);
}

TEST(Document, DestroyingTheDocumentReleasesItsExtensionDictionaries)
{
  bool freed = false;
  class TWatchedDictionary : public TkvDXFDictionary {
  public:
    Watch W;
  };
  auto doc = Make<TkvDXFConverter>();
  auto* dictionary = new TWatchedDictionary();  // in no container: the entry is its only reference
  dictionary->W.Destroyed = &freed;
  auto e = Make<TTestEntity>();
  e->SetHandle(0x9);
  e->SetConverter(doc.get());
  e->SetDictionary(dictionary);
  e->SetConverter(nullptr);
  doc.reset();
  EXPECT_TRUE(freed);
}
