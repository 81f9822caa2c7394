// The reader picture bases and the loading state of a thread.
//
// TkvCADImage itself is declared with the model (document/DXFConvPicture.h); its operations are implemented here:
// CADImage.cpp (lifecycle, loading, progress, layouts and extents), CADImageProperties.cpp (properties, units,
// external files) and CADImageRotation.cpp (view rotation, coordinates, the model viewport and the "*ACTIVE" view
// record). See picture/README.md for the lifetimes and for how a reader is written.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "document/DXFConvPicture.h"

// The base of the pictures whose documents keep the handles read from the file (DWG, DXF): the document checks
// the handles of a read and gives objects without one a generated handle when the read ends.
class TkvImageWithHandles : public TkvCADImage {
public:
  KV_DECLARE_CLASS()

  // The inherited parameters with CheckHandles on.
  void GetConverterParams(TkvConverterParams& AParams) const override;
  // ShowPlotSetting and ShowPlotMargins on, ShowPlotForModel off.
  void SetDefaultViewModePlotSettings() override;

  // The parameters a picture of this class makes its document with.
  static TkvConverterParams HandleCheckingParams();

protected:
  // A picture of a new document that checks handles.
  TkvImageWithHandles();
  // A picture of ADocument (a descendant's own document class, made with HandleCheckingParams).
  explicit TkvImageWithHandles(TObjectPtr<TkvDXFConverter> ADocument);
};

// The base of the pictures whose documents make their own handles (plot files, CGM, SVG, DWF, STL).
class TkvVectorImage : public TkvCADImage {
public:
  KV_DECLARE_CLASS()

  // The width unchanged: no pixel scale and no upper bound.
  void ScaleLineWidth(double& AWidth) const override;
  double GetPixelScale() const override { return 1.0; }
  // Every layout (AOnlyEmpty false), or every layout whose plot settings have a paper of zero area, gets plot
  // settings made for its box. Readers call it after loading.
  void InitPlotSettings(bool AOnlyEmpty) override;
  // ShowPlotSetting off, ShowPlotForModel and ShowPlotMargins on.
  void SetDefaultViewModePlotSettings() override;

protected:
  // The inherited construction, then the document gives handles to the objects it collected without one.
  TkvVectorImage();
  explicit TkvVectorImage(TObjectPtr<TkvDXFConverter> ADocument);
};

// The box a picture shows when the drawing has none (an empty drawing): (0, 0)-(1, 1).
inline constexpr TFRect PictureUnitBox{0, 1, 0, 1, 0, 0};

// The unit of the metafile export at a power-of-ten scale: the smallest power of ten strictly greater than AUnit; 1
// for a unit that is not a positive number (a picture of no size).
double MetafileUnitSize(double AUnit);

// The GDI+ subset the renderer uses is linked into the library: always true.
bool IsGdiPlusAvailable();

// --- Files too short for their format ------------------------------------------------------------------------------
// Why a reader refuses the rest of AStream before it reads anything: the file is empty, or it holds fewer than
// AMinimum bytes, the shortest opening a file of the format has (its identifier); AFormat names the format in the
// message ("DWG"). Empty when the stream holds enough. Loading a file never gives an empty drawing for want of data;
// a picture made in memory and never loaded stays empty.
UnicodeString ShortFileReason(plat::TStream& AStream, int64_t AMinimum, std::u16string_view AFormat);

// Raises E (the reader's own exception class) with ShortFileReason's reason when there is one.
template <class E>
void RefuseShortFile(plat::TStream& AStream, int64_t AMinimum, std::u16string_view AFormat)
{
  UnicodeString reason = ShortFileReason(AStream, AMinimum, AFormat);
  if (!reason.empty()) throw E(std::move(reason));
}

// --- The thread's current picture --------------------------------------------------------------------------------
// The picture whose drawing the calling thread is loading; nil when it loads none.
TkvCADImage* CurrentLoadingImage();

// Makes APicture the thread's current picture for the guard's life and puts the previous one back afterwards (also
// when the read raises): a reference loaded inside a drawing's load leaves the outer picture current again when it
// ends. Every reader's loadFromStream holds one for the whole of its read.
class TkvLoadingImageGuard {
public:
  explicit TkvLoadingImageGuard(TkvCADImage& APicture);
  ~TkvLoadingImageGuard();
  TkvLoadingImageGuard(const TkvLoadingImageGuard&) = delete;
  TkvLoadingImageGuard& operator=(const TkvLoadingImageGuard&) = delete;

  TkvCADImage* Previous() const { return FPrevious; }

private:
  TkvCADImage* FPrevious;
};

// --- The thread's message pump -----------------------------------------------------------------------------------
// Runs with each progress report that a picture passes on, on the thread that reports. Each thread has its own and
// none is installed by default, so a worker thread processes nothing; the window installs one for its own thread.
using TkvProcessMessagesHook = std::function<void()>;
void SetProcessMessagesHook(TkvProcessMessagesHook AHook);
// Runs the calling thread's hook when it has one.
void ProcessMessages();
