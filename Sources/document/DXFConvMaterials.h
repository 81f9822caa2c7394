// Materials: TkvDXFMaterial (the MATERIAL object of the OBJECTS section) with its seven maps (ambient, diffuse,
// specular, reflection, opacity, bump, refraction). Each map has a blend factor, an optional image file, a texture
// mapper, a colour and an XRecord; some maps carry extra numbers. Readers fill materials and writers write them back;
// nothing draws with them.
//
// Maps, mappers and colours are plain values owned by their material (or map) and copied with Assign. A map's
// XRecord lives in the OBJECTS section; the map holds it through a counting holder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "document/DXFConvTableItems.h"

// A 4 x 4 matrix of single floats, by row then column.
using TkvTexMatrix4f = std::array<std::array<float, 4>, 4>;

// The colour of a map that keeps none: it answers by layer, factor 1.0 and method 0 whatever is set, and copying
// into it changes nothing.
class TkvCustomMaterialColor {
public:
  TkvCustomMaterialColor() = default;
  virtual ~TkvCustomMaterialColor() = default;
  TkvCustomMaterialColor(const TkvCustomMaterialColor&) = delete;
  TkvCustomMaterialColor& operator=(const TkvCustomMaterialColor&) = delete;

  // The current colour of the library's default header (by layer).
  virtual TkvColorCAD GetColor() const;
  virtual double GetFactor() const { return 1.0; }
  virtual void SetColor(const TkvColorCAD&) {}
  virtual void SetFactor(double) {}
  virtual int32_t GetMethod() const { return 0; }
  virtual void SetMethod(int32_t) {}
  // Nothing here.
  virtual void Assign(const TkvCustomMaterialColor& ASource);
};

// A colour that keeps its values: by layer, factor 1.0 and method 0 when created.
class TkvMaterialColor : public TkvCustomMaterialColor {
public:
  TkvMaterialColor();

  TkvColorCAD GetColor() const override { return FColor; }
  double GetFactor() const override { return FFactor; }
  void SetColor(const TkvColorCAD& AValue) override { FColor = AValue; }
  void SetFactor(double AValue) override { FFactor = AValue; }
  int32_t GetMethod() const override { return FMethod; }
  void SetMethod(int32_t AValue) override { FMethod = AValue; }
  // From a colour that keeps its values: colour, factor and method; from any other nothing.
  void Assign(const TkvCustomMaterialColor& ASource) override;

private:
  TkvColorCAD FColor;
  double FFactor = 1.0;
  int32_t FMethod = 0;
};

// The texture mapper of a map: a transform (identity when created) and three bytes stored as read.
class TkvMaterialMapper {
public:
  TkvMaterialMapper();

  const TkvTexMatrix4f& GetTransform() const { return FTransform; }
  void SetTransform(const TkvTexMatrix4f& AValue) { FTransform = AValue; }
  uint8_t GetAutoTransform() const { return FAutoTransform; }
  void SetAutoTransform(uint8_t AValue) { FAutoTransform = AValue; }
  uint8_t GetProjection() const { return FProjection; }
  void SetProjection(uint8_t AValue) { FProjection = AValue; }
  uint8_t GetTiling() const { return FTiling; }
  void SetTiling(uint8_t AValue) { FTiling = AValue; }
  // The matrix as 16 floats, row by row.
  float* AsAddress() { return FTransform[0].data(); }
  // Element (row I, column J); EListError outside 0..3.
  float GetMatrix(int I, int J) const;
  void SetMatrix(int I, int J, float AValue);
  // The matrix and the three bytes.
  void Assign(const TkvMaterialMapper& ASource);

private:
  TkvTexMatrix4f FTransform;
  uint8_t FAutoTransform = 0;
  uint8_t FProjection = 0;
  uint8_t FTiling = 0;
};

// A map: blend 1.0, no file, an identity mapper, map source 0, a colour of the class's kind, no XRecord.
class TkvMaterialMap {
public:
  virtual ~TkvMaterialMap();
  TkvMaterialMap(const TkvMaterialMap&) = delete;
  TkvMaterialMap& operator=(const TkvMaterialMap&) = delete;

  double GetBlend() const { return FBlend; }
  void SetBlend(double AValue) { FBlend = AValue; }
  const UnicodeString& GetFileName() const { return FFileName; }
  void SetFileName(const UnicodeString& AValue) { FFileName = AValue; }
  TkvMaterialMapper& Mapper() const { return *FMapper; }
  int32_t GetMapSource() const { return FMapSource; }
  void SetMapSource(int32_t AValue) { FMapSource = AValue; }
  TkvCustomMaterialColor& MaterialColor() const { return *FMaterialColor; }
  // The XRecord (counted); nil when none.
  TkvDXFEntity* GetXrecord() const;
  void SetXrecord(TkvDXFEntity* AValue);

  // Blend, file name, map source, the mapper, the colour and the XRecord reference of ASource. A map class copies
  // its own numbers first when the source is of its class.
  virtual void Assign(const TkvMaterialMap& ASource);
  // The kind of colour the class keeps (a colour without values here).
  virtual std::unique_ptr<TkvCustomMaterialColor> CreateMaterialColor() const;

protected:
  // AColor is the class's colour (C++ constructors do not reach overrides of CreateMaterialColor).
  explicit TkvMaterialMap(std::unique_ptr<TkvCustomMaterialColor> AColor);

private:
  double FBlend = 1.0;
  UnicodeString FFileName;
  std::unique_ptr<TkvMaterialMapper> FMapper;
  int32_t FMapSource = 0;
  std::unique_ptr<TkvCustomMaterialColor> FMaterialColor;
  std::unique_ptr<TkvTableItem> FXrecordItem;
};

