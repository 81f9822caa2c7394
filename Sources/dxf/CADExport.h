// TkvCADExport: the root of every writer. It fixes the order of a save (begin step, write step, end step), how a
// target file is written, the progress report and the class of the exceptions a writer raises. It knows nothing of
// any file format: the direct-export base (CADDirectExport.h) implements the write step for the DXF and DWG writers.
//
// A client creates a writer on a loaded picture (the picture stays alive and unchanged until the writer is freed),
// sets its properties, calls SaveToFile or SaveToStream any number of times (each call writes the whole drawing
// afresh) and frees it. The writer never owns the picture or its document.
//
// SaveToFile never leaves a partly written file under the target name and never destroys an earlier good target:
// the drawing is written through a plat::TFileReplacement (platform/FileReplace.h), a new temporary file beside the
// file the target names, which takes its place only after every byte was written and the file closed cleanly; on any
// failure the temporary file is removed and the target stays as it was. A replaced target keeps its permissions, a
// symbolic link is written through, and every failure says why: `Cannot create file "TARGET". REASON`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvXMLParser.h"
#include "platform/FileReplace.h"
#include "platform/Streams.h"
#include "platform/gfx/Graphic.h"

class TkvDXFConverter;
class TkvDXFBlock;
class TkvCADImage;

// What a writer may be given in one call (ApplyParams). The writers of this library read Version, Title, Author,
// Subjct and Keywords; the other fields belong to exporters of other kinds.
struct TkvExportParams {
  TkvDWGVersion Version = acR2000;
  double PageWidth = 0, PageHeight = 0, Margin = 0;
  int32_t DrawMode = 0, BackgroundColor = 0, DefaultColor = 0;
  double NullWidth = 0, LineWeightScale = 0;
  bool SaveLineWeight = false;
  double Quality = 0;
  int32_t LayoutExportMode = 0;
  UnicodeString LayoutNameExportMode, Title, Author, Subjct, Keywords, LineWeights;
  bool UseVectorLineWeight = false, UseExtentsFromPlotSettings = false;
  double HPGLXScale = 0;
  bool IsConvertImageToOLE = false;
};

// The writer's progress handler: the writer, the stage, the percent, whether to redraw now, a rectangle that carries
// no information and a message (empty).
using TkvExportProgressEvent = std::function<void(TObject* ASender, gfx::ProgressStage AStage, uint8_t APercent,
                                                  bool ARedrawNow, const gfx::Rect& ARect, const UnicodeString& AMsg)>;

class TkvCADExport : public TObject {
public:
  explicit TkvCADExport(TkvCADImage* APicture);
  ~TkvCADExport() override;
  TkvCADExport(const TkvCADExport&) = delete;
  TkvCADExport& operator=(const TkvCADExport&) = delete;

  // The template: BeginExport (an exception here ends the save at once), DoExport, then EndExport exactly once,
  // also when DoExport raised; that exception then goes on to the caller.
  virtual void SaveToStream(plat::TStream& AStream);
  // Writes the drawing to AFileName through a temporary file (see the top of the file). A target that cannot be
  // written raises plat::EFCreateError with the reason and leaves no file.
  virtual void SaveToFile(const std::filesystem::path& AFileName);
  // The load half of the stream-persistence pair: nothing.
  virtual void LoadFromStream(plat::TStream&) {}
  // Nothing here; the direct-export base takes the version and four drawing properties.
  virtual void ApplyParams(const TkvExportParams& AParams);
  // The document being written; nil here.
  virtual TkvDXFConverter* GetConverter() const { return nullptr; }

  // Calls OnProgress when it is assigned; nothing otherwise.
  void Progress(gfx::ProgressStage AStage, uint8_t APercent);

  // What the last save could not hold in the target (a value too long for the format, a record left out), one fixed
  // English text each, naming the entity by kind and handle or the count by kind. A save begins with none. A save
  // with warnings still wrote the file: the caller reports it as converted with warnings.
  const std::vector<UnicodeString>& Warnings() const { return FWarnings; }
  // Adds one warning to the save's list; the same text twice is kept once.
  void AddWarning(const UnicodeString& AWarning);
  TkvExportProgressEvent OnProgress;

  // Raise an exception of the writer's error class (ErrorFactory) when ACondition holds.
  void RaiseErrorIf(bool ACondition, const UnicodeString& AMessage) const;
  // The same with "%s" in AFormat replaced, in order, by the arguments.
  void RaiseErrorFmtIf(bool ACondition, const UnicodeString& AFormat,
                       std::initializer_list<UnicodeString> AArgs) const;

protected:
  // The write step.
  virtual void DoExport(plat::TStream& AStream) = 0;
  // The begin step: nothing here.
  virtual void BeginExport(plat::TStream& AStream);
  // The end step: tells the library's log listeners that the document was saved (loSave).
  virtual void EndExport(plat::TStream& AStream);
  // The extra block laid over a drawing: no operation of this library sets it, so there is nothing to prepare.
  virtual void PrepareExtraBlock();
  // Raises the writer's error class with AMessage (the base raises the library's Exception).
  [[noreturn]] virtual void RaiseError(const UnicodeString& AMessage) const;
  // SaveToFile calls CommitFiles with the written target once the write step has succeeded, and DiscardFiles when
  // the save failed: the files a writer makes beside the target (images) are kept or dropped with it. Here the
  // target alone takes its place (nil: nothing); a writer with files of its own commits them first, with the target
  // last, as one (plat::CommitReplacements), so that a failed save leaves the old target and its files as they were.
  virtual void CommitFiles(plat::TFileReplacement* ATarget);
  virtual void DiscardFiles() {}

  // The target file while SaveToFile runs (the final name, never the temporary one); empty otherwise.
  const std::filesystem::path& TargetFileName() const { return FTargetFileName; }

  TkvCADImage* FCADImage;
  TObjectPtr<TkvDXFBlock> FKVBlock;

private:
  std::filesystem::path FTargetFileName;
  std::vector<UnicodeString> FWarnings;
};
