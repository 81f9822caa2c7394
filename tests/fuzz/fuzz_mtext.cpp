// Multi-line text and the codes of single-line text: a formatted text parsed into runs and laid out (wrapping,
// stacks, paragraphs, tab stops, alignment, cell frames) in a document whose styles draw with SHX fonts made here, a
// big font and a TrueType face; the same text loaded as a TEXT entity (its "%%" codes and escapes).
//
// The input is the text (UTF-8) followed by a trailer read from its end: style and switches, height, reference
// width, attachment, line spacing and rotation.
#include <fstream>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "document/DXFConv.h"
#include "support/SHXWriter.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

namespace {

using qtest::SHXByte;
using qtest::SHXShape;
using qtest::SHXVec;

constexpr uint8_t PenDown = 1, PenUp = 2, Move = 8, Octant = 10;

// Every printable ASCII character a box 8 wide and 8 high advancing by 8, the space blank.
std::vector<uint8_t> BoxFont()
{
  std::vector<SHXShape> shapes{qtest::SHXFontInfo("fuzz box font", 8, 2), {' ', "spc", {PenUp, SHXVec(8, 0), 0}}};
  for (int c = 33; c < 127; ++c)
    shapes.push_back({uint16_t(c), "", {SHXVec(8, 4), SHXVec(8, 0), SHXVec(8, 12), 0}});
  return qtest::BuildSHXShapes(shapes);
}

// A few letters of strokes and arcs; the rest draws as "?".
std::vector<uint8_t> StrokeFont()
{
  return qtest::BuildSHXShapes(
      {qtest::SHXFontInfo("fuzz stroke font", 8, 2),
       {'A', "", {Move, 3, 8, Move, 3, SHXByte(-8), PenUp, Move, SHXByte(-5), 3, PenDown, SHXVec(4, 0), PenUp, Move, 3,
                  SHXByte(-3), 0}},
       {'O', "", {PenUp, Move, 6, 4, PenDown, Octant, 3, 0x00, PenUp, Move, 2, SHXByte(-4), 0}},
       {'?', "", {PenUp, Move, 1, 6, PenDown, SHXVec(4, 0), SHXVec(3, 12), SHXVec(2, 12), PenUp, Move, 3, SHXByte(-1),
                  0}},
       {' ', "", {PenUp, SHXVec(8, 0), 0}}});
}

// Lead bytes 0x81..0x9F; 0x8140 a box 16 high.
std::vector<uint8_t> BigFont()
{
  return qtest::BuildSHXBigFont({{0x81, 0x9F}},
                                {qtest::SHXFontInfo("fuzz big font", 16, 4),
                                 {0x8140, "", {SHXVec(14, 0), SHXVec(14, 4), SHXVec(14, 8), SHXVec(14, 12), PenUp,
                                               SHXVec(15, 0), SHXVec(1, 0), 0}}});
}

// One document for the process: styles on the fonts above and on a TrueType face.
struct TFuzzDocument {
  TObjectPtr<TkvDXFConverter> Doc;
  std::vector<TkvDXFStyle*> Styles;

