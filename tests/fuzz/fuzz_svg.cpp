// SVG and SVGZ files through the SVG picture: the parse, the style sheets, the building pass with groups, symbols,
// uses (late, nested and cyclic), clip paths, shapes and path data, text with spans, references and text on paths,
// images, and the gzip container. A bad file ends with the reader's
// exception or an empty drawing; what loads keeps its promises (every SVG entity of the model has its own block).
#include <string>

#include "FuzzSupport.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayouts.h"
#include "formats/SVGReader.h"
#include "platform/Streams.h"

namespace {

void FuzzSvgCheckBlock(const TkvDXFEntity* ABlock, int ADepth)
{
  if (!ABlock || ADepth > 300) return;
  for (int i = 0; i < ABlock->GetCount(); ++i)
    if (const auto* c = dynamic_cast<const TkvSVGContainer*>(ABlock->GetEntity(i))) {
      qfuzz::Check(c->GetBlock() != nullptr, "an SVG entity keeps its own block");
      FuzzSvgCheckBlock(c->GetBlock(), ADepth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TkvSVGImage image;
  plat::TMemoryStream stream{std::vector<uint8_t>(Data, Data + Size)};
  try {
    image.loadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  if (TkvDXFLayout* model = image.GetConverter()->GetModelLayout()) FuzzSvgCheckBlock(model->GetPaperSpaceBlockIfAny(), 0);
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  ASeeds.Add("shapes", std::string(R"svg(<?xml version="1.0" encoding="ISO-8859-1"?>
<svg width="200" height="100"><rect x="1" y="2" width="30" height="20" rx="4" stroke="red" fill="#0f0"/>
<circle cx="50" cy="50" r="10" style="stroke:blue;fill-opacity:0.5"/><ellipse rx="5" ry="2"/>
<line x1="0" y1="0" x2="9" y2="9" stroke-dasharray="5,3,2"/><polyline points="0,0 5,5 10,0"/>
<polygon points="1,1 4,1 4,4" transform="translate(3,4) rotate(30) scale(2)"/></svg>)svg"));
  ASeeds.Add("structure", std::string(R"svg(<html><body><svg><style><![CDATA[.a{stroke:red} rect.b{fill:none}
circle{stroke-width:2}]]></style><defs><symbol id="s" viewBox="0 0 10 10"><rect class="a b" width="10"
height="10"/></symbol><g id="g"><use href="#h"/></g></defs><use xlink:href="#s" x="5" width="20" height="20"/>
<use href="#late"/><switch><circle r="1"/></switch><clipPath id="c"><rect width="5" height="5"/><circle r="3"/>
</clipPath><g clip-path="url(#c)" id="late"><use href="#g"/><a><circle r="2"/></a></g></svg></body></html>)svg"));
  ASeeds.Add("paths", std::string(R"svg(<svg><path d="M20 100 A80 80 0 0 1 180 100 Z m5,5 c1,2 3,4 5,6 s1,1 2,2
q3,3 4,4 t5,5 h5 v-5 H0 V0 z"/><path d="M0 0 10 10 a5 3 30 1 1 10 0 A0 5 0 0 0 1 1"/></svg>)svg"));
  ASeeds.Add("text", std::string(R"svg(<svg width="300" height="200"><defs><text id="t">Named &#x48;&#105;</text>
<path id="p" d="M10 150 Q100 50 200 150"/></defs><text x="10 20 30" y="40" dx="1-2" dy="3" font-size="2em"
text-anchor="middle" font-family="Courier" font-weight="bold" text-decoration="underline">Hello <tspan fill="red"
dy="-5">World<tspan x="5">inner</tspan></tspan> tail<tref href="#t"/></text><text fill="none" stroke="blue"
y="90" text-anchor="end" x="290">&#72;&amp;&#x1F600;</text><text><textPath href="#p" font-style="italic">Along the
path that is shorter than this text</textPath></text><textPath href="#t">x</textPath></svg>)svg"));
}
