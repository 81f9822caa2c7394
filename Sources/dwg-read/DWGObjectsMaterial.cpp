// MATERIAL objects: colours, maps with their 4 x 4 mapper matrices, the procedural diffuse kinds.
#include "document/DXFConv.h"
#include "document/DXFConvDictionaries.h"
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"

// Decodes one MATERIAL record into the model's material, taking the fields strictly in stream
// order, since nothing in the record marks where a field starts. ReadData drives the pass: it
// calls ReadMaterialColor for colours and ReadMap for maps, with the single values read in
// between, so each helper must consume exactly the bits of its part or all later fields shift.
// GetOwnerGroup names the dictionary the material belongs to.
void TdwgMaterial::ReadMaterialColor(TdwgBitStream& ACursor, TkvCustomMaterialColor& AColor)
{
  const uint8_t method = ACursor.ReadRC();
  AColor.SetMethod(method);
  AColor.SetFactor(ACursor.ReadBD());
  // The value is in the stream only when bit 0 of the method is set: method 1 reads one, method 0
  // goes straight on to the next field.
  if (method & 1) AColor.SetColor(ACursor.ReadColorValue());
}

bool TdwgMaterial::ReadMap(TdwgBitStream& ACursor, TkvMaterialMap& AMap)
{
  AMap.SetBlend(ACursor.ReadBD());
  // Skip counts bits, so this passes three one-byte fields.
  ACursor.Skip(24);  // projection, tiling, auto-transform
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) AMap.Mapper().SetMatrix(i, j, static_cast<float>(ACursor.ReadBD()));
  const uint8_t source = ACursor.ReadRC();
  AMap.SetMapSource(source);
  if (source == 1) AMap.SetFileName(ReadText());
  // False marks source 2, after which ReadData reads the procedural values of the diffuse map.
  return source != 2;
}

void TdwgMaterial::ReadData(TdwgBitStream& ACursor)
{
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  auto& material = DwgModelAs<TkvDXFMaterial>(FEntity);
  ReadObjectCommon(ACursor);
  material.SetName(ReadText());
  (void)ReadText();  // description
  ReadMaterialColor(ACursor, material.Ambient().MaterialColor());
  TkvDiffuseMaterialMap& diffuse = material.Diffuse();
  ReadMaterialColor(ACursor, diffuse.MaterialColor());
  if (!ReadMap(ACursor, diffuse)) {
    switch (ACursor.Read2Bits()) {
      case 1:
        // A procedural texture of its own kind: its values are read past, its colours kept.
        (void)ACursor.ReadRC();
        ReadMaterialColor(ACursor, diffuse.Normal1());
        ReadMaterialColor(ACursor, diffuse.Normal2());
        (void)ACursor.ReadBD();
        (void)ACursor.ReadBD();
        break;
      case 2:
        ReadMaterialColor(ACursor, diffuse.Bleed());
        ReadMaterialColor(ACursor, diffuse.IndirectDump());
        diffuse.SetReflectanceScale(ACursor.ReadBD());
        diffuse.SetTransmittanceScale(ACursor.ReadBD());
        diffuse.SetLuminance(ACursor.ReadBD());
        break;
      default: break;
    }
  }
  ReadMaterialColor(ACursor, material.Specular().MaterialColor());
  ReadMap(ACursor, material.Specular());
  material.Specular().SetGloss(ACursor.ReadBD());
  ReadMap(ACursor, material.Reflection());
  material.Opacity().SetPercent(ACursor.ReadBD());
  ReadMap(ACursor, material.Opacity());
  ReadMap(ACursor, material.Bump());
  material.Refraction().SetIndex(ACursor.ReadBD());
  ReadMap(ACursor, material.Refraction());
}

TkvDXFEntity* TdwgMaterial::GetOwnerGroup(TdwgReader& AReader)
{
  // Handle 0 means no material dictionary is known; an object of another class also gives null,
  // through the cast.
  if (AReader.FMaterialDict == 0) return nullptr;
  return dynamic_cast<TkvDXFDictionary*>(AReader.ObjectOfClass(nullptr, AReader.FMaterialDict));
}