  TFuzzDocument()
  {
    const std::filesystem::path folder = qfuzz::TempFolder() / "fonts";
    std::filesystem::create_directories(folder);
    qtest::WriteSHX(folder / "qbox.shx", BoxFont());
    qtest::WriteSHX(folder / "qstroke.shx", StrokeFont());
    qtest::WriteSHX(folder / "simplex.shx", StrokeFont());
    qtest::WriteSHX(folder / "qbig.shx", BigFont());
    RegisterTextClasses();
    const TkvLibrarySettings saved = LibrarySettings();
    LibrarySettings().ExtraSHXSearchPath = Utf8ToUnicode(folder.string());
    LibrarySettings().UseProfileSupportPaths = false;
    Doc = TkvDXFConverter::CreateEx();
    LibrarySettings() = saved;
    Doc->InitializeSectionsEnd();
    const auto add = [&](const UnicodeString& AName, const UnicodeString& AFont, const UnicodeString& ABig) {
      TkvDXFStyle* style = Doc->StyleByName(AName);
      style->SetPrimaryFont(AFont);
      style->SetBigFont(ABig);
      Doc->Loads(style);
      Styles.push_back(style);
    };
    add(u"STANDARD", u"qstroke.shx", u"");
    add(u"BOXES", u"qbox.shx", u"");
    add(u"BIG", u"qstroke.shx", u"qbig.shx");
    add(u"DEJAVU", u"DejaVuSans.ttf", u"");
  }
};

TFuzzDocument& Document()
{
  static TFuzzDocument document;
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TFuzzDocument& d = Document();
  FuzzedDataProvider input(Data, Size);
  const uint8_t flags = input.ConsumeIntegral<uint8_t>();
  const double height = input.ConsumeIntegralInRange<int>(0, 255) / 8.0;
  const double width = input.ConsumeIntegralInRange<int>(0, 65535) / 16.0;
  const uint8_t attachment = input.ConsumeIntegralInRange<uint8_t>(0, 10);
  const uint8_t spacing = input.ConsumeIntegral<uint8_t>();
  const double rotation = input.ConsumeIntegralInRange<int>(0, 255) * 1.5;
  const UnicodeString text = Utf8ToUnicode(input.ConsumeRemainingBytesAsString());
  TkvDXFStyle* style = d.Styles[flags % d.Styles.size()];

  if (!(flags & 0x80)) {
    TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
    mtext->SetText(text);
    mtext->SetHeight(height);
    mtext->SetRectWidth(width);
    mtext->SetAlign(attachment);
    mtext->SetHyphenation(flags & 4);
    mtext->SetLineSpacingStyle(1 + (spacing & 1));
    mtext->SetLineSpacingFactor(0.25 + (spacing >> 1) / 32.0);
    mtext->SetAngle(rotation);
    mtext->SetStyle(style);
    TkvDXFMText* added = mtext.get();
    d.Doc->GetSection(csEntities)->AddEntity(mtext.release());
    if (flags & 8) {
      // Cell mode, as table cells build their text.
      TkvCellEntities cells;
      added->BuildTextBlock(d.Doc.get(), &cells, width, TkvColorCAD{acIndexColor, 3, {}});
    } else {
      d.Doc->Loads(added);
    }
    d.Doc->RemoveEntity(added, true);
  } else {
    TObjectPtr<TkvDXFText> single(new TkvDXFText());
    single->SetText(text);
    single->SetHeight(height);
    single->SetRotation(rotation);
    single->SetHAlign(attachment % 6);
    single->SetVAlign(spacing % 4);
    single->SetPoint1({width, 1, 0});
    single->SetStyle(style);
    TkvDXFText* added = single.get();
    d.Doc->GetSection(csEntities)->AddEntity(single.release());
    d.Doc->Loads(added);
    d.Doc->RemoveEntity(added, true);
  }
  return 0;
}

namespace {

// MTEXT strings of a real drawing (groups 3 and then 1 of each MTEXT entity), when the samples are there.
std::vector<std::string> SampleMTexts()
{
  std::vector<std::string> texts;
  const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
  const std::filesystem::path dir = env && *env ? std::filesystem::path(env) : std::filesystem::path(QUORVEX_SAMPLES_DIR);
  std::ifstream in(dir / "dwg-dxf" / "example_2018.dxf", std::ios::binary);
  std::string code, value, current;
  bool inside = false;
  const auto trim = [](std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    code = trim(code);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (code == "0") {
      if (inside && !current.empty() && texts.size() < 24) texts.push_back(current);
      inside = value == "MTEXT";
      current.clear();
    } else if (inside && (code == "3" || code == "1")) {
      current += value;
    }
  }
  return texts;
}

}  // namespace

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // The trailer (read backwards from the end): rotation, spacing, attachment, width (2 bytes), height, flags.
  const auto withTrailer = [](std::string AText, uint8_t AFlags, uint8_t AHeight, uint16_t AWidth, uint8_t AAttach) {
    AText.push_back(char(0));                // rotation
    AText.push_back(char(2));                // line spacing: at least, factor 0.28
    AText.push_back(char(AAttach));
    AText.push_back(char(AWidth & 0xFF));    // high byte last
    AText.push_back(char(AWidth >> 8));
    AText.push_back(char(AHeight));
    AText.push_back(char(AFlags));
    return AText;
  };
  const char* texts[] = {
      "Plain text that wraps over a few lines of a narrow column",
      "{\\fArial|b1|i0|c0|p34;Bold} \\H2x;tall\\H0.5;small \\C1;red\\C256; \\LUnder\\l \\OOver\\o \\KStrike\\k",
      "1\\S1/2; 3\\S1#4; 5\\S+0.1^-0.2; \\A1;mid\\A0;",
      "\\pxi-3,l5,t4,8,12;Tabbed\\Ione\\Itwo^Ithree\\Pnext paragraph\\P\\pi2;indented",
      "{\\Q15;slanted}{\\W2;wide}{\\T3;tracked} \\~non\\~breaking {{nested}} \\{braces\\} \\\\back",
      "%%c%%d%%p%%u%%o%%%%%%123 \\U+00B0\\M+18140 \\U+4E2D",
      "line one^Jline two\\Nnew column\\X after",
      "{\\fDejaVu Sans;TrueType} ABC\\Pxyz",
  };
  uint8_t style = 0;
  for (const char* t : texts) {
    ASeeds.Add("mtext" + std::to_string(style), withTrailer(t, style % 4, 20, 960, 1 + style % 9));
    ++style;
  }
  ASeeds.Add("text-codes", withTrailer("%%uUnder%%u %%oOver %%d45 %%c10 %%p0.1 \\U+0041\\M+18140", 0x82, 16, 160, 1));
  ASeeds.Add("cells", withTrailer("cell\\Ptext wraps here", 0x09, 20, 400, 5));
  int n = 0;
  for (const std::string& t : SampleMTexts()) ASeeds.Add("sample" + std::to_string(n++), withTrailer(t, 0, 20, 1600, 1));
}
