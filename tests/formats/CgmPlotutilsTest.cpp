// One plot written by Debian's plotutils ("graph -T cgm") in the binary and in the clear-text encoding reads as the
// same elements with the same parameters: a tracer over the element loop lists every element with what its handler
// stored or, for the elements the picture draws, what their parameters read. The two listings go to the artifacts.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/CgmTestSupport.h"
#include "support/TestSupport.h"

namespace cgm_plotutils_test {

// Numbers and Texts keep the order in which they were read, because the test compares the two
// encodings index by index.
struct TraceLine {
  std::string Keyword;
  std::vector<double> Numbers;
  std::vector<UnicodeString> Texts;
};

// The base class runs the element loop and its state handlers. This class wraps each element,
// replaces the drawing hook by one that only reads parameters, and takes the font names from their
// own hook. All three write into FLine, the line in progress.
class Tracer : public TkvCGMProcessor {
public:
  explicit Tracer(std::unique_ptr<TkvCGMReader> AReader) { SetReader(std::move(AReader)); }
  std::vector<TraceLine> Lines;

protected:
  void DoElement(int AElement) override
  {
    // The line must be started before the base call, because the hooks reached from it append to
    // FLine. State is read after the call, once the handler has stored it. An element whose
    // handler throws never reaches Lines.
    FLine = {CgmElementRow(AElement).Keyword, {}, {}};
    TkvCGMProcessor::DoElement(AElement);
    DescribeState(AElement);
    Lines.push_back(FLine);
  }

  // The parameters of the elements the picture draws, read as its handlers read them.
  void DoPictureElement(int AElement) override
  {
    // Each read moves the decoder on, so the reads below must follow the order of the element's
    // parameters.
    TkvCGMReader& reader = *Reader();
    const auto point = [&] {
      const TFPoint p = reader.ReadP();
      Add({p.X, p.Y});
    };
    switch (AElement) {
      case elmBEGPIC:
        FLine.Texts.push_back(reader.ReadSF());
        break;
      case elmRECT:
        point();
        point();
        break;
      // These elements carry no point count here: points are read until the element's data ends. A
      // two-point line gives 4 numbers, a five-point one 10.
      case elmLINE:
      case elmDISJTLINE:
      case elmMARKER:
      case elmPOLYGON:
        while (!reader.IsTagEOF()) point();
        break;
      case elmRESTRTEXT:
        // A braced list evaluates its items from left to right, so the two reads happen in
        // parameter order; plain function arguments would not promise that. What follows the two
        // sizes is laid out as in plain text, hence the fallthrough.
        Add({reader.ReadVDC(), reader.ReadVDC()});
        [[fallthrough]];
      case elmTEXT:
        point();
        Add({double(reader.ReadTextPiece())});
        FLine.Texts.push_back(reader.ReadSF());
        break;
      default:
        break;
    }
  }

  void DoFontList(const std::vector<UnicodeString>& ANames) override { FLine.Texts = ANames; }

private:
  void Add(std::initializer_list<double> AValues) { FLine.Numbers.insert(FLine.Numbers.end(), AValues); }

  // The colour is resolved through the reader to its final value, so the listing shows the colour
  // itself and not the index or components it was given by.
  void Colour(const TkvProperty& AAttribute)
  {
    Add({double(Reader()->CgmColorToColorCAD(AAttribute.Colour()).Color)});
  }