// A map whose colour keeps its values.
class TkvColoredMaterialMap : public TkvMaterialMap {
public:
  TkvColoredMaterialMap();
  std::unique_ptr<TkvCustomMaterialColor> CreateMaterialColor() const override;
};

class TkvAmbientMaterialMap : public TkvColoredMaterialMap {};

// Four more colours (bleed, indirect dump, two normals) and three scales (0 when created).
class TkvDiffuseMaterialMap : public TkvColoredMaterialMap {
public:
  TkvDiffuseMaterialMap();

  TkvCustomMaterialColor& Bleed() const { return *FBleed; }
  TkvCustomMaterialColor& IndirectDump() const { return *FIndirectDump; }
  TkvCustomMaterialColor& Normal1() const { return *FNormal1; }
  TkvCustomMaterialColor& Normal2() const { return *FNormal2; }
  double GetReflectanceScale() const { return FReflectanceScale; }
  void SetReflectanceScale(double AValue) { FReflectanceScale = AValue; }
  double GetLuminance() const { return FLuminance; }
  void SetLuminance(double AValue) { FLuminance = AValue; }
  double GetTransmittanceScale() const { return FTransmittanceScale; }
  void SetTransmittanceScale(double AValue) { FTransmittanceScale = AValue; }
  void Assign(const TkvMaterialMap& ASource) override;

private:
  std::unique_ptr<TkvCustomMaterialColor> FBleed, FIndirectDump, FNormal1, FNormal2;
  double FReflectanceScale = 0;
  double FLuminance = 0;
  double FTransmittanceScale = 0;
};

// Gloss 0.5 when created.
class TkvSpecularMaterialMap : public TkvColoredMaterialMap {
public:
  double GetGloss() const { return FGloss; }
  void SetGloss(double AValue) { FGloss = AValue; }
  void Assign(const TkvMaterialMap& ASource) override;

private:
  double FGloss = 0.5;
};

class TkvReflectionMaterialMap : public TkvMaterialMap {
public:
  TkvReflectionMaterialMap();
};

class TkvBumpMaterialMap : public TkvMaterialMap {
public:
  TkvBumpMaterialMap();
};

// Percent 1.0 when created.
class TkvOpacityMaterialMap : public TkvMaterialMap {
public:
  TkvOpacityMaterialMap();
  double GetPercent() const { return FPercent; }
  void SetPercent(double AValue) { FPercent = AValue; }
  void Assign(const TkvMaterialMap& ASource) override;

private:
  double FPercent = 1.0;
};

// Index 0 when created.
class TkvRefractionMaterialMap : public TkvMaterialMap {
public:
  TkvRefractionMaterialMap();
  double GetIndex() const { return FIndex; }
  void SetIndex(double AValue) { FIndex = AValue; }
  void Assign(const TkvMaterialMap& ASource) override;

private:
  double FIndex = 0;
};

class TkvDXFMaterial : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()

  // The seven maps in their default state.
  TkvDXFMaterial();

  // The owned item's copy; from another material every map is copied.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step, then the seven maps are freed (their XRecord references released).
  void FreeOwnedParts() override;

  // The maps; the setters copy the given map into the own one.
  TkvAmbientMaterialMap& Ambient() const { return *FAmbient; }
  TkvDiffuseMaterialMap& Diffuse() const { return *FDiffuse; }
  TkvSpecularMaterialMap& Specular() const { return *FSpecular; }
  TkvReflectionMaterialMap& Reflection() const { return *FReflection; }
  TkvOpacityMaterialMap& Opacity() const { return *FOpacity; }
  TkvBumpMaterialMap& Bump() const { return *FBump; }
  TkvRefractionMaterialMap& Refraction() const { return *FRefraction; }
  void SetAmbient(const TkvAmbientMaterialMap& AValue) { FAmbient->Assign(AValue); }
  void SetDiffuse(const TkvDiffuseMaterialMap& AValue) { FDiffuse->Assign(AValue); }
  void SetSpecular(const TkvSpecularMaterialMap& AValue) { FSpecular->Assign(AValue); }
  void SetReflection(const TkvReflectionMaterialMap& AValue) { FReflection->Assign(AValue); }
  void SetOpacity(const TkvOpacityMaterialMap& AValue) { FOpacity->Assign(AValue); }
  void SetBump(const TkvBumpMaterialMap& AValue) { FBump->Assign(AValue); }
  void SetRefraction(const TkvRefractionMaterialMap& AValue) { FRefraction->Assign(AValue); }

private:
  std::unique_ptr<TkvAmbientMaterialMap> FAmbient;
  std::unique_ptr<TkvDiffuseMaterialMap> FDiffuse;
  std::unique_ptr<TkvSpecularMaterialMap> FSpecular;
  std::unique_ptr<TkvReflectionMaterialMap> FReflection;
  std::unique_ptr<TkvOpacityMaterialMap> FOpacity;
  std::unique_ptr<TkvBumpMaterialMap> FBump;
  std::unique_ptr<TkvRefractionMaterialMap> FRefraction;
};
