// The DXF reader: text and binary DXF loaded into a picture (tokenizer, record readers, HEADER and tables, the
// post-read steps and the document's after-load passes). A bad file must end in the library's exception with the
// picture and its document left consistent.
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "document/DXFConv.h"
#include "dxf/DXF.h"
#include "platform/Streams.h"

namespace {

// Files of the sample drawings smaller than this are seeds.
constexpr uintmax_t MaxSeedSize = 48 * 1024;

std::string FuzzDXFText(const std::vector<std::pair<int, std::string>>& AGroups)
{
  std::string out;
  for (const auto& [code, value] : AGroups) out += std::to_string(code) + "\r\n" + value + "\r\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  static const bool registered = (RegisterDXFReader(), true);
  (void)registered;
  TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
  plat::TMemoryStream stream(std::vector<uint8_t>(Data, Data + Size));
  try {
    picture->loadFromStream(stream);
  } catch (const Exception&) {
    // The reader's error: the picture and whatever the document kept are freed below.
  }
  qfuzz::Check(!TkvCADImage::IsLoading(), "a load left its picture current on the thread");
  qfuzz::Check(picture->GetConverter()->GetStatus() == stDefault, "a load left the document loading");
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // A small drawing with a header, the tables (entries after an ENDTAB too) and the sections the reader knows, as
  // text and in both binary forms.
  const std::vector<std::pair<int, std::string>> groups = {
      {999, "seed"},       {0, "SECTION"},    {2, "HEADER"},      {9, "$ACADVER"},  {1, "AC1015"},
      {9, "$HANDSEED"},    {5, "FF"},         {9, "$EXTMIN"},     {10, "1.5"},      {20, "-2e1"},
      {9, "$DIMSTYLE"},    {2, "ISO"},        {0, "ENDSEC"},      {0, "SECTION"},   {2, "TABLES"},
      {0, "TABLE"},        {2, "LTYPE"},      {0, "LTYPE"},       {5, "14"},        {2, "DASHED"},
      {49, "0.5"},         {74, "0"},         {49, "-0.25"},      {74, "2"},        {340, "11"},
      {0, "ENDTAB"},       {0, "TABLE"},      {2, "LAYER"},       {0, "LAYER"},     {5, "10"},
      {2, "0"},            {62, "-7"},        {6, "DASHED"},      {102, "{ACAD_XDICTIONARY"}, {360, "20"},
      {102, "}"},          {0, "ENDTAB"},     {0, "TABLE"},       {2, "STYLE"},     {0, "STYLE"},
      {5, "11"},           {2, "NOTES"},      {3, ""},            {1001, "ACAD"},   {1000, "Arial"},
      {1071, "50331648"},  {0, "ENDTAB"},     {0, "TABLE"},       {2, "DIMSTYLE"},  {0, "DIMSTYLE"},
      {105, "30"},         {2, "ISO"},        {41, "2.5"},        {340, "11"},      {0, "ENDTAB"},
      {0, "TABLE"},        {2, "BLOCK_RECORD"}, {0, "BLOCK_RECORD"}, {5, "1F"},    {2, "*Model_Space"},
      {0, "BLOCK_RECORD"}, {5, "1B"},         {2, ""},            {0, "ENDTAB"},    {0, "BLOCK_RECORD"},
      {5, "1C"},           {2, "*Paper_Space"}, {0, "LAYER"},     {2, "AFTER"},     {0, "TABLE"},
      {2, "VPORT"},        {0, "VPORT"},      {2, "*ACTIVE"},     {40, "100"},      {0, "ENDTAB"},
      {0, "ENDSEC"},       {0, "SECTION"},    {2, "ENTITIES"},    {0, "LAYER"},     {66, "1"},
      {67, "1"},           {0, "SEQEND"},     {0, "ENDSEC"},      {0, "SECTION"},   {2, "OBJECTS"},
      {0, "DICTIONARY"},   {0, "ENDSEC"},     {0, "EOF"}};
  ASeeds.Add("tables.dxf", FuzzDXFText(groups));
  // Both binary forms start with the comment, so that the size of the codes is found behind it; with 1-byte codes
  // the comment and the extended data are escaped (0xFF and the code in 2 bytes).
  for (const int codeSize : {2, 1}) {
    std::string binary(BinaryDXFSentinel, BinaryDXFSentinelSize);
    for (const auto& [code, value] : groups) {
      if (codeSize == 1 && code >= 255) binary.push_back('\xFF');
      binary.push_back(static_cast<char>(code & 0xFF));
      if (codeSize == 2 || code >= 255) binary.push_back(static_cast<char>(code >> 8));
      if (code >= 10 && code <= 59) {
        const double number = std::stod(value);
        binary.append(reinterpret_cast<const char*>(&number), 8);
      } else if ((code >= 60 && code <= 79) || code == 1071) {
        const int32_t number = std::stoi(value);
        binary.append(reinterpret_cast<const char*>(&number), code == 1071 ? 4 : 2);
      } else {
        binary += value;
        binary.push_back('\0');
      }
    }
    ASeeds.Add("tables-" + std::to_string(codeSize) + ".dxfb", binary);
  }

  // Records of every kind whose reader counts or buffers what the file announces (after a text with an embedded
  // object): a multiple insert, a dimension
  // with overrides, a leader, a hatch with edge and polyline paths, dashes and a gradient, a table, an OLE frame with
  // a short header, a mesh, a proxy with a cut stream of proxy graphics, an extended record, a field with a binary
  // buffer.
  const std::vector<std::pair<int, std::string>> entities = {
      {0, "SECTION"},  {2, "HEADER"},     {9, "$ACADVER"},   {1, "AC1024"},    {0, "ENDSEC"},
      {0, "SECTION"},  {2, "ENTITIES"},   {0, "MTEXT"},      {8, "0"},         {10, "1"},
      {40, "2"},       {1, "a"},          {101, "Embedded Object"}, {10, "1"}, {40, "20"},
      {71, "2"},       {1001, "ACAD"},    {1070, "1"},       {0, "INSERT"},    {8, "0"},         {2, "B"},
      {70, "2"},       {71, "3"},         {44, "1"},         {45, "1"},        {0, "DIMENSION"},
      {8, "0"},        {70, "0"},         {1001, "ACAD"},    {1000, "DSTYLE"}, {1002, "{"},
      {1070, "40"},    {1040, "2.0"},     {1070, "341"},     {1005, "1F"},     {1002, "}"},
      {0, "LEADER"},   {8, "0"},          {73, "0"},         {76, "2"},        {10, "0"},
      {20, "0"},       {10, "1"},         {20, "1"},         {211, "1"},       {0, "HATCH"},
      {8, "0"},        {30, "1"},         {2, "ANSI31"},     {70, "0"},        {91, "2"},
      {92, "2"},       {72, "1"},         {73, "1"},         {93, "3"},        {10, "0"},
      {20, "0"},       {42, "0.5"},       {10, "1"},         {20, "0"},        {10, "1"},
      {20, "1"},       {97, "0"},         {92, "1"},         {93, "2"},        {72, "4"},
      {94, "3"},       {95, "4"},         {96, "2"},         {40, "0"},        {40, "1"},
      {10, "0"},       {20, "0"},         {10, "2"},         {20, "2"},        {97, "1"},
      {11, "0"},       {21, "0"},         {72, "2"},         {10, "0"},        {20, "0"},
      {40, "1"},       {50, "0"},         {51, "90"},        {73, "1"},        {97, "0"},
      {78, "1"},       {53, "45"},        {79, "2"},         {49, "1"},        {49, "-1"},
      {450, "1"},      {63, "5"},         {421, "255"},      {63, "2"},        {421, "65280"},
      {470, "LINEAR"}, {0, "ACAD_TABLE"}, {8, "0"},          {100, "AcDbTable"}, {91, "2"},
      {92, "2"},       {141, "1"},        {141, "1"},        {142, "2"},       {142, "2"},
      {171, "1"},      {1, "a"},          {171, "1"},        {3, "b"},         {1, "c"},
      {171, "1"},      {171, "1"},        {171, "1"},        {0, "OLE2FRAME"}, {8, "0"},
      {70, "2"},       {310, "00112233445566778899"}, {310, "D0CF11E0A1B11AE1"}, {0, "MESH"},
      {8, "0"},        {92, "3"},         {10, "0"},         {20, "0"},        {30, "0"},
      {10, "1"},       {20, "0"},         {30, "0"},         {10, "0"},        {20, "1"},
      {30, "1"},       {93, "4"},         {90, "3"},         {90, "0"},        {90, "1"},
      {90, "2"},       {94, "1"},         {90, "0"},         {90, "1"},        {0, "ACAD_PROXY_ENTITY"},
      {8, "0"},        {92, "36"},        {310, "24000000010000001C000000060000000200000000000000000000000000000000"},
      {0, "ENDSEC"},
      {0, "SECTION"},  {2, "OBJECTS"},    {0, "DICTIONARY"}, {5, "C"},         {3, "X"},
      {350, "2A"},     {0, "XRECORD"},    {5, "2A"},         {330, "C"},       {100, "AcDbXrecord"},
      {1, "x"},        {70, "5"},         {40, "2.5"},       {310, "0102"},    {0, "FIELD"},
      {5, "30"},       {100, "AcDbField"}, {93, "1"},        {6, "V"},         {92, "3"},
      {310, "01020304"}, {0, "ENDSEC"},   {0, "EOF"}};
  ASeeds.Add("entities.dxf", FuzzDXFText(entities));

  // The small sample drawings.
  const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
  const std::filesystem::path samples =
      env && *env ? std::filesystem::path(env) : std::filesystem::path(QUORVEX_SAMPLES_DIR);
  std::error_code error;
  if (!std::filesystem::is_directory(samples, error)) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(samples, error)) {
    const std::string extension = entry.path().extension().string();
    if ((extension != ".dxf" && extension != ".dxfb") || entry.file_size(error) > MaxSeedSize) continue;
    ASeeds.Add(entry.path().parent_path().filename().string() + "-" + entry.path().filename().string(),
               qfuzz::ReadFile(entry.path()));
  }
}