  // What the state handlers stored. Precision declarations, the element list and the text precision are left out:
  // the clear-text encoding states them differently by design (its values need no precision).
  void DescribeState(int AElement)
  {
    const TkvCGMReader& reader = *Reader();
    const TkvPrecisions& precision = reader.Precision();
    const TkvCgmContext& context = reader.Container().Context();
    const TkvTextProperty& text = context.Text();
    switch (AElement) {
      case elmBEGMF: FLine.Texts.push_back(FileName()); break;
      case elmMFVERSION: Add({double(MetafileVersion())}); break;
      case elmMFDESC: FLine.Texts.push_back(ProfileId()); break;
      case elmVDCTYPE: Add({double(precision.VDCType())}); break;
      case elmCOLRPREC: Add({double(precision.ColourPrecision())}); break;
      case elmCOLRINDEXPREC: Add({double(precision.ColourIndexPrecision())}); break;
      case elmCOLRVALUEEXT:
        // Six numbers: the three components of the minimum, then those of the maximum.
        for (int i = 0; i < 3; ++i) Add({double(precision.ColourValueMin().Components[i])});
        for (int i = 0; i < 3; ++i) Add({double(precision.ColourValueMax().Components[i])});
        break;
      case elmCHARSETLIST:
        // Names and code pages go to separate lists in the same order, so the entries at one
        // position belong together.
        for (const auto& [name, codePage] : precision.CharacterSetList()) {
          FLine.Texts.push_back(name);
          Add({double(codePage)});
        }
        break;
      case elmCHARCODING: Add({double(precision.CharacterCodingAnnouncer())}); break;
      case elmSCALEMODE: Add({double(precision.ScalingMode()), precision.ScalingModeFactor()}); break;
      case elmCOLRMODE: Add({double(precision.ColourSelectionMode())}); break;
      // The width is listed beside the mode because setting a mode also resets the width to that
      // mode's default.
      case elmLINEWIDTHMODE: Add({double(context.Line().SpecMode()), context.Line().Width}); break;
      case elmMARKERSIZEMODE: Add({double(context.Marker().SpecMode()), context.Marker().Width}); break;
      case elmEDGEWIDTHMODE: Add({double(context.Edge().SpecMode()), context.Edge().Width}); break;
      case elmVDCEXT: {
        const TFRect& e = precision.VDCExtents();
        Add({e.Left, e.Top, e.Right, e.Bottom});
        break;
      }
      case elmBACKCOLR: Add({double(reader.Container().BackgroundColour().Color)}); break;
      case elmLINECOLR: Colour(context.Line()); break;
      case elmEDGECOLR: Colour(context.Edge()); break;
      case elmMARKERCOLR: Colour(context.Marker()); break;
      case elmTEXTCOLR: Colour(context.Text()); break;
      case elmFILLCOLR: Colour(context.Hatch()); break;
      case elmLINEWIDTH: Add({context.Line().Width}); break;
      case elmEDGEWIDTH: Add({context.Edge().Width}); break;
      case elmLINETYPE: Add({double(context.Line().EType)}); break;
      case elmEDGETYPE: Add({double(context.Edge().EType)}); break;
      case elmMARKERTYPE: Add({double(context.Marker().EType)}); break;
      case elmINTSTYLE: Add({double(context.Hatch().InteriorStyle)}); break;
      case elmEDGEVIS: Add({double(context.Edge().Visibility)}); break;
      // Cap and join are both listed as the whole PenStyle field, so a line for one also shows
      // what the other left in it.
      case elmLINECAP:
      case elmLINEJOIN: Add({double(context.Line().PenStyle)}); break;
      case elmTEXTFONTINDEX: Add({double(text.TextFontIndex)}); break;
      case elmCHAREXPAN: Add({text.CharacterExpansionFactor}); break;
      case elmCHARHEIGHT: Add({text.CharacterHeight}); break;
      case elmCHARORI:
        Add({text.CharacterOrientationUp.X, text.CharacterOrientationUp.Y, text.CharacterOrientationBase.X,
             text.CharacterOrientationBase.Y});
        break;
      case elmTEXTPATH: Add({double(text.TextPath)}); break;
      case elmTEXTALIGN:
        Add({double(text.HorizontalAlignment), double(text.VerticalAlignment), text.ContinuousHorizontalAlignment,
             text.ContinuousVerticalAlignment});
        break;
      case elmCHARSETINDEX: Add({double(text.CharacterSetIndex)}); break;
      default: break;
    }
  }

