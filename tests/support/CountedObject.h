// A library object that counts how often Free is called on objects of its kind.
#pragma once

#include "foundation/kvConsts.h"

namespace qtest {

struct CountedObject : TObject {
  static inline int freed = 0;
  void Free() override
  {
    ++freed;
    delete this;
  }
};

}  // namespace qtest
