// The entity readers of DWG files of R12 and older: one class per entity type code of the class table
// (DWG12Objects.h). Each reads the common data (Tdwg12Entity::ReadData) and then its own fields, in the order the
// record stores them, and sets them on its model object. Layer, line type, text style and block are set later, by
// notifications (DWG12Objects.h), never while the record is read.
#pragma once

#include "dwg-read/DWG12Objects.h"

class Tdwg12Line : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
  // Only R2.x and R9 files store an elevation; later files only read 2D points.
  void ReadElevation(Tdwg11Reader& AReader) override;
};

class Tdwg12Point : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
  void ReadElevation(Tdwg11Reader& AReader) override;
};

class Tdwg12Circle : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12Arc : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12Solid : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12Trace : public Tdwg12Solid {
public:
  using Tdwg12Solid::Tdwg12Solid;
};

class Tdwg12Face : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
  // A face stores its Z per corner: it never pushes an elevation.
  void ReadElevation(Tdwg11Reader&) override {}
};

// A 3DLINE: its two corners as a 3DFACE stores its four; read as a line.
class Tdwg12Line3D : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
  void ReadElevation(Tdwg11Reader&) override {}
};

class Tdwg12Text : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
};

// A SHAPE: insertion point, size and shape number, then by option bits 1 and 2 the rotation and the style index.
class Tdwg12Shape : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12Attdef : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
  // Default value, prompt and tag.
  virtual void ReadTexts(Tdwg11Reader& AReader);
};

class Tdwg12Attrib : public Tdwg12Attdef {
public:
  using Tdwg12Attdef::Tdwg12Attdef;
  // Value and tag.
  void ReadTexts(Tdwg11Reader& AReader) override;
};

class Tdwg12Insert : public Tdwg12CustomInsert {
public:
  using Tdwg12CustomInsert::Tdwg12CustomInsert;
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12Dim : public Tdwg12CustomInsert {
public:
  using Tdwg12CustomInsert::Tdwg12CustomInsert;
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12PLine : public Tdwg12Group {
public:
  using Tdwg12Group::Tdwg12Group;
  void ReadData(Tdwg11Reader& AReader) override;
  // The vertices end at the end-of-sequence record.
  bool IsChildrenEnd(Tdwg11Reader& AReader) override;
  int ChildrenEndCode() const override { return Dwg12TypeEndSequenceCode; }
};

// The head of a closed polyline (type 18): a polyline that is closed, its vertices following as a POLYLINE's do.
class Tdwg12ClosedPLine : public Tdwg12PLine {
public:
  using Tdwg12PLine::Tdwg12PLine;
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12Vertex : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12Viewport : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  void ReadData(Tdwg11Reader& AReader) override;
  // The MVIEW items: view values, frozen layers, handle and the layout number.
  void ReadExtendedData(Tdwg11Reader& AReader) override;
};