  // Holds the element being handled; it is replaced at the start of each DoElement and copied to
  // Lines at its end.
  TraceLine FLine;
};

// Writes one row per element: the keyword, then the numbers, then the quoted texts, whatever order
// they were read in. Quotes inside a text are not escaped, so the listing is for reading and
// diffing, not for parsing back.
std::string Listing(const std::vector<TraceLine>& ALines)
{
  std::string out;
  for (const TraceLine& line : ALines) {
    out += line.Keyword;
    for (const double value : line.Numbers) out += " " + UnicodeToUtf8(FloatToStr(value));
    for (const UnicodeString& text : line.Texts) out += " \"" + UnicodeToUtf8(text) + "\"";
    out += "\n";
  }
  return out;
}

// A decoding exception passes through to the caller, which the mutation test relies on. The lines
// are copied out before the tracer and its reader are destroyed.
std::vector<TraceLine> Trace(std::unique_ptr<TkvCGMReader> AReader)
{
  Tracer tracer(std::move(AReader));
  tracer.ProcessElements();
  return tracer.Lines;
}

// Equal within what the encodings hold: binary reals of 16.16 fixed point, single floats, clear-text decimals.
bool SameValue(double A, double B) { return std::fabs(A - B) <= std::max(1.0 / 65536, 1e-6 * std::fabs(A)); }

// One plot by graph, in the binary and in the clear-text encoding.
std::pair<std::string, std::string> PlotFiles(const qtest::TempDir& AFolder)
{
  {
    // The inner block closes the stream, so the points are on disk before graph opens the file.
    std::ofstream data(AFolder / "data.txt");
    data << "0 0\n1 1\n2 4\n3 9\n4 3.5\n";
  }
  // Both runs share these options, so only the encoding differs. The string ends inside an open
  // quote, which each command closes after its own output name. The -S option draws a symbol at
  // each of the five data points.
  const std::string options = " -T cgm -C -m 2 -S 4 0.05 -L 'A title' -X 'x axis' --bg-color yellow < '" +
                              (AFolder / "data.txt").string() + "' > '";
  // A failure of either run returns two empty strings, even if the binary file was written, so
  // callers need only check the first one.
  if (std::system(("graph" + options + (AFolder / "binary.cgm").string() + "'").c_str()) != 0) return {};
  // The assignment before the command is shell syntax that sets the variable for this one run
  // only.
  if (std::system(("CGM_ENCODING=clear_text graph" + options + (AFolder / "text.cgm").string() + "'").c_str()) != 0)
    return {};
  return {qtest::ReadFileBytes(AFolder / "binary.cgm"), qtest::ReadFileBytes(AFolder / "text.cgm")};
}

TEST(CgmPlotutils, BinaryAndClearTextPlotsReadAsTheSameElements)
{
  QV_SKIP_UNLESS(qtest::HasCommand("graph"), "graph (plotutils)");
  qtest::TempDir folder;
  const auto [binary, text] = PlotFiles(folder);
  ASSERT_FALSE(binary.empty());
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. It catches a graph that ignored the variable and wrote binary again.
  ASSERT_EQ(text.rfind("BEGMF", 0), 0u) << "graph did not write clear text";

  const std::vector<TraceLine> fromBinary = Trace(cgm_test::ReaderOf<TkvCGMReaderBin>(binary));
  const std::vector<TraceLine> fromText = Trace(cgm_test::ReaderOf<TkvCGMReaderStr>(text));
  // The listings are written before the comparisons, so they are there to diff when an assertion
  // below ends the test.
  std::ofstream(qtest::ArtifactsDir() / "cgm-plotutils-binary.txt") << Listing(fromBinary);
  std::ofstream(qtest::ArtifactsDir() / "cgm-plotutils-clear-text.txt") << Listing(fromText);

  // Equal sizes are asserted, not just expected, because the loop uses one index for both lists.
  ASSERT_EQ(fromBinary.size(), fromText.size());
  ASSERT_GT(fromBinary.size(), 50u);
  int lines = 0, polylines = 0, markers = 0;
  for (size_t i = 0; i < fromBinary.size(); ++i) {
    const TraceLine& b = fromBinary[i];
    const TraceLine& t = fromText[i];
    // A different keyword means the lists have slipped against each other, so the test stops here
    // instead of reporting every later element.
    ASSERT_EQ(b.Keyword, t.Keyword) << "element " << i;
    EXPECT_EQ(b.Texts, t.Texts) << b.Keyword << " (element " << i << ")";
    ASSERT_EQ(b.Numbers.size(), t.Numbers.size()) << b.Keyword << " (element " << i << ")";
    // SameValue allows 1/65536 up to a magnitude of about 15.26 and a millionth of the value above
    // it: 8191 may differ by about 0.008.
    for (size_t k = 0; k < b.Numbers.size(); ++k)
      EXPECT_PRED2(SameValue, b.Numbers[k], t.Numbers[k]) << b.Keyword << " (element " << i << ", value " << k << ")";
    lines += b.Keyword == "LINE";
    // More than 4 numbers means more than two points. Only the data curve qualifies, with 5 points
    // and so 10 numbers.
    polylines += b.Keyword == "LINE" && b.Numbers.size() > 4;
    markers += b.Keyword == "MARKER";
  }
  // The plot's axes, ticks, curve and symbols were all read, with their state around them.
  EXPECT_GT(lines, 20);
  EXPECT_EQ(polylines, 1);
  EXPECT_EQ(markers, 5);
  EXPECT_EQ(fromBinary.front().Texts, std::vector<UnicodeString>{u"CGM plot"});
  // Returns a copy of the first line with the keyword. A missing element gives an empty line, so
  // the comparison fails instead of reading something that is not there.
  const auto find = [&](const char* AKeyword) {
    for (const TraceLine& line : fromText)
      if (line.Keyword == AKeyword) return line;
    return TraceLine{};
  };
  EXPECT_EQ(find("MFDESC").Texts, std::vector<UnicodeString>{u"WEBCGM"});
  // Red is in the lowest byte, so full red and green without blue is 0x00FFFF.
  EXPECT_EQ(find("BACKCOLR").Numbers, std::vector<double>{double(0x00FFFF)});  // yellow
  EXPECT_EQ(find("VDCEXT").Numbers, (std::vector<double>{-8191, -8191, 8191, 8191}));
}

TEST(CgmPlotutils, MutatedPlotsEndNormallyOrInTheReadersException)
{
  QV_SKIP_UNLESS(qtest::HasCommand("graph"), "graph (plotutils)");
  qtest::TempDir folder;
  const auto [binary, text] = PlotFiles(folder);
  ASSERT_FALSE(binary.empty());
  // The fixed seed and the standard's exact definition of this generator give the same mutations
  // on every run, as long as graph writes the same files.
  std::mt19937 random(20240607);
  int refused = 0, read = 0;
  for (const bool clearText : {false, true}) {
    const std::string& original = clearText ? text : binary;
    for (int round = 0; round < 150; ++round) {
      std::string mutant = original;
      // A few bytes changed, or the file cut, or a piece of it repeated elsewhere.
      switch (round % 3) {
        case 0:
          // Makes one to eight writes. They may hit the same place or write the byte already
          // there, so a mutant can equal the original.
          for (int n = 1 + int(random() % 8); n > 0; --n) mutant[random() % mutant.size()] = char(random());
          break;
        case 1:
          // The new length runs from 0 to one less than the old, so an empty file is possible and
          // an uncut one is not.
          mutant.resize(random() % mutant.size());
          break;
        default: {
          // The start lies inside the string, as substr requires, and a count of up to 63 is
          // clipped at the end. The piece is a separate copy, so inserting it does not read from
          // the string being changed.
          const size_t from = random() % mutant.size(), count = random() % 64, to = random() % mutant.size();
          mutant.insert(to, mutant.substr(from, count));
          break;
        }
      }
      // Only the reader's own exception counts as a refusal. Any other exception leaves the test
      // body and fails the test.
      try {
        if (clearText) Trace(cgm_test::ReaderOf<TkvCGMReaderStr>(mutant));
        else Trace(cgm_test::ReaderOf<TkvCGMReaderBin>(mutant));
        ++read;
      } catch (const ECGMError&) {
        ++refused;
      }
    }
  }
  // Two encodings of 150 rounds each, with one counter raised per round. How the rounds divide
  // between read and refused is left open.
  EXPECT_EQ(read + refused, 300);
}

}  // namespace cgm_plotutils_test
