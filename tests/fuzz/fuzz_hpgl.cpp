// Plot files through the plot-file picture: input preparation (gzip, ZIP, UTF-16, wrappers), the command loop with
// every HP-GL/2 command, job-language lines, PCL escapes with raster images, pages, clip windows and fills.
//
// The input is one byte of flags followed by the file: bit 0 lets the plot-size command set the page; bit 1 reads the
// file with the reader alone into a plot document (no picture around it, so many more inputs run per second).
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "formats/HPGLImage.h"
#include "formats/PCLReader.h"
#include "formats/ZipTestSupport.h"
#include "formats/kvZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1) return 0;
  SetKvMaxUnpackedSize(int64_t(16) << 20);
  SetPclMaxImageBytes(int64_t(16) << 20);
  plat::TReadOnlyMemoryStream stream(Data + 1, static_cast<int64_t>(Size - 1));
  if (Data[0] & 2) {
    TObjectPtr<TkvHPGLConverter> doc = TkvDXFConverter::CreateEx<TkvHPGLConverter>();
    TkvHPGLReader reader(*doc, &stream);
    reader.SetUsePSInstr((Data[0] & 1) != 0);
    reader.ReadFile();
    qfuzz::Check(doc->Reader() == &reader, "the document lost its reader");
    return 0;
  }
  TkvHPGLImage image;
  image.SetUsePSInstruction((Data[0] & 1) != 0);
  try {
    image.loadFromStream(stream);
  } catch (const EkvHPGLConvertError&) {
    qfuzz::Check(Size - 1 < 2, "the plot picture refused a file of two bytes or more");
    return 0;
  }
  qfuzz::Check(image.MMWidth() >= 0 && image.MMHeight() >= 0, "a negative picture size");
  return 0;
}

namespace {

// What a command prints, or nothing when it cannot run.
std::string FuzzHpglOutput(const char* ACommand)
{
  std::string result;
  if (FILE* pipe = popen(ACommand, "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
    pclose(pipe);
  }
  return result;
}

}  // namespace

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // Each seed twice: through the picture and through the reader alone.
  const auto add = [&ASeeds](const std::string& AName, const std::string& AData, char AFlags = 0) {
    ASeeds.Add(AName, std::string(1, AFlags) + AData);
    ASeeds.Add(AName + "-reader", std::string(1, static_cast<char>(AFlags | 2)) + AData);
  };
  add("lines", "IN;SP1;PA0,0;PD400,0,400,400;PU;SP2;PR100,100;PD-50,0;LT3;PD0,-50;LT;PW0.5,2;PC2,255,0,0;");
  add("arcs", "IN;PU400,0;AA0,0,90;AR-400,0,-45;AT0,400,-400,0;CI200;BZ100,0,200,100,300,0;BR10,10,20,20,30,0;");
  add("polygons", "IN;PM0;PD100,0,100,100;PM1;PU200,0;PD300,0,300,100;PM2;FP;EP;FT10,40;RA800,800;ER-100,-100;");
  add("scaling", "IN;IP0,0,4000,4000;SC0,100,0,100;PD50,50;SC0,10,0,10,2;PD5,5;RO90;FR;PD0,0;IW0,0,2000,2000;PD1,1;", 1);
  add("labels", "IN;SI0.2,0.3;DI1,1;SL0.5;LO5;LBHello\r\nWorld\x03;SR2,3;DT#;LBAgain#CP2,1;CP;");
  add("encoded", std::string("IN;PE<=") + char(231) + char(191) + char(201) + char(211) + ":" + char(193) + "7" +
                     char(67) + char(98) + char(95) + "9" + char(200) + char(200) + char(210) + char(210) + ";");
  add("pjl", "\x1B%-12345X@PJL SET PAPERWIDTH=7200\r\n@PJL SET RESOLUTION=600\r\n@PJL ENTER LANGUAGE=PCL\r\n"
             "\x1B%1BIN;PS11176,17272;PD400,400;\x1B%1A\x1B*r1A\x1B*b0M\x1B*b2W\xFF\x00\x1B*rB\x1B%0B\f",
      1);
  add("raster", "\x1B*r3U\x1B*t300R\x1B*r2A\x1B*t720H\x1B*p100x200Y\x1B*b2M\x1B*b3V\xFE\x11\x02\x1B*b1V\x80"
                "\x1B*b1W\xC0\x1B*b5M\x1B*b7W\x00\x00\x01\xF0\x05\x00\x02\x1B*rC\x1B*v255A\x1B*v3I\x1B*p0P"
                "\x1B*v6W\x00\x03\x08\x08\x08\x08\x1B*p1P\x1B(s3W\x01\x02\x03\x1B&l0H");
  add("begmf", "BEGMF junk ENDMFIN;PD400,0;");
  std::string wide;
  for (char c : std::string("IN;SP3;PD400,0,0,400;")) wide += std::string{c, '\0'};
  add("utf16", wide);
  const std::vector<uint8_t> gzip = ziptest::MakeGzip("IN;PD400,0;", 0x08, "plot.plt");
  add("gzip", std::string(gzip.begin(), gzip.end()));
  ziptest::ZipBuilder zip;
  zip.Add("plot.plt", "IN;PD0,400;", 8);
  const std::vector<uint8_t> zipped = zip.Build();
  add("zip", std::string(zipped.begin(), zipped.end()));
  // plotutils' own plots, when it is installed.
  const std::string graph = "printf '0 0\\n1 1\\n2 4\\n3 2\\n' | graph -C -m 2 -S 4 -L title -T ";
  for (const char* kind : {"hpgl", "pcl"}) {
    const std::string plot = FuzzHpglOutput((graph + kind + " 2>/dev/null").c_str());
    if (!plot.empty()) add(std::string("graph-") + kind, plot);
  }
}
